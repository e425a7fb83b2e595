#pragma once

#include "automation/dispatch.h"
#include "com_apartment.h"

#include <oaidl.h>

#include <memory>

namespace automation::com {

// A Dispatch over a COM object's IDispatch. Every lookup asks the object
// again (GetIDsOfNames for the one name, the thread's locale); every call
// is one Invoke (IID_NULL, locale 0). Names and the arguments of a call stay
// off the heap; only texts (BSTRs and what comes back) are allocated. A put sends its value as the one named
// DISPID_PROPERTYPUT argument. Every BSTR and VARIANT the call makes or gets
// back (arguments, result, exception texts) is freed before invoke returns.
class ComDispatch : public Dispatch {
public:
    // Takes over one reference to `object`.
    ComDispatch(IDispatch* object, std::shared_ptr<ComApartment> apartment);
    ~ComDispatch() override;
    ComDispatch(const ComDispatch&) = delete;
    ComDispatch& operator=(const ComDispatch&) = delete;

    Status lookup(std::u16string_view name, DispId& id) override;
    Status invoke(DispId id, std::uint32_t flags, std::span<Variant> args, Variant* result,
                  ExceptionInfo& exception) override;

private:
    std::shared_ptr<ComApartment> apartment_; // outlives object_: declared first
    IDispatch* object_;
};

} // namespace automation::com
