#pragma once

#include "status.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace automation {

// Kind numbers as the platform's VARTYPE.
enum class VarKind : std::uint16_t {
    Empty = 0,
    Int32 = 3,
    Double = 5,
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

// A by-reference argument: points at the caller's variable, which a
// component may change during the call.
template <typename T> struct Ref {
    T* target = nullptr;
    bool operator==(const Ref&) const = default;
};

// The kinds of variable a by-reference value can point at.
template <typename T>
concept RefTarget = std::same_as<T, std::int32_t> || std::same_as<T, std::uint8_t> ||
    std::same_as<T, std::int64_t> || std::same_as<T, std::u16string>;

// Any by-reference value.
using Reference = std::variant<Ref<std::int32_t>, Ref<std::uint8_t>, Ref<std::int64_t>, Ref<std::u16string>>;

// A VARIANT-like value. Text is UTF-16 as on the platform.
class Variant {
public:
    // The by-reference kinds share one alternative: up to eleven alternatives
    // the standard library copies, moves, destroys and visits a std::variant
    // with a switch, beyond that through a table of function pointers, and
    // every member access does several of these.
    using Storage = std::variant<std::monostate, std::int32_t, std::uint8_t, std::int64_t, std::u16string,
                                 ErrorCode, bool, double, Reference>;

    Variant() = default;
    Variant(std::int32_t v) : value_(v) {}
    Variant(std::uint8_t v) : value_(v) {}
    Variant(std::int64_t v) : value_(v) {}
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

    // The by-reference value pointing at a T, or null.
    template <RefTarget T> const Ref<T>* refTo() const {
        return std::get_if<Ref<T>>(std::get_if<Reference>(&value_));
    }

private:
    Storage value_;
};

// Calls visitor with the value as one flat list of kinds: the plain ones as
// they are stored, a by-reference one as its Ref<T>.
template <class Visitor> decltype(auto) visitValue(const Variant& v, Visitor&& visitor) {
    return std::visit(
        [&](const auto& x) -> decltype(auto) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, Reference>) {
                return std::visit(visitor, x);
            } else {
                return visitor(x);
            }
        },
        v.storage());
}

// Conversions with the platform's coercion rules. A by-reference value
// converts as the value it points at. Each throws automation::Error with
// status::typeMismatch or status::overflow when the value does not convert.
//  - numeric text converts ("42" is 42, " 42 " too; "4.5" rounds half to even);
//    other text is a type mismatch;
//  - booleans are 0 and -1; doubles round half to even;
//  - a value outside the target range is an overflow;
//  - empty is 0 or the empty text; an error code does not convert.
// toText writes numbers in decimal, doubles with up to 15 significant digits
// ("4.5", "1E+20"), and booleans as "True" / "False" (the platform's English
// alphabetic form).
std::int32_t toInt32(const Variant& v);
std::int64_t toInt64(const Variant& v);
std::u16string toText(const Variant& v);

// Readable form for messages and traces, e.g. "VT_I4 1000" or "VT_BSTR|VT_BYREF \"x\"".
std::string kindName(std::uint16_t vt);
std::string describe(const Variant& v);

// UTF-8 <-> UTF-16 helpers used at the edges of the layer.
std::u16string fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view text);

} // namespace automation
