/*
 * Converts typed text to integers and to fixed-point amounts and quantities, giving no value for
 * text that does not convert. WholeNumber does the parsing and range checks for all four public
 * functions; Amount and Quantity reach it through Scaled, which first turns the decimal separator
 * into a shift by two or three digits.
 */
#include "reference_conversion.h"

#include <cstddef>
#include <string>

namespace reference {
namespace {

// GNU extension types: this file is built with clang only.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UnsignedWide;

Wide PowerOfTwo(int exponent) {
    return Wide{1} << exponent;
}

// Accepts hexadecimal letters whatever the base; the caller refuses a digit that is not below its
// base.
int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// The whole-number form for a signed integer of the given width.
std::optional<Wide> WholeNumber(std::u16string_view text, int bits) {
    // Only leading spaces are skipped; a trailing one fails later as a non-digit. The sign comes
    // before any base prefix, as in "-$1F".
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Nothing left after the sign or prefix, as in "", "-" or "0x", is no number.
    if (i == text.size()) {
        return std::nullopt;
    }

    // Saturating far above any 64-bit pattern keeps long runs of digits
    // from overflowing while still telling "too big" apart.
    const UnsignedWide saturation = UnsignedWide{1} << 100;
    UnsignedWide magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        // With the magnitude capped at 2^100, one more step reaches about 2^104 at most, well
        // inside 128 bits.
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (magnitude > saturation) {
            magnitude = saturation;
        }
    }

    const Wide lowest = -PowerOfTwo(bits - 1);
    const Wide highest = PowerOfTwo(bits - 1) - 1;
    const Wide span = PowerOfTwo(bits);
    const Wide unsigned_value = static_cast<Wide>(magnitude);

    if (base == 10) {
        // The sign is applied before the range check, so for 32 bits "-2147483648" converts and
        // "2147483648" does not.
        const Wide result = negative ? -unsigned_value : unsigned_value;
        if (result < lowest || result > highest) {
            return std::nullopt;
        }
        return result;
    }

    // Hexadecimal: any pattern of the full width, read as two's complement;
    // a minus sign negates it within the same width.
    if (unsigned_value >= span) {
        return std::nullopt;
    }
    // For 32 bits, "$FFFFFFFF" is 4294967295 - 2^32 = -1, and "-$FFFFFFFF" gives 1. "-$80000000"
    // negates to 2^31, above the highest value, and wraps back to -2^31.
    Wide result = unsigned_value > highest ? unsigned_value - span : unsigned_value;
    if (negative) {
        result = -result;
        if (result > highest) {
            result -= span;
        }
    }
    return result;
}

std::optional<std::int32_t> Scaled(std::u16string_view text, std::size_t fraction_digits, int scale) {
    // A dot takes precedence even if a comma stands earlier; that comma then stays in the joined
    // text and makes WholeNumber fail.
    std::size_t separator = text.find(u'.');
    if (separator == std::u16string_view::npos) {
        separator = text.find(u',');
    }

    if (separator == std::u16string_view::npos) {
        const auto whole = WholeNumber(text, 32);
        if (!whole) {
            return std::nullopt;
        }
        // The 128-bit product cannot overflow before the check: "21474836" as an amount gives
        // 2147483600, while "21474837" would give 2147483700 and has no value.
        const Wide product = *whole * scale;
        if (product < -PowerOfTwo(31) || product >= PowerOfTwo(31)) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(product);
    }

    std::u16string fraction(text.substr(separator + 1));
    // Padding guarantees enough digits to take. For an amount, "12.5" becomes "12" and "5000", cut
    // to "50", so "1250" is parsed; "1.239" is cut to "123" without rounding. Joining as text also
    // keeps the sign of "-0.5", which becomes "-050" and gives -50.
    fraction += u"000";
    std::u16string joined(text.substr(0, separator));
    joined += fraction.substr(0, fraction_digits);
    const auto value = WholeNumber(joined, 32);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

} // namespace

std::optional<std::int32_t> Integer(std::u16string_view text) {
    // WholeNumber has already limited the value to 32 bits, so the cast loses nothing.
    const auto value = WholeNumber(text, 32);
    return value ? std::optional<std::int32_t>(static_cast<std::int32_t>(*value)) : std::nullopt;
}

std::optional<std::int64_t> Int64(std::u16string_view text) {
    const auto value = WholeNumber(text, 64);
    return value ? std::optional<std::int64_t>(static_cast<std::int64_t>(*value)) : std::nullopt;
}

std::optional<std::int32_t> Amount(std::u16string_view text) {
    return Scaled(text, 2, 100);
}

std::optional<std::int32_t> Quantity(std::u16string_view text) {
    return Scaled(text, 3, 1000);
}

} // namespace reference
