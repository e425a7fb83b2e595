#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace emulator {

// Money in kopecks, quantities in thousandths, rates in hundredths of a
// percent: the units the driver interface carries.
using Kopecks = std::int64_t;

// The largest amount a receipt, a line or a drawer may hold (999 999 999.99).
inline constexpr Kopecks maxAmount = 99'999'999'999;

// quantity (thousandths) × price (kopecks), rounded to the kopeck half up.
// Empty when the result exceeds maxAmount. Both inputs must be non-negative.
std::optional<Kopecks> lineAmount(std::int64_t quantityThousandths, std::int64_t priceKopecks);

// base × rate / 100 %, rate in hundredths of a percent, rounded half up.
Kopecks percentOf(Kopecks base, std::int64_t rateHundredths);

// "1234.50", "-0.05".
std::string formatMoney(Kopecks amount);

// "1.000", "0.250".
std::string formatQuantity(std::int64_t thousandths);

} // namespace emulator
