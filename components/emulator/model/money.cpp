/*
 * Does the integer arithmetic for amounts and turns scaled integers into decimal text. Sums and
 * line products go through overflow-checking builtins before they are compared with a limit, while
 * line amounts and percentages share one rounding division.
 */
#include "money.h"

#include <cstdio>
#include <cstdlib>

namespace emulator {
namespace {

// Both operands are non-negative here, so integer division rounds half up
// once half the divisor is added.
std::int64_t divideHalfUp(std::int64_t numerator, std::int64_t divisor) {
    return (numerator + divisor / 2) / divisor;
}

std::string formatScaled(std::int64_t value, std::int64_t scale, int digits) {
    const std::int64_t magnitude = value < 0 ? -value : value;
    char buffer[48];
    // The sign is printed apart because integer division drops it below one unit: -5 at scale 100
    // has a whole part of 0, yet comes out as "-0.05".
    std::snprintf(buffer, sizeof buffer, "%s%lld.%0*lld", value < 0 ? "-" : "",
                  static_cast<long long>(magnitude / scale), digits,
                  static_cast<long long>(magnitude % scale));
    return buffer;
}

} // namespace

std::optional<Kopecks> addWithin(Kopecks a, Kopecks b, Kopecks limit) {
    Kopecks sum = 0;
    if (__builtin_add_overflow(a, b, &sum) || sum < 0 || sum > limit) {
        return std::nullopt;
    }
    return sum;
}

std::optional<Kopecks> lineAmount(std::int64_t quantityThousandths, std::int64_t priceKopecks) {
    std::int64_t product = 0;
    if (quantityThousandths < 0 || priceKopecks < 0 ||
        __builtin_mul_overflow(quantityThousandths, priceKopecks, &product) || product > maxAmount * 1000) {
        return std::nullopt;
    }
    // Quantity 333 at price 5 gives 1665; adding 500 and dividing by 1000 gives 2 kopecks.
    const Kopecks amount = divideHalfUp(product, 1000);
    if (amount > maxAmount) {
        return std::nullopt;
    }
    return amount;
}

// The multiplication is unchecked, so both operands must be non-negative and their product must
// fit 64 bits. Base 1050 at rate 333 gives 349650, which rounds to 35.
Kopecks percentOf(Kopecks base, std::int64_t rateHundredths) {
    return divideHalfUp(base * rateHundredths, 10000);
}

std::string formatMoney(Kopecks amount) {
    return formatScaled(amount, 100, 2);
}

std::string formatQuantity(std::int64_t thousandths) {
    return formatScaled(thousandths, 1000, 3);
}

} // namespace emulator
