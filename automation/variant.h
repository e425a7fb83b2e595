#pragma once

#include "status.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace automation {

// Kind numbers as the platform's VARTYPE.
enum class VarKind : std::uint16_t {
    Empty = 0,
    Null = 1,
    Int16 = 2,
    Int32 = 3,
    Double = 5,
    Currency = 6,
    Date = 7,
    Text = 8,
    Error = 10,
    Bool = 11,
    Byte = 17,
    Int64 = 20,
};

inline constexpr std::uint16_t byRefFlag = 0x4000;

// A status code carried as a value: the omitted-argument marker is
// ErrorCode{status::paramNotFound}.
struct ErrorCode {
    Status code = status::paramNotFound;
    bool operator==(const ErrorCode&) const = default;
};

// A currency amount as the platform keeps it: a 64-bit whole number of
// ten-thousandths (12.3456 is 123456).
struct Currency {
    std::int64_t units = 0;
    static constexpr std::int64_t scale = 10000;
    bool operator==(const Currency&) const = default;
};

// A date as the platform keeps it: days since 1899-12-30 00:00, the time of
// day as the fraction (which counts away from zero for dates before it).
struct Date {
    double days = 0;
    bool operator==(const Date&) const = default;
};

// The platform's "no value" (VT_NULL), apart from empty (VT_EMPTY).
struct Null {
    bool operator==(const Null&) const = default;
};

// A by-reference argument: points at the caller's variable, which a
// component may change during the call.
template <typename T> struct Ref {
    T* target = nullptr;
    bool operator==(const Ref&) const = default;
};

// The kinds of variable a by-reference value can point at.
template <typename T>
concept RefTarget =
    std::same_as<T, std::int32_t> || std::same_as<T, std::uint8_t> || std::same_as<T, std::int64_t> ||
    std::same_as<T, std::u16string> || std::same_as<T, bool> || std::same_as<T, double> ||
    std::same_as<T, std::int16_t> || std::same_as<T, Currency> || std::same_as<T, Date>;

// Any by-reference value.
using Reference = std::variant<Ref<std::int32_t>, Ref<std::uint8_t>, Ref<std::int64_t>, Ref<std::u16string>,
                               Ref<bool>, Ref<double>, Ref<std::int16_t>, Ref<Currency>, Ref<Date>>;

// The plain kinds a driver's members rarely take, kept together so that the
// common ones stay few (see Variant::Storage).
using UncommonValue = std::variant<std::int16_t, Currency, Date, Null>;

// A VARIANT-like value. Text is UTF-16 as on the platform.
class Variant {
public:
    // The by-reference kinds share one alternative, and so do the uncommon
    // plain kinds: up to eleven alternatives the standard library copies,
    // moves, destroys and visits a std::variant with a switch, beyond that
    // through a table of function pointers, and every member access does
    // several of these.
    using Storage = std::variant<std::monostate, std::int32_t, std::uint8_t, std::int64_t, std::u16string,
                                 ErrorCode, bool, double, Reference, UncommonValue>;

    Variant() = default;
    Variant(std::int32_t v) : value_(v) {}
    Variant(std::uint8_t v) : value_(v) {}
    Variant(std::int64_t v) : value_(v) {}
    Variant(std::int16_t v) : value_(UncommonValue(v)) {}
    Variant(Currency v) : value_(UncommonValue(v)) {}
    Variant(Date v) : value_(UncommonValue(v)) {}
    Variant(Null v) : value_(UncommonValue(v)) {}
    Variant(double v) : value_(v) {}
    Variant(std::u16string v) : value_(std::move(v)) {}
    Variant(const char16_t* v) : value_(std::u16string(v)) {}
    Variant(ErrorCode v) : value_(v) {}
    // Only a real bool: a pointer or a number would otherwise become one.
    template <std::same_as<bool> B> Variant(B v) : value_(v) {}

    // Any other pointer is refused: a narrow string literal or the address of
    // a variable would silently become a boolean. By-reference values are made
    // with byRef, so that the call site says so.
    template <typename T> Variant(T*) = delete;
    Variant(std::nullptr_t) = delete;

    // A by-reference value pointing at the caller's variable, which the
    // component may change during the call.
    template <RefTarget T> static Variant byRef(T* target) {
        Variant v;
        v.value_ = Reference(Ref<T>{target});
        return v;
    }

    // The omitted-argument marker sent with every method call.
    static Variant omitted() { return Variant(ErrorCode{status::paramNotFound}); }

    VarKind kind() const;
    bool isByRef() const;
    // Kind number with the by-reference flag, as the platform's vt field.
    std::uint16_t vt() const;

    const Storage& storage() const { return value_; }
    Storage& storage() { return value_; }

    bool operator==(const Variant&) const = default;

    // The plain value if it is a T (an uncommon kind included), or null.
    template <typename T> const T* valueIf() const { return plainIf<T>(value_); }
    template <typename T> T* valueIf() { return plainIf<T>(value_); }

    // The by-reference value pointing at a T, or null.
    template <RefTarget T> const Ref<T>* refTo() const {
        return std::get_if<Ref<T>>(std::get_if<Reference>(&value_));
    }

private:
    template <typename T, class S> static auto plainIf(S& storage) {
        if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, Currency> ||
                      std::is_same_v<T, Date> || std::is_same_v<T, Null>) {
            return std::get_if<T>(std::get_if<UncommonValue>(&storage));
        } else {
            return std::get_if<T>(&storage);
        }
    }

    Storage value_;
};

// Calls visitor with the value as one flat list of kinds: the plain ones as
// they are stored (an uncommon one as itself), a by-reference one as its
// Ref<T>.
template <class Visitor> decltype(auto) visitValue(const Variant& v, Visitor&& visitor) {
    return std::visit(
        [&](const auto& x) -> decltype(auto) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Reference> || std::is_same_v<T, UncommonValue>) {
                return std::visit(visitor, x);
            } else {
                return visitor(x);
            }
        },
        v.storage());
}

// The plain value of a by-reference one (what it points at); a plain value
// as it is. Throws automation::Error(status::invalidArg) for a reference
// without a target.
Variant dereferenced(const Variant& v);

// A by-reference value pointing at the value `plain` holds, which must stay
// where it is for as long as the reference is used. Throws
// automation::Error(status::typeMismatch) for a kind that has no
// by-reference form here (empty, null, an error code) or a value that is
// already a reference.
Variant referenceTo(Variant& plain);

// Conversions with the platform's coercion rules. A by-reference value
// converts as the value it points at. Each throws automation::Error with
// status::typeMismatch or status::overflow when the value does not convert.
//  - numeric text converts ("42" is 42, " 42 " too; "4.5" rounds half to even);
//    other text is a type mismatch;
//  - booleans are 0 and -1, and any number other than 0 is true; the texts
//    "True" and "False" (any letter case) are booleans too;
//  - doubles and dates round half to even to whole numbers; a currency amount
//    rounds half to even to whole numbers and to its four decimals;
//  - a value outside the target range is an overflow;
//  - empty is 0, false or the empty text; null and an error code do not
//    convert.
// toText writes numbers in decimal, doubles with up to 15 significant digits
// ("4.5", "1E+20"), currency with up to four decimals ("12.3456", "12.5"),
// booleans as "True" / "False" (the platform's English alphabetic form) and
// dates as "2027-01-04T10:30:00", the bench's own form (the platform's
// depends on the locale). A date reads from that form, from "2027-01-04" and
// with a blank instead of the "T"; dates lie from the year 100 to 9999.
std::int16_t toInt16(const Variant& v);
std::uint8_t toByte(const Variant& v);
std::int32_t toInt32(const Variant& v);
std::int64_t toInt64(const Variant& v);
double toDouble(const Variant& v);
bool toBool(const Variant& v);
Currency toCurrency(const Variant& v);
Date toDate(const Variant& v);
std::u16string toText(const Variant& v);

// The value converted to a plain kind by the rules above (VariantChangeType):
// empty and null only from themselves; an error code only from itself.
Variant changeKind(const Variant& v, VarKind to);

// The texts of currency amounts and dates, as toText writes them and
// toCurrency / toDate read them; nothing for a text that is not one.
std::u16string currencyText(Currency amount);
std::optional<Currency> currencyFromText(std::u16string_view text);
std::u16string dateText(Date date);
std::optional<Date> dateFromText(std::u16string_view text);

// Readable form for messages and traces, e.g. "VT_I4 1000" or "VT_BSTR|VT_BYREF \"x\"".
// Kinds the bench does not hold are named too ("VT_DISPATCH",
// "VT_ARRAY|VT_I4"); a number no one defined reads "VT_99".
std::string kindName(std::uint16_t vt);
// Why an answer of kind `vt` is refused: "the answer is VT_DISPATCH (an
// object), a kind the bench does not convert".
std::string unconvertedKindText(std::uint16_t vt);
std::string describe(const Variant& v);

// UTF-8 <-> UTF-16 helpers used at the edges of the layer.
std::u16string fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view text);

} // namespace automation
