/*
 * Converts between Variant and COM's VARIANT for the span of one Invoke call. ComArguments builds
 * the argument array and owns the texts in it; by-reference numbers point straight at the caller's
 * variables, while by-reference texts and booleans go through slots of its own. The order is to
 * construct it, make the call, run copyBack if the call succeeded, and then destroy it. Results
 * take the other path, through fromComResult, which follows references, widens kinds a Variant has
 * no slot for, and gives nullopt for what it cannot represent.
 */
#include "com_variant.h"

#include "automation/error.h"

#include <oleauto.h>

namespace automation::com {

// The pointer casts below depend on these sizes: a server writes through LONG and LONGLONG
// pointers into int32_t and int64_t variables, and a wider type there would overwrite whatever
// lies next to them.
static_assert(sizeof(OLECHAR) == sizeof(char16_t));
static_assert(sizeof(LONG) == sizeof(std::int32_t));
static_assert(sizeof(LONGLONG) == sizeof(std::int64_t));
static_assert(sizeof(SHORT) == sizeof(std::int16_t) && sizeof(CY) == sizeof(Currency) &&
              sizeof(DATE) == sizeof(Date));

namespace {

// The result need not be zero-terminated, so it has to travel with its length, as in makeBstr.
const OLECHAR* oleText(std::u16string_view text) {
    return reinterpret_cast<const OLECHAR*>(text.data());
}

// The throw leaves through the ComArguments constructor, and ComDispatch::invoke turns it into a
// returned status before the server is called.
template <class T> T* target(Ref<T> ref) {
    if (ref.target == nullptr) {
        throw Error(status::invalidArg, "by-reference argument without a variable");
    }
    return ref.target;
}

// The value of a kind a Variant has no slot for, widened through the
// platform's own conversion.
std::optional<Variant> widened(const VARIANT& value, VARTYPE to) {
    // `to` must be VT_I8 or VT_R8, since anything but VT_I8 is read as a double below. A VT_UI8
    // above the int64_t maximum fails to convert and gives nullopt instead of wrapping to a
    // negative number.
    VARIANT converted;
    VariantInit(&converted);
    // The platform declares the source non-const but only reads it.
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, to))) {
        return std::nullopt;
    }
    std::optional<Variant> out;
    if (to == VT_I8) {
        out = Variant(static_cast<std::int64_t>(converted.llVal));
    } else {
        out = Variant(converted.dblVal);
    }
    VariantClear(&converted);
    return out;
}

} // namespace

// An empty text still yields a real BSTR, so null can only mean that memory ran out. The caller
// owns the result.
BSTR makeBstr(std::u16string_view text) {
    BSTR made = SysAllocStringLen(oleText(text), static_cast<UINT>(text.size()));
    if (made == nullptr) {
        throw Error(status::outOfMemory, "no memory for a text argument");
    }
    return made;
}

// COM treats a null BSTR as an empty string. SysStringLen gives the stored length, so zeros inside
// the text survive.
std::u16string bstrText(BSTR text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text))
                : std::u16string();
}

// The arrays get their full size here and must keep it, because entries of reversed_ hold
// addresses of elements in the other two. args is only viewed, so the caller's Variants have to
// outlive this object.
ComArguments::ComArguments(std::span<Variant> args)
    : args_(args), reversed_(args.size(), VARIANTARG{}), byRefTexts_(args.size(), nullptr),
      byRefBools_(args.size(), VARIANT_FALSE) {
    // Every slot is initialised before the first is filled, so release() can clear them all even
    // when filling stops halfway.
    for (VARIANTARG& v : reversed_) {
        VariantInit(&v);
    }
    // The destructor does not run for an object whose constructor throws, so the texts made so far
    // are freed here.
    try {
        // COM expects the last argument first: of three arguments, number 0 goes to slot 2, number
        // 1 to slot 1 and number 2 to slot 0.
        for (std::size_t i = 0; i < args.size(); ++i) {
            fillOne(i, reversed_[args.size() - 1 - i]);
        }
    } catch (...) {
        release();
        throw;
    }
}

ComArguments::~ComArguments() {
    release();
}

void ComArguments::release() {
    for (VARIANTARG& v : reversed_) {
        // By-value text is ours; by-reference kinds point at variables, which
        // VariantClear leaves alone.
        VariantClear(&v);
    }
    // The server may have replaced a text, so what is freed is whatever the slot holds now. Slots
    // of other arguments are null, which SysFreeString accepts.
    for (BSTR& text : byRefTexts_) {
        SysFreeString(text);
        text = nullptr;
    }
}

// `natural` is the position in the caller's order and also indexes the by-reference slots, so
// copyBack finds them without reversing; `out` is the entry already picked in reversed order.
void ComArguments::fillOne(std::size_t natural, VARIANTARG& out) {
    visitValue(args_[natural], [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
            out.vt = VT_EMPTY;
        } else if constexpr (std::is_same_v<T, Null>) {
            out.vt = VT_NULL;
        } else if constexpr (std::is_same_v<T, std::int16_t>) {
            out.iVal = x, out.vt = VT_I2;
        } else if constexpr (std::is_same_v<T, Currency>) {
            out.cyVal.int64 = x.units, out.vt = VT_CY;
        } else if constexpr (std::is_same_v<T, Date>) {
            out.date = x.days, out.vt = VT_DATE;
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            out.lVal = x, out.vt = VT_I4;
        } else if constexpr (std::is_same_v<T, std::uint8_t>) {
            out.bVal = x, out.vt = VT_UI1;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            out.llVal = x, out.vt = VT_I8;
        } else if constexpr (std::is_same_v<T, double>) {
            out.dblVal = x, out.vt = VT_R8;
        } else if constexpr (std::is_same_v<T, bool>) {
            out.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE, out.vt = VT_BOOL;
        } else if constexpr (std::is_same_v<T, ErrorCode>) {
            out.scode = x.code, out.vt = VT_ERROR;
        } else if constexpr (std::is_same_v<T, std::u16string>) {
            // The text is made before the tag is set: if makeBstr throws, the slot is still
            // VT_EMPTY and clearing it frees nothing.
            out.bstrVal = makeBstr(x), out.vt = VT_BSTR;
        } else if constexpr (std::is_same_v<T, Ref<std::int32_t>>) {
            // LONG and int32_t are distinct types of one size; the server
            // writes straight into the caller's variable.
            out.plVal = reinterpret_cast<LONG*>(target(x)), out.vt = VT_I4 | VT_BYREF;
        } else if constexpr (std::is_same_v<T, Ref<std::uint8_t>>) {
            out.pbVal = target(x), out.vt = VT_UI1 | VT_BYREF;
        } else if constexpr (std::is_same_v<T, Ref<std::int64_t>>) {
            out.pllVal = reinterpret_cast<LONGLONG*>(target(x)), out.vt = VT_I8 | VT_BYREF;
        } else if constexpr (std::is_same_v<T, Ref<std::u16string>>) {
            // The server needs the address of a BSTR, which a u16string cannot offer, so it gets a
            // slot holding a copy of the current text.
            byRefTexts_[natural] = makeBstr(*target(x));
            out.pbstrVal = &byRefTexts_[natural], out.vt = VT_BSTR | VT_BYREF;
        } else if constexpr (std::is_same_v<T, Ref<bool>>) {
            // A VARIANT_BOOL takes two bytes, more than a bool, so the server writes to a slot
            // instead of the caller's variable.
            byRefBools_[natural] = *target(x) ? VARIANT_TRUE : VARIANT_FALSE;
            out.pboolVal = &byRefBools_[natural], out.vt = VT_BOOL | VT_BYREF;
        } else if constexpr (std::is_same_v<T, Ref<double>>) {
            out.pdblVal = target(x), out.vt = VT_R8 | VT_BYREF;
        } else if constexpr (std::is_same_v<T, Ref<std::int16_t>>) {
            out.piVal = target(x), out.vt = VT_I2 | VT_BYREF;
        } else if constexpr (std::is_same_v<T, Ref<Currency>>) {
            // CY and DATE are the same eight bytes as Currency and Date.
            out.pcyVal = reinterpret_cast<CY*>(&target(x)->units), out.vt = VT_CY | VT_BYREF;
        } else if constexpr (std::is_same_v<T, Ref<Date>>) {
            out.pdate = &target(x)->days, out.vt = VT_DATE | VT_BYREF;
        }
    });
}

// Numbers, currency and dates were written in place, so only texts and booleans remain.
// ComDispatch::invoke skips this step when the call fails or its result cannot be converted; texts
// and booleans then keep their old values, while the other variables hold whatever the server
// wrote. Null targets were already refused by fillOne.
void ComArguments::copyBack() {
    for (std::size_t i = 0; i < args_.size(); ++i) {
        if (const auto* ref = args_[i].refTo<std::u16string>()) {
            *ref->target = bstrText(byRefTexts_[i]);
        } else if (const auto* flag = args_[i].refTo<bool>()) {
            *flag->target = byRefBools_[i] != VARIANT_FALSE;
        }
    }
}

std::optional<Variant> fromComResult(const VARIANT& value) {
    // VT_ARRAY is a flag combined with the element type, hence the bit test. It must come before
    // the by-reference branch, which would otherwise copy the whole array only to reject it.
    if (value.vt == (VT_VARIANT | VT_BYREF) || (value.vt & VT_ARRAY) != 0) {
        return std::nullopt;
    }
    if (value.vt & VT_BYREF) {
        VARIANT plain;
        VariantInit(&plain);
        // The copy drops the reference, so VT_I4 | VT_BYREF comes back as VT_I4 and the recursion
        // goes one level deep. The copy owns its text and is cleared after the conversion has
        // taken its own.
        if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(&value)))) {
            return std::nullopt;
        }
        auto out = fromComResult(plain);
        VariantClear(&plain);
        return out;
    }
    switch (value.vt) {
    case VT_EMPTY:
        return Variant();
    case VT_NULL:
        return Variant(Null{});
    case VT_I2:
        return Variant(static_cast<std::int16_t>(value.iVal));
    case VT_CY:
        return Variant(Currency{value.cyVal.int64});
    case VT_DATE:
        return Variant(Date{value.date});
    case VT_I4:
        return Variant(static_cast<std::int32_t>(value.lVal));
    case VT_UI1:
        return Variant(static_cast<std::uint8_t>(value.bVal));
    case VT_I8:
        return Variant(static_cast<std::int64_t>(value.llVal));
    case VT_R8:
        return Variant(value.dblVal);
    case VT_BOOL:
        return Variant(value.boolVal != VARIANT_FALSE);
    case VT_ERROR:
        return Variant(ErrorCode{value.scode});
    case VT_BSTR:
        return Variant(bstrText(value.bstrVal));
    case VT_I1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_UI8:
        // A VT_UI4 of 4294967295 does not fit in an int32_t but keeps its value as an int64_t.
        return widened(value, VT_I8);
    case VT_R4:
    case VT_DECIMAL:
        // A decimal can carry more digits than a double holds, so a long one is rounded.
        return widened(value, VT_R8);
    default:
        // Object pointers end here as well; ComDispatch::invoke reports the nullopt as a type
        // mismatch.
        return std::nullopt;
    }
}

} // namespace automation::com
