#include "dispatch_adapter.h"

#include "com_unknown.h"
#include "server_texts.h"

#include <oleauto.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <new>
#include <vector>

namespace comserver {

// Pointers to these platform types are reinterpreted as the component's types without copying, so
// a difference in size would corrupt the caller's variables or texts.
static_assert(sizeof(LONG) == sizeof(int32_t));
static_assert(sizeof(LONGLONG) == sizeof(int64_t));
static_assert(sizeof(OLECHAR) == sizeof(dt_char));

namespace {

std::atomic<long> references{0};

// COM treats a null BSTR as an empty string. The length comes from the BSTR's own prefix, so
// embedded null characters are kept.
std::u16string_view bstrView(BSTR text) {
    return text ? std::u16string_view(reinterpret_cast<const char16_t*>(text), SysStringLen(text))
                : std::u16string_view();
}

// Returns null when memory runs out; an empty text still gives a non-null BSTR. Whoever receives
// it must free it with SysFreeString.
BSTR makeBstr(std::u16string_view text) {
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

// A text variable passed by reference: the caller's BSTR and the component's
// copy of it, which the component may replace.
struct TextVariable {
    BSTR* caller = nullptr;
    dt_str text = nullptr;
};

// A caller's 16-bit integer or boolean variable, handed to the component as
// the 32-bit integer variable it expects; what the component writes goes
// back into the caller's variable in the caller's kind after the call.
struct NarrowVariable {
    VARIANTARG* caller = nullptr; // VT_I2 | VT_BYREF or VT_BOOL | VT_BYREF
    int32_t value = 0;
};

// The arguments of one call in the component's form, natural order. Owns the
// texts it makes and frees them on every path.
class ComponentArguments {
public:
    // All four vectors have one slot per argument and share the index, so slot i in each belongs
    // to argument i. Slots that an argument does not need stay null or empty. The DISPPARAMS is
    // only referred to and must outlive this object.
    explicit ComponentArguments(const DISPPARAMS& params)
        : params_(params), values_(params.cArgs, dt_variant{}), texts_(params.cArgs, nullptr),
          variables_(params.cArgs), narrow_(params.cArgs) {}

    ~ComponentArguments() {
        for (dt_str text : texts_) {
            freeText(text);
        }
        // Frees whatever text is in the slot after the call, be it the original copy or one the
        // component put there.
        for (const TextVariable& variable : variables_) {
            freeText(variable.text);
        }
    }

    ComponentArguments(const ComponentArguments&) = delete;
    ComponentArguments& operator=(const ComponentArguments&) = delete;

    HRESULT fill(UINT* argumentInError) {
        for (UINT i = 0; i < params_.cArgs; ++i) {
            // DISPPARAMS lists arguments last first. With three arguments, component argument 0
            // comes from rgvarg[2] and argument 2 from rgvarg[0]. An error is reported with the
            // platform's index, which is what the caller expects.
            const UINT platformIndex = params_.cArgs - 1 - i;
            if (const HRESULT hr = fillOne(params_.rgvarg[platformIndex], i); FAILED(hr)) {
                if (argumentInError != nullptr) {
                    *argumentInError = platformIndex;
                }
                return hr;
            }
        }
        return S_OK;
    }

    dt_variant* data() { return values_.data(); }

    // Hands what the component changed back to the caller's variables.
    HRESULT copyBack() {
        // Numbers go first because they can overflow: in that case no text variable has been
        // replaced yet.
        if (const HRESULT hr = copyBackNarrow(); FAILED(hr)) {
            return hr;
        }
        return copyBackTexts();
    }

private:
    HRESULT copyBackNarrow() {
        for (const NarrowVariable& variable : narrow_) {
            if (variable.caller == nullptr) {
                continue;
            }
            // Any nonzero value becomes VARIANT_TRUE, so a component may write 1 or -1 for true.
            if (variable.caller->vt == (VT_BOOL | VT_BYREF)) {
                *variable.caller->pboolVal = variable.value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            } else if (variable.value < INT16_MIN || variable.value > INT16_MAX) {
                // A component that writes 40000 into a 16-bit variable makes the call fail here,
                // and that variable keeps its old value. Variables earlier in the list have
                // already been written.
                return DISP_E_OVERFLOW;
            } else {
                *variable.caller->piVal = static_cast<SHORT>(variable.value);
            }
        }
        return S_OK;
    }

    HRESULT copyBackTexts() {
        for (const TextVariable& variable : variables_) {
            // An unchanged text keeps the caller's BSTR, which avoids an allocation and leaves its
            // pointer valid.
            if (variable.caller == nullptr || textOf(variable.text) == bstrView(*variable.caller)) {
                continue;
            }
            // Allocated before the old string is freed, so running out of memory leaves the
            // caller's variable intact.
            BSTR replacement = makeBstr(textOf(variable.text));
            if (replacement == nullptr) {
                return E_OUTOFMEMORY;
            }
            SysFreeString(*variable.caller);
            *variable.caller = replacement;
        }
        return S_OK;
    }

    // Converts argument i into slot i. Plain values are copied, references are tied to the
    // caller's variable directly or through a slot of this object, and kinds not listed go to
    // widened.
    HRESULT fillOne(VARIANTARG& in, UINT i) {
        dt_variant& out = values_[i];
        switch (in.vt) {
        case VT_EMPTY:
            out.vt = DT_VT_EMPTY;
            return S_OK;
        case VT_I4:
            out.vt = DT_VT_I4, out.u.i4 = in.lVal;
            return S_OK;
        case VT_UI1:
            out.vt = DT_VT_UI1, out.u.ui1 = in.bVal;
            return S_OK;
        case VT_I8:
            out.vt = DT_VT_I8, out.u.i8 = in.llVal;
            return S_OK;
        case VT_R8:
            out.vt = DT_VT_R8, out.u.r8 = in.dblVal;
            return S_OK;
        case VT_BOOL:
            // Reduced to exactly -1 or 0, whatever nonzero value the caller used for true.
            out.vt = DT_VT_BOOL, out.u.boolv = static_cast<int16_t>(in.boolVal != VARIANT_FALSE ? -1 : 0);
            return S_OK;
        case VT_ERROR:
            out.vt = DT_VT_ERROR, out.u.scode = in.scode;
            return S_OK;
        case VT_BSTR:
            // The slot in texts_ owns the text and the variant merely points to it, so the
            // destructor frees it once.
            texts_[i] = makeText(bstrView(in.bstrVal));
            out.vt = DT_VT_STR, out.u.str = texts_[i];
            return S_OK;
        case VT_I4 | VT_BYREF:
            // For this and the other two direct kinds the component writes straight into the
            // caller's variable. There is nothing to copy back, and a write stays in place even if
            // the call then fails.
            return reference(in.plVal, out, DT_VT_I4,
                             [&] { out.u.pi4 = reinterpret_cast<int32_t*>(in.plVal); });
        case VT_UI1 | VT_BYREF:
            return reference(in.pbVal, out, DT_VT_UI1, [&] { out.u.pui1 = in.pbVal; });
        case VT_I8 | VT_BYREF:
            return reference(in.pllVal, out, DT_VT_I8,
                             [&] { out.u.pi8 = reinterpret_cast<int64_t*>(in.pllVal); });
        case VT_I2 | VT_BYREF:
        case VT_BOOL | VT_BYREF:
            return narrowVariable(in, i);
        case VT_BSTR | VT_BYREF:
            return textVariable(in.pbstrVal, i);
        case VT_VARIANT | VT_BYREF:
            return variantVariable(in.pvarVal, i);
        default:
            return widened(in, out);
        }
    }

    template <class P, class Set>
    static HRESULT reference(P* pointer, dt_variant& out, uint16_t kind, Set set) {
        // The kind is set after this check, so the component does not receive a reference without
        // a variable behind it.
        if (pointer == nullptr) {
            return E_INVALIDARG;
        }
        set();
        out.vt = static_cast<uint16_t>(kind | DT_VT_BYREF);
        return S_OK;
    }

    HRESULT textVariable(BSTR* variable, UINT i) {
        if (variable == nullptr) {
            return E_INVALIDARG;
        }
        // The component gets a copy to work on instead of the caller's BSTR, since its texts are
        // made and freed by makeText and freeText and not by the BSTR functions. copyBackTexts
        // later moves a changed text over.
        variables_[i] = TextVariable{variable, makeText(bstrView(*variable))};
        values_[i].vt = DT_VT_STR | DT_VT_BYREF;
        values_[i].u.pstr = &variables_[i].text;
        return S_OK;
    }

    HRESULT narrowVariable(VARIANTARG& in, UINT i) {
        // byref shares its storage with the typed pointers, so one test covers both kinds.
        if (in.byref == nullptr) {
            return E_INVALIDARG;
        }
        NarrowVariable& variable = narrow_[i];
        // The whole argument is remembered, not just its pointer, because copyBackNarrow reads its
        // vt to choose between boolean and 16-bit.
        variable.caller = &in;
        // A true boolean arrives as -1 and a 16-bit number keeps its sign. A variable holding 7 is
        // seen as 7, and a 300 written by the component reaches it after a successful call.
        variable.value = in.vt == (VT_BOOL | VT_BYREF) ? (*in.pboolVal != VARIANT_FALSE ? -1 : 0) : *in.piVal;
        values_[i].vt = DT_VT_I4 | DT_VT_BYREF;
        values_[i].u.pi4 = &variable.value;
        return S_OK;
    }

    // A VARIANT variable (as scripting clients pass their variables): a
    // reference to the value it holds, so the component can change it.
    HRESULT variantVariable(VARIANT* variable, UINT i) {
        if (variable == nullptr) {
            return E_INVALIDARG;
        }
        VARIANT& held = *variable;
        dt_variant& out = values_[i];
        switch (held.vt) {
        case VT_I4:
            // Points into the caller's VARIANT itself. The component can change the value but not
            // the kind, as the VARIANT's vt is not part of what it sees.
            out.vt = DT_VT_I4 | DT_VT_BYREF, out.u.pi4 = reinterpret_cast<int32_t*>(&held.lVal);
            return S_OK;
        case VT_UI1:
            out.vt = DT_VT_UI1 | DT_VT_BYREF, out.u.pui1 = &held.bVal;
            return S_OK;
        case VT_I8:
            out.vt = DT_VT_I8 | DT_VT_BYREF, out.u.pi8 = reinterpret_cast<int64_t*>(&held.llVal);
            return S_OK;
        case VT_BSTR:
            return textVariable(&held.bstrVal, i);
        // The conversion is done in the caller's VARIANT before the call, so its new kind remains
        // even if the component fails or does not write. An unassigned variable becomes 0 and a
        // true boolean becomes -1.
        case VT_I2:
        case VT_BOOL:
        case VT_EMPTY:
            // Script hosts keep small numbers, booleans and unassigned
            // variables in these kinds; the variable becomes the 32-bit
            // integer the component writes, as a typed server's would.
            if (const HRESULT hr = VariantChangeType(&held, &held, 0, VT_I4); FAILED(hr)) {
                return hr;
            }
            out.vt = DT_VT_I4 | DT_VT_BYREF, out.u.pi4 = reinterpret_cast<int32_t*>(&held.lVal);
            return S_OK;
        case VT_VARIANT | VT_BYREF:
            return E_INVALIDARG; // a reference to a reference is no variable
        default:
            // A plain value of another kind, such as a double, is passed by value, so changes to
            // it do not reach the caller. A held typed reference still works as a reference. The
            // recursion ends here because a reference to a VARIANT was refused above.
            return fillOne(held, i);
        }
    }

    // Numbers of kinds the ABI lacks, through the platform's own conversion:
    // whole numbers as 64-bit integers, the others as doubles.
    static HRESULT widened(VARIANTARG& in, dt_variant& out) {
        // VT_I2 appears here for plain values only; its by-reference form has its own path in
        // fillOne.
        const bool whole = in.vt == VT_I1 || in.vt == VT_I2 || in.vt == VT_UI2 || in.vt == VT_UI4 ||
                           in.vt == VT_INT || in.vt == VT_UINT || in.vt == VT_UI8;
        const bool fractional = in.vt == VT_R4 || in.vt == VT_CY || in.vt == VT_DECIMAL;
        if (!whole && !fractional) {
            // Dates, nulls, objects and arrays end here, as they are in neither group.
            return DISP_E_TYPEMISMATCH;
        }
        VARIANT converted;
        VariantInit(&converted);
        // Converts into a separate VARIANT, so the caller's argument is not changed. An unsigned
        // 32-bit 4000000000 fits in 64 bits, whereas a VT_UI8 above the signed 64-bit limit makes
        // the conversion, and so the call, fail. The outcome is a plain number and needs no
        // clearing.
        const HRESULT hr = VariantChangeType(&converted, &in, 0, whole ? VT_I8 : VT_R8);
        if (FAILED(hr)) {
            return hr;
        }
        if (whole) {
            out.vt = DT_VT_I8, out.u.i8 = converted.llVal;
        } else {
            out.vt = DT_VT_R8, out.u.r8 = converted.dblVal;
        }
        return S_OK;
    }

    const DISPPARAMS& params_;
    std::vector<dt_variant> values_;
    std::vector<dt_str> texts_;
    std::vector<TextVariable> variables_; // sized once: the component holds pointers into it
    std::vector<NarrowVariable> narrow_;  // likewise
};

// What the component returns: its result and exception texts are freed on
// every path.
struct Returned {
    // Starts zeroed, so the destructor meets null texts if the component fills in nothing.
    dt_variant result{};
    dt_exception exception{};

    Returned() = default;
    Returned(const Returned&) = delete;
    Returned& operator=(const Returned&) = delete;
    ~Returned() {
        // Only a plain text result is owned here; the other kinds hold no text to free.
        if (result.vt == DT_VT_STR) {
            freeText(result.u.str);
        }
        freeText(exception.source);
        freeText(exception.description);
    }
};

HRESULT toVariant(const dt_variant& in, VARIANT& out) {
    // Overwrites the caller's VARIANT without freeing earlier contents, because COM treats a
    // result as uninitialised on entry.
    VariantInit(&out);
    switch (in.vt) {
    case DT_VT_EMPTY:
        return S_OK;
    case DT_VT_I4:
        out.vt = VT_I4, out.lVal = in.u.i4;
        return S_OK;
    case DT_VT_UI1:
        out.vt = VT_UI1, out.bVal = in.u.ui1;
        return S_OK;
    case DT_VT_I8:
        out.vt = VT_I8, out.llVal = in.u.i8;
        return S_OK;
    case DT_VT_R8:
        out.vt = VT_R8, out.dblVal = in.u.r8;
        return S_OK;
    case DT_VT_BOOL:
        out.vt = VT_BOOL, out.boolVal = in.u.boolv ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case DT_VT_ERROR:
        out.vt = VT_ERROR, out.scode = in.u.scode;
        return S_OK;
    case DT_VT_STR:
        out.bstrVal = makeBstr(textOf(in.u.str));
        // The kind is set after the allocation has succeeded. On failure the result stays
        // VT_EMPTY, and clearing it does not touch the null string.
        if (out.bstrVal == nullptr) {
            return E_OUTOFMEMORY;
        }
        out.vt = VT_BSTR;
        return S_OK;
    default:
        // References end up here too, so a component must return the value itself and not a
        // reference to it.
        return DISP_E_TYPEMISMATCH;
    }
}

// A component's own error number is positive; the status of a failed call
// must be a failure. Script hosts read one field or the other, so both say
// the same: the number in the code field (where it fits) and a failure
// status that carries it, interface-specific like any server's own error.
void fillExcepInfo(const dt_exception& in, EXCEPINFO& out) {
    out = EXCEPINFO{};
    // Error number 42 gives wCode 42 and scode 0x8004002A.
    if (in.scode > 0 && in.scode <= 0xFFFF) {
        out.wCode = static_cast<WORD>(in.scode);
        out.scode = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, in.scode);
    } else if (in.scode > 0) {
        // Too large for the 16-bit code field, which stays 0. Setting the top bit makes it a
        // failure: 70000, or 0x11170, becomes 0x80011170.
        out.scode = static_cast<SCODE>(0x80000000u | static_cast<std::uint32_t>(in.scode));
    } else {
        // A component that gives no number of its own reports a plain failure.
        out.scode = in.scode != 0 ? in.scode : E_FAIL;
    }
    // Empty texts leave the field null. The others become BSTRs that the caller of Invoke has to
    // free.
    if (!textOf(in.source).empty()) {
        out.bstrSource = makeBstr(textOf(in.source));
    }
    if (!textOf(in.description).empty()) {
        out.bstrDescription = makeBstr(textOf(in.description));
    }
}

class DispatchAdapter final : public comserver::ComUnknown<IDispatch> {
public:
    explicit DispatchAdapter(dt_object* object) : ComUnknown(IID_IDispatch), object_(object) {
        addServerReference();
    }
    ~DispatchAdapter() override {
        object_->vtbl->release(object_);
        releaseServerReference();
    }
    DispatchAdapter(const DispatchAdapter&) = delete;
    DispatchAdapter& operator=(const DispatchAdapter&) = delete;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 0; // late binding only
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) {
            *info = nullptr;
        }
        return DISP_E_BADINDEX;
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (!IsEqualIID(iid, IID_NULL)) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        if (names == nullptr || ids == nullptr || count == 0 || names[0] == nullptr) {
            return E_INVALIDARG;
        }
        // Set up front, so a caller finds DISPID_UNKNOWN in each slot that is not resolved, also
        // when the lookup itself fails.
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
        }
        dt_dispid id = 0;
        // Only the first name, the member, is passed on. The length is given in characters without
        // the terminator.
        const dt_status status = object_->vtbl->get_id(object_, reinterpret_cast<const dt_char*>(names[0]),
                                                       static_cast<uint32_t>(std::wcslen(names[0])), &id);
        if (FAILED(status)) {
            return status;
        }
        // The member's id is stored even when further names follow. For a member and one parameter
        // name the ids are the member's id and DISPID_UNKNOWN, returned with DISP_E_UNKNOWNNAME.
        ids[0] = id;
        // Members take no named parameters.
        return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentInError) override {
        // Allocations in the argument vectors can throw, and a COM client can only be given a
        // status.
        try {
            return invoke(id, iid, flags, params, result, exception, argumentInError);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED; // nothing may cross the COM boundary
        }
    }

private:
    // Checks the call's form, converts the arguments, calls the component and then hands back
    // variables and result. The locals own what was allocated, so each return cleans up.
    HRESULT invoke(DISPID id, REFIID iid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentInError) {
        if (!IsEqualIID(iid, IID_NULL)) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        // Stands in for a null params, which is treated as a call without arguments.
        DISPPARAMS none{};
        const DISPPARAMS& call = params != nullptr ? *params : none;
        // Assignment by reference is handled as an ordinary put, since the component has one kind
        // of put.
        const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        if (isPut) {
            // The new value travels as the one named DISPID_PROPERTYPUT argument.
            if (call.cNamedArgs != 1 || call.rgdispidNamedArgs == nullptr ||
                call.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
                return DISP_E_PARAMNOTFOUND;
            }
        } else if (call.cNamedArgs != 0) {
            return DISP_E_NONAMEDARGS;
        }
        if (call.cArgs != 0 && call.rgvarg == nullptr) {
            return E_INVALIDARG;
        }

        // Must live until copyBack is done: callArgs and the component's references point into it.
        ComponentArguments arguments(call);
        if (const HRESULT hr = arguments.fill(argumentInError); FAILED(hr)) {
            return hr;
        }
        const dt_invoke_args callArgs{arguments.data(), call.cArgs, isPut ? 1 : 0};
        // Other flag bits are dropped. Clients that cannot tell a method from a property set both
        // bits, and both are passed on.
        const uint32_t kind =
            isPut ? DT_INVOKE_PROPERTYPUT : (flags & (DT_INVOKE_METHOD | DT_INVOKE_PROPERTYGET));
        Returned returned;
        // A null result pointer tells the component that the caller wants no answer. Exception
        // details are collected in any case, so their texts are freed even when the caller passed
        // no EXCEPINFO.
        const dt_status status = object_->vtbl->invoke(
            object_, id, kind, &callArgs, result ? &returned.result : nullptr, &returned.exception);
        if (status == DT_DISP_E_EXCEPTION && exception != nullptr) {
            fillExcepInfo(returned.exception, *exception);
        }
        // On failure copyBack is skipped, so text, 16-bit and boolean variables keep their old
        // values even if the component changed its copies.
        if (FAILED(status)) {
            return status;
        }
        if (const HRESULT hr = arguments.copyBack(); FAILED(hr)) {
            return hr;
        }
        // Done after the variables are written back, so a result that cannot be converted fails
        // the call but leaves those changes in place.
        if (result != nullptr) {
            if (const HRESULT hr = toVariant(returned.result, *result); FAILED(hr)) {
                return hr;
            }
        }
        // Returns the component's own status, so a success code other than S_OK is preserved.
        return status;
    }

    dt_object* object_;
};

} // namespace

// Takes ownership of the object in either case. On null the object has already been released;
// otherwise the caller holds the adapter's first reference and gives it up with Release.
IDispatch* makeDispatchAdapter(dt_object* object) {
    auto* adapter = new (std::nothrow) DispatchAdapter(object);
    if (adapter == nullptr) {
        object->vtbl->release(object);
    }
    return adapter;
}

// Each call needs a matching releaseServerReference, or canUnloadNow keeps answering S_FALSE.
void addServerReference() {
    ++references;
}

void releaseServerReference() {
    --references;
}

long serverReferences() {
    return references;
}

} // namespace comserver
