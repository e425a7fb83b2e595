#pragma once

#include "driver/amount_limit.h"

#include <cstdint>
#include <string_view>

namespace driver {

// Conversions of the operator's typed numbers. Each returns true and writes
// the output on success; on failure it returns false and leaves the output
// as it was. None of them throws or shows anything.

// Whole number, 32-bit signed: optional leading spaces, at most one sign,
// decimal digits or hexadecimal ("$", "x", "X", "0x", "0X" prefix; up to
// FFFFFFFF taken as two's complement), nothing after the number.
bool ParseInteger(std::u16string_view text, std::int32_t& value);

// The same form with the 64-bit signed range.
bool ParseInt64(std::u16string_view text, std::int64_t& value);

// Money amount or rate in hundredths ("1.5" is 150; "." or "," separates;
// extra fraction digits are cut, not rounded), up to the largest payable sum.
bool ParseAmount(std::u16string_view text, PayableHundredths& hundredths);

// Quantity in thousandths ("0,25" is 250).
bool ParseQuantity(std::u16string_view text, std::int32_t& thousandths);

} // namespace driver
