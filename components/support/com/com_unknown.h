#pragma once
// The IUnknown part every COM object of a server shares: one interface
// served (and IUnknown), a reference count that may be touched from any
// thread, and the object deleted with its last reference.

#include <objbase.h>

#include <atomic>

namespace comserver {

template <typename Interface> class ComUnknown : public Interface {
public:
    ComUnknown(const ComUnknown&) = delete;
    ComUnknown& operator=(const ComUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, served_)) {
            *out = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    // `served`: the interface's IID (a global of the system's headers).
    explicit ComUnknown(const IID& served) : served_(served) {}
    virtual ~ComUnknown() = default;

private:
    const IID& served_;
    std::atomic<ULONG> references_{1};
};

} // namespace comserver
