/*
 * Tells which kind a Variant holds and converts it to integers, to text or to a readable
 * description for messages. Conversions go through visitPlain, which follows a by-reference value
 * to its target, so the visitors meet plain kinds only. Both integer widths share toInteger, which
 * hands text and doubles to helpers that check the range before narrowing. A failed conversion
 * words its error with describe, which itself calls toText, so describe must pass on only kinds
 * that toText accepts. Nothing is cached: a by-reference target is read during the call and must
 * still be alive then.
 */
#include "automation/variant.h"

#include "automation/decimal.h"
#include "automation/error.h"
#include "automation/overloaded.h"
#include "number_text.h"

#include <cmath>
#include <limits>

namespace automation {

namespace {

// The value a by-reference variant points at, as a plain variant; a plain
// variant is returned as it is.
Variant dereferenced(const Variant& v) {
    const auto* reference = std::get_if<Reference>(&v.storage());
    if (reference == nullptr) {
        return v;
    }
    return std::visit(
        [](const auto& ref) {
            // A null target is an invalid argument, not a type mismatch, so callers of the
            // conversions can meet this status as well.
            if (ref.target == nullptr) {
                throw Error(status::invalidArg, "by-reference value without a target");
            }
            // Copies the target. Ref targets are integers or text, so the result is plain and one
            // step of dereferencing is enough.
            return Variant(*ref.target);
        },
        *reference);
}

[[noreturn]] void throwMismatch(const Variant& v, const char* target) {
    throw Error(status::typeMismatch, "cannot convert " + describe(v) + " to " + target);
}

[[noreturn]] void throwOverflow(const Variant& v, const char* target) {
    throw Error(status::overflow, describe(v) + " is out of the range of " + target);
}

// The magnitude and sign come separately, so the negative side can allow one more than the
// positive: for 32 bits 2147483648 passes as a negative and overflows as a positive.
template <class Int>
Int checkedFromWhole(const detail::WholeNumber& n, const Variant& v, const char* target) {
    using Limits = std::numeric_limits<Int>;
    const auto maxPositive = static_cast<std::uint64_t>(Limits::max());
    const auto maxNegative = maxPositive + 1;
    if (n.tooLarge || n.magnitude > (n.negative ? maxNegative : maxPositive)) {
        throwOverflow(v, target);
    }
    if (n.negative) {
        // Two's complement negation in unsigned arithmetic reaches the minimum too.
        return static_cast<Int>(static_cast<std::int64_t>(~n.magnitude + 1));
    }
    return static_cast<Int>(n.magnitude);
}

// Rounds before checking the range, so the rounded value decides: for 32 bits 2147483647.5 becomes
// 2147483648 and overflows, while -2147483648.5 becomes -2147483648 and fits.
template <class Int> Int checkedFromDouble(double d, const Variant& v, const char* target) {
    const double rounded = detail::roundHalfEven(d);
    // Both bounds are powers of two and exactly representable as doubles.
    const double low = static_cast<double>(std::numeric_limits<Int>::min());
    // The upper bound is max + 1 and excluded. The 64-bit maximum itself has no exact double; it
    // would round up to 2^63 and let that value through to an undefined cast.
    const double highExclusive = -low;
    // NaN compares false with both bounds, so it needs its own test.
    if (std::isnan(rounded) || rounded < low || rounded >= highExclusive) {
        throwOverflow(v, target);
    }
    return static_cast<Int>(rounded);
}

// Visits the plain value: a plain variant where it is (no copy on every
// conversion), a by-reference one as a copy of what it points at.
template <class Visitor> decltype(auto) visitPlain(const Variant& v, Visitor&& visitor) {
    if (!v.isByRef()) {
        return std::visit(visitor, v.storage());
    }
    // The copy lives only until this function returns, so a visitor must return a value, not a
    // reference into what it was given.
    const Variant pointee = dereferenced(v);
    return std::visit(visitor, pointee.storage());
}

// `original` is kept for the error messages, which then show the kind as it was passed, such as
// VT_BSTR|VT_BYREF, rather than that of the pointee. The last, generic visitor turns an error code
// into a mismatch.
template <class Int> Int toInteger(const Variant& original, const char* target) {
    return visitPlain(original,
                      Overloaded{
                          [&](std::monostate) -> Int { return 0; },
                          [&](std::int32_t x) -> Int { return static_cast<Int>(x); },
                          [&](std::uint8_t x) -> Int { return static_cast<Int>(x); },
                          [&](std::int64_t x) -> Int {
                              // Only a narrower target needs the check; for a 64-bit result each
                              // stored value fits.
                              if constexpr (sizeof(Int) < sizeof(std::int64_t)) {
                                  if (x < std::numeric_limits<Int>::min() ||
                                      x > std::numeric_limits<Int>::max()) {
                                      throwOverflow(original, target);
                                  }
                              }
                              return static_cast<Int>(x);
                          },
                          [&](bool x) -> Int { return x ? -1 : 0; },
                          [&](double x) -> Int { return checkedFromDouble<Int>(x, original, target); },
                          [&](const std::u16string& x) -> Int {
                              const auto number = detail::parseWholeNumber(x);
                              // Text that is no number is a mismatch; a number that is too big is
                              // left to checkedFromWhole, which reports an overflow.
                              if (!number) {
                                  throwMismatch(original, target);
                              }
                              return checkedFromWhole<Int>(*number, original, target);
                          },
                          [&](const auto&) -> Int { throwMismatch(original, target); },
                      });
}

std::string quoted(const std::u16string& text) {
    return "\"" + toUtf8(text) + "\"";
}

} // namespace

// A by-reference value gives the kind of its target, and isByRef tells the two apart. There is no
// generic visitor, so a kind that no overload accepts fails to compile.
VarKind Variant::kind() const {
    return visitValue(*this, Overloaded{
                                 [](std::monostate) { return VarKind::Empty; },
                                 [](std::int32_t) { return VarKind::Int32; },
                                 [](std::uint8_t) { return VarKind::Byte; },
                                 [](std::int64_t) { return VarKind::Int64; },
                                 [](const std::u16string&) { return VarKind::Text; },
                                 [](ErrorCode) { return VarKind::Error; },
                                 [](bool) { return VarKind::Bool; },
                                 [](double) { return VarKind::Double; },
                                 [](Ref<std::int32_t>) { return VarKind::Int32; },
                                 [](Ref<std::uint8_t>) { return VarKind::Byte; },
                                 [](Ref<std::int64_t>) { return VarKind::Int64; },
                                 [](Ref<std::u16string>) { return VarKind::Text; },
                             });
}

bool Variant::isByRef() const {
    return std::holds_alternative<Reference>(value_);
}

// A by-reference 32-bit integer gives 3 | 0x4000 = 0x4003.
std::uint16_t Variant::vt() const {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(kind()) | (isByRef() ? byRefFlag : 0));
}

std::int32_t toInt32(const Variant& v) {
    return toInteger<std::int32_t>(v, "VT_I4");
}

std::int64_t toInt64(const Variant& v) {
    return toInteger<std::int64_t>(v, "VT_I8");
}

// Error codes are the one plain kind without a text form; they end in the generic visitor as a
// mismatch.
std::u16string toText(const Variant& original) {
    return visitPlain(original,
                      Overloaded{
                          [](std::monostate) { return std::u16string(); },
                          [](std::int32_t x) { return decimal(x); },
                          [](std::uint8_t x) { return decimal(x); },
                          [](std::int64_t x) { return decimal(x); },
                          [](const std::u16string& x) { return x; },
                          // The English names, as the platform gives them for VARIANT_ALPHABOOL.
                          [](bool x) { return std::u16string(x ? u"True" : u"False"); },
                          [](double x) { return detail::formatDouble(x); },
                          [&](const auto&) -> std::u16string { throwMismatch(original, "VT_BSTR"); },
                      });
}

// Takes the raw number, so it also names kinds that Variant cannot hold: 9 gives "VT_9", and
// 0x4008 gives "VT_BSTR|VT_BYREF".
std::string kindName(std::uint16_t vt) {
    const auto base = static_cast<std::uint16_t>(vt & ~byRefFlag);
    std::string name;
    switch (static_cast<VarKind>(base)) {
    case VarKind::Empty:
        name = "VT_EMPTY";
        break;
    case VarKind::Int32:
        name = "VT_I4";
        break;
    case VarKind::Double:
        name = "VT_R8";
        break;
    case VarKind::Text:
        name = "VT_BSTR";
        break;
    case VarKind::Error:
        name = "VT_ERROR";
        break;
    case VarKind::Bool:
        name = "VT_BOOL";
        break;
    case VarKind::Byte:
        name = "VT_UI1";
        break;
    case VarKind::Int64:
        name = "VT_I8";
        break;
    default:
        name = "VT_" + std::to_string(base);
        break;
    }
    return (vt & byRefFlag) ? name + "|VT_BYREF" : name;
}

std::string describe(const Variant& v) {
    const std::string kind = kindName(v.vt());
    // Must come before dereferenced, which throws on a null target; a description has to work for
    // such a value too.
    if (const auto* reference = std::get_if<Reference>(&v.storage());
        reference != nullptr && std::visit([](const auto& x) { return x.target == nullptr; }, *reference)) {
        return kind + " (no target)";
    }
    const Variant value = dereferenced(v);
    // Text and error codes have their own visitors, so toText gets only numbers and booleans here.
    // Sending it an error code would throw a mismatch, whose message calls describe again without
    // end.
    const std::string shown = std::visit(Overloaded{
                                             [](std::monostate) { return std::string(); },
                                             [](const std::u16string& x) { return quoted(x); },
                                             [](ErrorCode x) { return statusHex(x.code); },
                                             [&](const auto&) { return toUtf8(toText(value)); },
                                         },
                                         value.storage());
    // Only the empty kind leaves `shown` empty and is named alone; empty text still shows its two
    // quotes.
    return shown.empty() ? kind : kind + " " + shown;
}

} // namespace automation
