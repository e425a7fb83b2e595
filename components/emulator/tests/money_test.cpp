/*
 * Checks the money arithmetic of the emulator, which works in whole numbers: money in kopecks,
 * quantities in thousandths and rates in hundredths of a percent. Products are rounded half up to
 * a kopeck, and an amount above maxAmount comes back as no value. The parameterized cases cover
 * line amounts; the plain tests cover the limit, percentages and printed forms.
 */
#include "money.h"

#include <gtest/gtest.h>

#include <ostream>

namespace emulator {
namespace {

struct AmountCase {
    std::int64_t quantity;
    std::int64_t price;
    Kopecks expected;
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const AmountCase& value, std::ostream* out) {
    *out << value.quantity << " thousandths at " << value.price << " kopecks";
}

class LineAmount : public ::testing::TestWithParam<AmountCase> {};

TEST_P(LineAmount, MultipliesAndRoundsHalfUpToTheKopeck) {
    const auto& c = GetParam();
    EXPECT_EQ(lineAmount(c.quantity, c.price), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineAmount,
                         ::testing::Values(AmountCase{1000, 10000, 10000}, // 1 × 100.00
                                           AmountCase{1500, 999, 1499},    // 14.985 → 14.99
                                           AmountCase{1, 500, 1},          // 0.5 kopeck → 1
                                           AmountCase{1, 499, 0},          // 0.499 kopeck → 0
                                           AmountCase{333, 100, 33},       // 0.333 × 1.00
                                           AmountCase{2500, 0, 0}, AmountCase{2147483647, 1, 2147484}));

TEST(LineAmountLimit, RefusesAnAmountAboveTheDeviceMaximum) {
    EXPECT_FALSE(lineAmount(2147483647, 2147483647).has_value());
    // A quantity of 1000 is one whole unit, so the amount equals the price: the maximum itself is
    // still accepted and one kopeck more is not.
    EXPECT_TRUE(lineAmount(1000, maxAmount).has_value());
    EXPECT_FALSE(lineAmount(1000, maxAmount + 1).has_value());
}

TEST(PercentOf, RoundsHalfUp) {
    EXPECT_EQ(percentOf(10000, 500), 500); // 5 % of 100.00
    // 999 × 1000 / 10000 = 99.9, which rounds to 100.
    EXPECT_EQ(percentOf(999, 1000), 100);  // 10 % of 9.99 = 0.999
    EXPECT_EQ(percentOf(10, 500), 1);      // 0.5 kopeck
    EXPECT_EQ(percentOf(9, 500), 0);       // 0.45 kopeck
    EXPECT_EQ(percentOf(12345, 10000), 12345);
}

TEST(Format, WritesMoneyAndQuantityWithFixedFractionDigits) {
    EXPECT_EQ(formatMoney(0), "0.00");
    EXPECT_EQ(formatMoney(5), "0.05");
    // The sign is written once, in front, and the fraction keeps its leading zero.
    EXPECT_EQ(formatMoney(-505), "-5.05");
    EXPECT_EQ(formatMoney(123456), "1234.56");
    EXPECT_EQ(formatQuantity(1000), "1.000");
    EXPECT_EQ(formatQuantity(250), "0.250");
}

} // namespace
} // namespace emulator
