#pragma once

#include "driver/amount_limit.h"

#include <cstdint>
#include <optional>
#include <string>

namespace emulator {

// Money in kopecks, quantities in thousandths, rates in hundredths of a
// percent: the units the driver interface carries.
using Kopecks = std::int64_t;

// The largest amount a line, a receipt or a drawer may hold (999 999 999.99).
inline constexpr Kopecks maxAmount = 99'999'999'999;
// The largest receipt total a payment can settle: the payment's sum is a
// 32-bit number of kopecks (21 474 836.47), so a line or a discount that
// would take a receipt past it is refused.
inline constexpr Kopecks maxPayable = driver::maxPayableHundredths;
// The largest shift or grand total a register keeps; any total plus any
// amount still fits the 64-bit arithmetic.
inline constexpr Kopecks maxTotal = 999'999'999'999'999'999;

// a + b when the sum lies within 0..limit; empty otherwise, whatever the
// operands (the sum itself never overflows).
std::optional<Kopecks> addWithin(Kopecks a, Kopecks b, Kopecks limit);

// quantity (thousandths) × price (kopecks), rounded to the kopeck half up.
// Empty when an input is negative or the result exceeds maxAmount.
std::optional<Kopecks> lineAmount(std::int64_t quantityThousandths, std::int64_t priceKopecks);

// base × rate / 100 %, rate in hundredths of a percent, rounded half up.
Kopecks percentOf(Kopecks base, std::int64_t rateHundredths);

// "1234.50", "-0.05".
std::string formatMoney(Kopecks amount);

// "1.000", "0.250".
std::string formatQuantity(std::int64_t thousandths);

} // namespace emulator
