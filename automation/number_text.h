#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace automation::detail {

// A number read from text and rounded to a whole number, as a sign and a
// magnitude; tooLarge when the magnitude does not fit 64 bits unsigned.
struct WholeNumber {
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool tooLarge = false;
};

// Reads numeric text the way the platform's text-to-number coercion does:
// blanks around it, an optional sign, decimal digits with an optional '.'
// fraction and an optional exponent ("1e3", "2.5E-1"). The value, times ten
// to the power `decimals` (4 for a currency amount in ten-thousandths), is
// rounded half to even. Returns nothing when the text is not a number.
std::optional<WholeNumber> parseWholeNumber(std::u16string_view text, int decimals = 0);

// The same text read as a double (nearest); nothing when it is not a number,
// and tooLarge set when its magnitude is beyond a double's.
struct RealNumber {
    double value = 0;
    bool tooLarge = false;
};
std::optional<RealNumber> parseRealNumber(std::u16string_view text);

// Rounds half to even, the platform's rule for every float-to-integer coercion.
double roundHalfEven(double value);

// Decimal text of a double with up to 15 significant digits ("4.5", "1E+20").
std::u16string formatDouble(double value);

} // namespace automation::detail
