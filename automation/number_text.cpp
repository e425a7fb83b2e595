#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace automation::detail {

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Beyond this many decimal digits every non-zero value is out of any range we
// convert to; capping keeps the exponent arithmetic small.
constexpr long exponentCap = 100000;

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::optional<RealNumber> parseRealNumber(std::u16string_view text) {
    // The grammar is the whole-number reader's; it decides what is a number.
    if (!parseWholeNumber(text)) {
        return std::nullopt;
    }
    text = trimmed(text);
    std::string ascii(text.begin(), text.end());
    if (!ascii.empty() && ascii.front() == '+') {
        ascii.erase(0, 1);
    }
    RealNumber out;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), out.value);
    if (error == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large does not fit.
        const auto whole = parseWholeNumber(text);
        out.tooLarge = whole && (whole->tooLarge || whole->magnitude != 0);
        out.value = 0;
        return out;
    }
    if (error != std::errc() || end != ascii.data() + ascii.size()) {
        return std::nullopt;
    }
    return out;
}

std::optional<WholeNumber> parseWholeNumber(std::u16string_view text, int decimals) {
    text = trimmed(text);
    std::size_t i = 0;
    WholeNumber result;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        result.negative = text[i] == u'-';
        ++i;
    }
    std::string digits; // integer and fraction digits, point removed
    long pointPos = 0;  // digits before the decimal point
    bool sawDigit = false;
    for (; i < text.size() && isDigit(text[i]); ++i, ++pointPos, sawDigit = true) {
        digits += static_cast<char>(text[i]);
    }
    if (i < text.size() && text[i] == u'.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i, sawDigit = true) {
            digits += static_cast<char>(text[i]);
        }
    }
    if (!sawDigit) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        if (i >= text.size() || !isDigit(text[i])) {
            return std::nullopt;
        }
        long exponent = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            exponent = std::min(exponent * 10 + (text[i] - u'0'), exponentCap);
        }
        pointPos += negativeExponent ? -exponent : exponent;
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    pointPos += decimals;

    const auto firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos) {
        return result;
    }
    digits.erase(0, firstSignificant);
    pointPos -= static_cast<long>(firstSignificant);
    if (pointPos > 20) {
        result.tooLarge = true;
        return result;
    }

    const auto digitAt = [&](long k) {
        return k >= 0 && k < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(k)] - '0' : 0;
    };
    std::uint64_t magnitude = 0;
    for (long k = 0; k < pointPos; ++k) {
        const auto digit = static_cast<std::uint64_t>(digitAt(k));
        if (magnitude > (UINT64_MAX - digit) / 10) {
            result.tooLarge = true;
            return result;
        }
        magnitude = magnitude * 10 + digit;
    }
    const int firstFraction = digitAt(pointPos);
    bool restNonZero = false;
    for (long k = std::max(pointPos + 1, 0L); k < static_cast<long>(digits.size()); ++k) {
        restNonZero = restNonZero || digitAt(k) != 0;
    }
    const bool roundUp = firstFraction > 5 || (firstFraction == 5 && (restNonZero || magnitude % 2 == 1));
    if (roundUp) {
        if (magnitude == UINT64_MAX) {
            result.tooLarge = true;
            return result;
        }
        ++magnitude;
    }
    result.magnitude = magnitude;
    return result;
}

// floor keeps the fraction non-negative for negative values too: -2.5 has below -3, which is odd,
// and gives -2. NaN and infinities come back unchanged, since their fraction is NaN and both
// comparisons fail.
double roundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) {
        return below + 1.0;
    }
    return below;
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
std::u16string formatDouble(double value) {
    char text[40];
    const int length = std::snprintf(text, sizeof text, "%.15G", value);
    return std::u16string(text, text + std::max(length, 0));
}

} // namespace automation::detail
