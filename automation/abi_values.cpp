/*
 * Copies plain values between Variant and the 16-byte dt_variant, in both directions. Reading
 * switches on the vt tag and hands tags it does not know to a second switch for the rarer kinds.
 * Writing visits the Variant's storage, where the rarer kinds sit together in one nested
 * alternative, UncommonValue, that gets a visit of its own. Both directions report false for
 * by-reference values. Text is copied each way, and the caller supplies the function that makes
 * the outgoing one.
 */
#include "automation/abi_values.h"

#include <cstddef>

namespace automation {

// New kinds join the union without changing dt_variant: components built
// against an earlier header keep working.
static_assert(sizeof(dt_variant) == 16 && offsetof(dt_variant, u) == 8);

// A null text and an empty one both come out as an empty string. The null test also keeps
// dt_str_length from being called with null.
std::u16string abiText(const dt_str text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text), dt_str_length(text))
                : std::u16string();
}

namespace {

// The uncommon kinds, apart from the common ones' switch, which every read
// of an answer goes through.
bool fromAbiUncommon(const dt_variant& value, Variant& out) {
    // By-reference tags and unknown ones both reach the default, where out is not written;
    // fromAbiValue relies on that to leave out unchanged on failure.
    switch (value.vt) {
    case DT_VT_NULL:
        out = Null{};
        return true;
    case DT_VT_I2:
        out = value.u.i2;
        return true;
    case DT_VT_CY:
        out = Currency{value.u.cy};
        return true;
    case DT_VT_DATE:
        out = Date{value.u.date};
        return true;
    default:
        return false;
    }
}

} // namespace

bool fromAbiValue(const dt_variant& value, Variant& out) {
    switch (value.vt) {
    case DT_VT_EMPTY:
        out = Variant();
        return true;
    case DT_VT_I4:
        out = value.u.i4;
        return true;
    case DT_VT_UI1:
        out = value.u.ui1;
        return true;
    case DT_VT_I8:
        out = value.u.i8;
        return true;
    case DT_VT_R8:
        out = value.u.r8;
        return true;
    case DT_VT_BOOL:
        // Any nonzero number reads as true, so a component that sends 1 instead of -1 is
        // understood too.
        out = value.u.boolv != 0;
        return true;
    case DT_VT_ERROR:
        out = ErrorCode{value.u.scode};
        return true;
    case DT_VT_STR:
        // The text is copied: value keeps its own dt_str, which nothing here frees.
        out = abiText(value.u.str);
        return true;
    default:
        return fromAbiUncommon(value, out);
    }
}

namespace {

// The uncommon plain kinds, kept out of the common kinds' one visit.
void toAbiUncommon(const UncommonValue& value, dt_variant& out) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Null>) {
                out.vt = DT_VT_NULL;
            } else if constexpr (std::is_same_v<T, std::int16_t>) {
                out.vt = DT_VT_I2, out.u.i2 = x;
            } else if constexpr (std::is_same_v<T, Currency>) {
                out.vt = DT_VT_CY, out.u.cy = x.units;
            } else {
                // The last branch takes whatever is left, so this assertion stops the build when
                // UncommonValue gains a kind, instead of letting it go out as a date.
                static_assert(std::is_same_v<T, Date>);
                out.vt = DT_VT_DATE, out.u.date = x.days;
            }
        },
        value);
}

} // namespace

bool toAbiValue(const Variant& value, dt_variant& out, AbiTextMaker makeText) {
    // Old contents are overwritten, not freed, so a text held in out has to be released before the
    // call.
    out = dt_variant{};
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.vt = DT_VT_EMPTY;
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                out.vt = DT_VT_I4, out.u.i4 = x;
            } else if constexpr (std::is_same_v<T, std::uint8_t>) {
                out.vt = DT_VT_UI1, out.u.ui1 = x;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out.vt = DT_VT_I8, out.u.i8 = x;
            } else if constexpr (std::is_same_v<T, double>) {
                out.vt = DT_VT_R8, out.u.r8 = x;
            } else if constexpr (std::is_same_v<T, bool>) {
                out.vt = DT_VT_BOOL, out.u.boolv = static_cast<std::int16_t>(x ? -1 : 0);
            } else if constexpr (std::is_same_v<T, ErrorCode>) {
                out.vt = DT_VT_ERROR, out.u.scode = x.code;
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                // The tag follows the text: if makeText throws, out still reads as empty rather
                // than as a text with no pointer behind it.
                out.u.str = makeText(x);
                out.vt = DT_VT_STR;
            } else if constexpr (std::is_same_v<T, UncommonValue>) {
                toAbiUncommon(x, out);
            } else {
                // Any alternative not named above also lands here, so a plain kind added directly
                // to Variant needs its own branch.
                return false; // a by-reference value
            }
            return true;
        },
        value.storage());
}

} // namespace automation
