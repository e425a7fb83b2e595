#include "driver/input_conversion.h"

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

namespace driver {
namespace {

// A whole-number text taken apart: the digits' value without the sign, and
// how it was written.
template <std::unsigned_integral Magnitude> struct WholeNumber {
    Magnitude magnitude = 0;
    bool negative = false;
    bool hexadecimal = false;
};

bool IsDecimalDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(char16_t c) {
    return IsDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Length of the hexadecimal prefix at the start of the text, 0 when none.
std::size_t HexPrefixLength(std::u16string_view text) {
    if (text.starts_with(u"0x") || text.starts_with(u"0X")) {
        return 2;
    }
    if (text.starts_with(u'$') || text.starts_with(u'x') || text.starts_with(u'X')) {
        return 1;
    }
    return 0;
}

// Value of a non-empty run of digits already checked to belong to the base;
// nothing when it does not fit the magnitude type.
template <std::unsigned_integral Magnitude>
std::optional<Magnitude> DigitsValue(std::u16string_view digits, int base) {
    // Leading zeros are allowed in any number; dropping them bounds the
    // length, so that the narrow copy below has a fixed size.
    const std::size_t first_significant = digits.find_first_not_of(u'0');
    if (first_significant == std::u16string_view::npos) {
        return Magnitude{0};
    }
    digits.remove_prefix(first_significant);

    // Enough for the widest magnitude in base 10 (20 digits) or 16.
    std::array<char, 24> narrow{};
    if (digits.size() > narrow.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < digits.size(); ++i) {
        narrow[i] = static_cast<char>(digits[i]); // ASCII digits only, checked by the caller
    }
    const char* const end = narrow.data() + digits.size();
    Magnitude value = 0;
    const auto [stop, error] = std::from_chars(narrow.data(), end, value, base);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Reads the whole-number form shared by every conversion: leading spaces,
// at most one sign, decimal digits or a hexadecimal prefix with hexadecimal
// digits, and nothing after the last digit.
template <std::unsigned_integral Magnitude>
std::optional<WholeNumber<Magnitude>> ReadWholeNumber(std::u16string_view text) {
    const std::size_t first_non_space = text.find_first_not_of(u' ');
    if (first_non_space == std::u16string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(first_non_space);

    WholeNumber<Magnitude> number;
    if (text.starts_with(u'+') || text.starts_with(u'-')) {
        number.negative = text.front() == u'-';
        text.remove_prefix(1);
    }

    const std::size_t prefix = HexPrefixLength(text);
    number.hexadecimal = prefix != 0;
    text.remove_prefix(prefix);

    const auto is_digit = number.hexadecimal ? IsHexDigit : IsDecimalDigit;
    if (text.empty()) {
        return std::nullopt;
    }
    for (const char16_t c : text) {
        if (!is_digit(c)) {
            return std::nullopt;
        }
    }

    const auto magnitude = DigitsValue<Magnitude>(text, number.hexadecimal ? 16 : 10);
    if (!magnitude) {
        return std::nullopt;
    }
    number.magnitude = *magnitude;
    return number;
}

// Decimal numbers must lie in the signed range; hexadecimal ones are bit
// patterns of the full width, negated in two's complement when a minus sign
// stands before them.
template <std::signed_integral Signed> bool ParseWhole(std::u16string_view text, Signed& value) {
    using Magnitude = std::make_unsigned_t<Signed>;
    const auto number = ReadWholeNumber<Magnitude>(text);
    if (!number) {
        return false;
    }
    if (!number->hexadecimal) {
        const Magnitude limit =
            static_cast<Magnitude>(std::numeric_limits<Signed>::max()) + (number->negative ? 1u : 0u);
        if (number->magnitude > limit) {
            return false;
        }
    }
    // Unsigned arithmetic wraps and the conversion to the signed type is
    // modular, which is exactly the two's-complement reading wanted here.
    const Magnitude bits = number->negative ? Magnitude{0} - number->magnitude : number->magnitude;
    value = static_cast<Signed>(bits);
    return true;
}

// The separator is the full stop when the text has one anywhere, else the
// comma; the position of its first occurrence, or npos.
std::size_t SeparatorPosition(std::u16string_view text) {
    const std::size_t full_stop = text.find(u'.');
    return full_stop != std::u16string_view::npos ? full_stop : text.find(u',');
}

// Converts a decimal fraction to an integer count of 1/10^fraction_digits.
// The fraction part is padded with zeros or cut (never rounded) to exactly
// fraction_digits characters and joined to the integer part, so that the
// integer part's sign and any hexadecimal prefix apply to the joined digits.
template <std::size_t fraction_digits, std::int32_t scale>
bool ParseScaled(std::u16string_view text, std::int32_t& value) {
    const std::size_t separator = SeparatorPosition(text);
    if (separator == std::u16string_view::npos) {
        std::int32_t whole = 0;
        if (!ParseWhole(text, whole)) {
            return false;
        }
        const std::int64_t scaled = std::int64_t{whole} * scale;
        if (scaled < std::numeric_limits<std::int32_t>::min() ||
            scaled > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        value = static_cast<std::int32_t>(scaled);
        return true;
    }

    const std::u16string_view integer_part = text.substr(0, separator);
    const std::u16string_view fraction_part = text.substr(separator + 1).substr(0, fraction_digits);
    try {
        std::u16string joined(integer_part);
        joined += fraction_part;
        joined.append(fraction_digits - fraction_part.size(), u'0');
        return ParseWhole(std::u16string_view(joined), value);
    } catch (const std::bad_alloc&) {
        // A text too long to copy is no number the operator could mean.
        return false;
    }
}

} // namespace

bool ParseInteger(std::u16string_view text, std::int32_t& value) {
    return ParseWhole(text, value);
}

bool ParseInt64(std::u16string_view text, std::int64_t& value) {
    return ParseWhole(text, value);
}

bool ParseAmount(std::u16string_view text, PayableHundredths& hundredths) {
    return ParseScaled<2, 100>(text, hundredths);
}

bool ParseQuantity(std::u16string_view text, std::int32_t& thousandths) {
    return ParseScaled<3, 1000>(text, thousandths);
}

} // namespace driver
