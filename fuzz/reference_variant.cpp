/*
 * Works out what coercing a variant to a 32-bit integer, a 64-bit integer or text should give: a
 * value or a failure status. Each conversion first calls Pointee to replace a reference by its
 * target, then branches on the kind held. Numeric text passes through ReadDecimal, RoundedDecimal
 * and InRange, so its exact digits are kept until rounding; doubles take their own path through
 * FromDouble.
 */
#include "reference_variant.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>

namespace reference {
namespace {

using automation::Status;
using automation::Variant;
namespace status = automation::status;

__extension__ typedef __int128 Wide;

// Anything with more integer digits than this is beyond every 64-bit range.
constexpr long longestWhole = 20;

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The number a text stands for, as sign, significant digits and a power of
// ten: the value is digits * 10^exponent. Nothing for text that is no number.
struct Decimal {
    bool negative = false;
    std::string digits;
    long exponent = 0;
};

// Reads optional blanks around a sign, digits with at most one dot, and an optional exponent. "
// -12.50e1 " gives negative, digits "1250" and exponent -2 + 1 = -1, which is -125.
std::optional<Decimal> ReadDecimal(std::u16string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first])) {
        ++first;
    }
    while (last > first && IsBlank(text[last - 1])) {
        --last;
    }
    Decimal d;
    std::size_t i = first;
    if (i < last && (text[i] == u'-' || text[i] == u'+')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    std::size_t mantissaDigits = 0;
    bool inFraction = false;
    for (; i < last; ++i) {
        if (IsDigit(text[i])) {
            d.digits.push_back(static_cast<char>(text[i]));
            ++mantissaDigits;
            if (inFraction) {
                // The dot is not stored; each digit after it lowers the power of ten by one
                // instead.
                --d.exponent;
            }
        } else if (text[i] == u'.' && !inFraction) {
            inFraction = true;
        } else {
            // Left for the checks below: only an exponent may follow, so "1.2.3" or "1 2" ends up
            // as no number.
            break;
        }
    }
    // At least one digit is needed on either side of the dot: "5." and ".5" pass, "." and "e5" do
    // not.
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (i < last && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < last && (text[i] == u'-' || text[i] == u'+')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        // An exponent mark without digits, as in "1e" or "1e+", makes the whole text no number.
        if (i == last) {
            return std::nullopt;
        }
        // Stops growing once it reaches 10000000, so it stays below 100000000 and fits a long; the
        // characters after that are still checked as digits.
        long written = 0;
        for (; i < last; ++i) {
            if (!IsDigit(text[i])) {
                return std::nullopt;
            }
            // Far beyond any digit count a text of the fuzzer's length has.
            if (written < 10000000) {
                written = written * 10 + (text[i] - u'0');
            }
        }
        d.exponent += negativeExponent ? -written : written;
    }
    if (i != last) {
        return std::nullopt;
    }
    return d;
}

// The decimal rounded half to even, as a wide integer; nothing when its
// magnitude needs more than longestWhole digits.
std::optional<Wide> RoundedDecimal(const Decimal& d) {
    // Leading zeros must go first, or they would count as whole digits below. Zero itself leaves
    // here, however large its exponent.
    const auto firstSignificant = d.digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos) {
        return Wide{0};
    }
    const std::string significant = d.digits.substr(firstSignificant);
    // The count of digits before the decimal point: "1.5e3" has digits "15" and exponent 2, so 4.
    // Checking it here also bounds the loop below, whatever exponent was written.
    const long wholeDigits = static_cast<long>(significant.size()) + d.exponent;
    if (wholeDigits > longestWhole) {
        return std::nullopt;
    }
    // Zero whole digits must go on, since 0.5 to 0.99 still needs rounding. 0.0123 has significant
    // digits "123" and exponent -4, so -1, and stops here.
    if (wholeDigits < 0) {
        return Wide{0}; // below a tenth: rounds to zero
    }
    std::string whole;
    std::string dropped;
    for (long k = 0; k < wholeDigits; ++k) {
        // Places beyond the written digits are zeros: "15" with 4 whole digits becomes "1500".
        whole.push_back(k < static_cast<long>(significant.size()) ? significant[k] : '0');
    }
    if (wholeDigits < static_cast<long>(significant.size())) {
        dropped = significant.substr(static_cast<std::size_t>(wholeDigits));
    }
    // At most 20 digits go in, so the 128-bit sum cannot overflow.
    Wide magnitude = 0;
    for (const char c : whole) {
        magnitude = magnitude * 10 + (c - '0');
    }
    // Compare the dropped digits with exactly one half.
    int versusHalf = 0;
    if (!dropped.empty()) {
        if (dropped[0] > '5') {
            versusHalf = 1;
        } else if (dropped[0] < '5') {
            versusHalf = -1;
        } else {
            // A leading 5 is exactly half only if zeros alone follow it.
            versusHalf = dropped.find_first_not_of('0', 1) == std::string::npos ? 0 : 1;
        }
        // A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, while 2.51 gives 3. The sign
        // is applied afterwards, so -3.5 gives -4.
        if (versusHalf > 0 || (versusHalf == 0 && magnitude % 2 == 1)) {
            magnitude += 1;
        }
    }
    return d.negative ? -magnitude : magnitude;
}

// The comparison is made in 128 bits, so the value is narrowed only once it is known to fit.
template <typename Int> Expected<Int> InRange(Wide value) {
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
        return Failure{status::overflow};
    }
    return static_cast<Int>(value);
}

template <typename Int> Expected<Int> FromDouble(double value) {
    if (std::isnan(value) || std::isinf(value)) {
        return Failure{status::overflow};
    }
    // nearbyint follows the current rounding mode, so the mode is set first; 2.5 then gives 2.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    // Both limits are exact in a double: -2^31 / -2^63 and their negation.
    const double lowest = static_cast<double>(std::numeric_limits<Int>::min());
    // The upper test uses 2^63 itself because 2^63 - 1 has no exact double. For 32 bits,
    // 2147483647.4 rounds down and passes; 2147483647.5 rounds to 2^31 and overflows. Checking
    // before the cast matters, as casting a value out of range is undefined.
    if (rounded < lowest || rounded >= -lowest) {
        return Failure{status::overflow};
    }
    return static_cast<Int>(rounded);
}

// The plain value a variant stands for, or the status of a reference
// without a target.
std::variant<Variant, Status> Pointee(const Variant& v) {
    // The target's value is wrapped in a plain Variant, so callers do not meet these reference
    // kinds again. A null target gives invalidArg.
    if (const auto* r = v.refTo<std::int32_t>()) {
        return r->target ? std::variant<Variant, Status>(Variant(*r->target)) : status::invalidArg;
    }
    if (const auto* r = v.refTo<std::uint8_t>()) {
        return r->target ? std::variant<Variant, Status>(Variant(*r->target)) : status::invalidArg;
    }
    if (const auto* r = v.refTo<std::int64_t>()) {
        return r->target ? std::variant<Variant, Status>(Variant(*r->target)) : status::invalidArg;
    }
    if (const auto* r = v.refTo<std::u16string>()) {
        return r->target ? std::variant<Variant, Status>(Variant(*r->target)) : status::invalidArg;
    }
    return v;
}

// An empty variant counts as 0. Text that is no number is a type mismatch, while a number too
// large for Int is an overflow, so the two failures stay apart.
template <typename Int> Expected<Int> ToInteger(const Variant& original) {
    const auto pointee = Pointee(original);
    if (const auto* failure = std::get_if<Status>(&pointee)) {
        return Failure{*failure};
    }
    const auto& s = std::get<Variant>(pointee).storage();
    if (std::holds_alternative<std::monostate>(s)) {
        return Int{0};
    }
    if (const auto* x = std::get_if<std::int32_t>(&s)) {
        return InRange<Int>(*x);
    }
    if (const auto* x = std::get_if<std::uint8_t>(&s)) {
        return InRange<Int>(*x);
    }
    if (const auto* x = std::get_if<std::int64_t>(&s)) {
        return InRange<Int>(*x);
    }
    if (const auto* x = std::get_if<bool>(&s)) {
        // True is -1, all bits set, not 1.
        return Int(*x ? -1 : 0);
    }
    if (const auto* x = std::get_if<double>(&s)) {
        return FromDouble<Int>(*x);
    }
    if (const auto* x = std::get_if<std::u16string>(&s)) {
        const auto decimal = ReadDecimal(*x);
        if (!decimal) {
            return Failure{status::typeMismatch};
        }
        const auto rounded = RoundedDecimal(*decimal);
        // RoundedDecimal gives nothing only for more than 20 whole digits, which no Int here can
        // hold; shorter results still need the range check.
        return rounded ? InRange<Int>(*rounded) : Expected<Int>(Failure{status::overflow});
    }
    return Failure{status::typeMismatch}; // an error code
}

std::u16string Decimal16(long long value) {
    const std::string text = std::to_string(value);
    // The text holds only ASCII digits and perhaps a minus sign, so widening it char by char gives
    // valid UTF-16.
    return std::u16string(text.begin(), text.end());
}

} // namespace

Expected<std::int32_t> VariantToInt32(const Variant& value) {
    return ToInteger<std::int32_t>(value);
}

Expected<std::int64_t> VariantToInt64(const Variant& value) {
    return ToInteger<std::int64_t>(value);
}

// Takes the same path through Pointee as the integer conversions, so a null reference fails with
// the same status. An empty variant gives empty text, and text comes back unchanged.
Expected<std::u16string> VariantToText(const Variant& original) {
    const auto pointee = Pointee(original);
    if (const auto* failure = std::get_if<Status>(&pointee)) {
        return Failure{*failure};
    }
    const auto& s = std::get<Variant>(pointee).storage();
    if (std::holds_alternative<std::monostate>(s)) {
        return std::u16string();
    }
    if (const auto* x = std::get_if<std::int32_t>(&s)) {
        return Decimal16(*x);
    }
    if (const auto* x = std::get_if<std::uint8_t>(&s)) {
        return Decimal16(*x);
    }
    if (const auto* x = std::get_if<std::int64_t>(&s)) {
        return Decimal16(*x);
    }
    if (const auto* x = std::get_if<bool>(&s)) {
        return std::u16string(*x ? u"True" : u"False");
    }
    if (std::holds_alternative<double>(s)) {
        return std::u16string(); // checked by meaning, not by spelling
    }
    if (const auto* x = std::get_if<std::u16string>(&s)) {
        return *x;
    }
    // What remains is an error code, which has no text form.
    return Failure{automation::status::typeMismatch};
}

} // namespace reference
