#pragma once
// The one translation between automation::Variant and the component ABI's
// dt_variant for plain (by-value) values, used by the host when it sends
// arguments and reads results, and by a component's helpers when they read
// arguments and send results. By-reference values are each side's own
// business: the host points them at slots it owns, a component writes
// through them.

#include "automation/variant.h"

#include <drvtest/component_abi.h>

#include <optional>
#include <string>
#include <string_view>

namespace automation {

// The text of a dt_str (empty for null). The caller makes sure it is one.
std::u16string abiText(const dt_str text);

// Stores a by-value dt_variant in `out`; false, leaving `out` as it was, for
// a by-reference kind or a kind the ABI does not define.
bool fromAbiValue(const dt_variant& value, Variant& out);

// Fills `out` with a by-value Variant, making text with `makeText` (which
// throws when memory runs out). Returns false, leaving `out` empty, for a
// by-reference Variant.
using AbiTextMaker = dt_str (*)(std::u16string_view text);
bool toAbiValue(const Variant& value, dt_variant& out, AbiTextMaker makeText);

// How a by-reference kind other than text crosses the ABI: the dt_variant
// kind, the type of the variable the pointer points at there (a boolean is a
// 16-bit 0 or -1), the union member, and the conversions between that
// variable and the bench's own.
// (`v.u.*AbiReference<T>::member` is the pointer.)
using AbiUnion = decltype(dt_variant::u);
template <class T> struct AbiReference;
template <> struct AbiReference<std::int32_t> {
    static constexpr std::uint16_t vt = DT_VT_I4;
    using Stored = std::int32_t;
    static constexpr auto member = &AbiUnion::pi4;
    static Stored stored(std::int32_t x) { return x; }
    static std::int32_t value(Stored x) { return x; }
};
template <> struct AbiReference<std::uint8_t> {
    static constexpr std::uint16_t vt = DT_VT_UI1;
    using Stored = std::uint8_t;
    static constexpr auto member = &AbiUnion::pui1;
    static Stored stored(std::uint8_t x) { return x; }
    static std::uint8_t value(Stored x) { return x; }
};
template <> struct AbiReference<std::int64_t> {
    static constexpr std::uint16_t vt = DT_VT_I8;
    using Stored = std::int64_t;
    static constexpr auto member = &AbiUnion::pi8;
    static Stored stored(std::int64_t x) { return x; }
    static std::int64_t value(Stored x) { return x; }
};
template <> struct AbiReference<std::int16_t> {
    static constexpr std::uint16_t vt = DT_VT_I2;
    using Stored = std::int16_t;
    static constexpr auto member = &AbiUnion::pi2;
    static Stored stored(std::int16_t x) { return x; }
    static std::int16_t value(Stored x) { return x; }
};
template <> struct AbiReference<double> {
    static constexpr std::uint16_t vt = DT_VT_R8;
    using Stored = double;
    static constexpr auto member = &AbiUnion::pr8;
    static Stored stored(double x) { return x; }
    static double value(Stored x) { return x; }
};
template <> struct AbiReference<bool> {
    static constexpr std::uint16_t vt = DT_VT_BOOL;
    using Stored = std::int16_t;
    static constexpr auto member = &AbiUnion::pboolv;
    static Stored stored(bool x) { return static_cast<Stored>(x ? -1 : 0); }
    static bool value(Stored x) { return x != 0; }
};
template <> struct AbiReference<Currency> {
    static constexpr std::uint16_t vt = DT_VT_CY;
    using Stored = std::int64_t;
    static constexpr auto member = &AbiUnion::pcy;
    static Stored stored(Currency x) { return x.units; }
    static Currency value(Stored x) { return Currency{x}; }
};
template <> struct AbiReference<Date> {
    static constexpr std::uint16_t vt = DT_VT_DATE;
    using Stored = double;
    static constexpr auto member = &AbiUnion::pdate;
    static Stored stored(Date x) { return x.days; }
    static Date value(Stored x) { return Date{x}; }
};

// Calls `visitor` with a null T* for the by-reference kind `vt` other than
// text (so that the caller finds AbiReference<T>); false, without a call, for
// any other kind.
template <class Visitor> bool visitAbiReferenceKind(std::uint16_t vt, Visitor&& visitor) {
    switch (vt) {
    case DT_VT_I4 | DT_VT_BYREF:
        return visitor(static_cast<std::int32_t*>(nullptr)), true;
    case DT_VT_UI1 | DT_VT_BYREF:
        return visitor(static_cast<std::uint8_t*>(nullptr)), true;
    case DT_VT_I8 | DT_VT_BYREF:
        return visitor(static_cast<std::int64_t*>(nullptr)), true;
    case DT_VT_I2 | DT_VT_BYREF:
        return visitor(static_cast<std::int16_t*>(nullptr)), true;
    case DT_VT_R8 | DT_VT_BYREF:
        return visitor(static_cast<double*>(nullptr)), true;
    case DT_VT_BOOL | DT_VT_BYREF:
        return visitor(static_cast<bool*>(nullptr)), true;
    case DT_VT_CY | DT_VT_BYREF:
        return visitor(static_cast<Currency*>(nullptr)), true;
    case DT_VT_DATE | DT_VT_BYREF:
        return visitor(static_cast<Date*>(nullptr)), true;
    default:
        return false;
    }
}

} // namespace automation
