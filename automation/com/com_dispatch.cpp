#include "com_dispatch.h"

#include "automation/error.h"
#include "com_variant.h"

#include <oleauto.h>
#include <winnls.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace automation::com {

namespace {

// A result VARIANT that is cleared (its BSTR freed) on every path.
struct ResultVariant {
    VARIANT value;
    ResultVariant() { VariantInit(&value); }
    ~ResultVariant() { VariantClear(&value); }
    ResultVariant(const ResultVariant&) = delete;
    ResultVariant& operator=(const ResultVariant&) = delete;
};

// An exception record whose texts are freed on every path, whatever the
// call's status: a server may fill them without reporting DISP_E_EXCEPTION.
struct ExceptionRecord {
    EXCEPINFO info{};
    ExceptionRecord() = default;
    ~ExceptionRecord() {
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
    ExceptionRecord(const ExceptionRecord&) = delete;
    ExceptionRecord& operator=(const ExceptionRecord&) = delete;

    ExceptionInfo taken() {
        if (info.pfnDeferredFillIn != nullptr) {
            info.pfnDeferredFillIn(&info);
            info.pfnDeferredFillIn = nullptr;
        }
        // The server's own error number, where it gives one, says more than
        // the status that carries it.
        return ExceptionInfo{info.wCode != 0 ? info.wCode : static_cast<std::int32_t>(info.scode),
                             bstrText(info.bstrSource), bstrText(info.bstrDescription)};
    }
};

} // namespace

ComDispatch::ComDispatch(IDispatch* object, std::shared_ptr<ComApartment> apartment)
    : apartment_(std::move(apartment)), object_(object) {}

ComDispatch::~ComDispatch() {
    object_->Release();
}

Status ComDispatch::lookup(std::u16string_view name, DispId& id) {
    // Member names are short: a zero-terminated copy on the stack keeps the
    // heap out of every access.
    std::array<OLECHAR, 64> buffer;
    std::wstring longName;
    OLECHAR* text = buffer.data();
    if (name.size() < buffer.size()) {
        std::copy(name.begin(), name.end(), buffer.begin());
        buffer[name.size()] = L'\0';
    } else {
        longName.assign(name.begin(), name.end());
        text = longName.data();
    }
    LPOLESTR names[] = {text};
    DISPID found = DISPID_UNKNOWN;
    // The platform's late binding looks names up in the thread's locale.
    const HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, GetThreadLocale(), &found);
    if (SUCCEEDED(hr)) {
        id = found;
    }
    return hr;
}

Status ComDispatch::invoke(DispId id, std::uint32_t flags, std::span<Variant> args, Variant* result,
                           ExceptionInfo& exception) {
    std::optional<ComArguments> arguments;
    try {
        arguments.emplace(args);
    } catch (const Error& e) {
        return e.status();
    }
    DISPID putValue = DISPID_PROPERTYPUT;
    const bool isPut = (flags & invokePropertyPut) != 0;
    DISPPARAMS params{arguments->data(), isPut ? &putValue : nullptr, arguments->count(), isPut ? 1u : 0u};

    ResultVariant value;
    ExceptionRecord record;
    UINT argumentInError = 0;
    const HRESULT hr = object_->Invoke(id, IID_NULL, 0, static_cast<WORD>(flags), &params,
                                       result ? &value.value : nullptr, &record.info, &argumentInError);
    if (hr == DISP_E_EXCEPTION) {
        exception = record.taken();
    }
    if (FAILED(hr)) {
        return hr;
    }
    if (result != nullptr) {
        auto converted = fromComResult(value.value);
        if (!converted) {
            // The object is released, the array destroyed, with the VARIANT.
            exception = ExceptionInfo{0, u"drvtest", fromUtf8(unconvertedKindText(value.value.vt))};
            return status::typeMismatch;
        }
        *result = std::move(*converted);
    }
    arguments->copyBack();
    return hr;
}

} // namespace automation::com
