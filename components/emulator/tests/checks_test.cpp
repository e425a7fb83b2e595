#include "checks.h"

#include <gtest/gtest.h>

namespace emulator {
namespace {

TEST(Phone, AcceptsOnlyTheInternationalForm) {
    for (const char* good : {"+79161234567", "+12025550123", "+4930123456", "+123456789012345"}) {
        EXPECT_TRUE(isValidPhone(good)) << good;
    }
    for (const char* bad : {"", "+", "89161234567", "+7 916 123 45 67", "+7(916)1234567", "+0123456789",
                            "+1234567", "+1234567890123456", "+7916123456a", "ТЕКСТ"}) {
        EXPECT_FALSE(isValidPhone(bad)) << bad;
    }
}

TEST(Email, NeedsExactlyOneAtAndADottedDomain) {
    for (const char* good : {"user@example.ru", "a.b-c@mail.example.com", "x@y.z"}) {
        EXPECT_TRUE(isValidEmail(good)) << good;
    }
    for (const char* bad : {"", "user", "user@", "@example.ru", "a@b@example.ru", "user@example", "user@.ru",
                            "user@example.", "us er@example.ru"}) {
        EXPECT_FALSE(isValidEmail(bad)) << bad;
    }
    EXPECT_FALSE(isValidEmail(std::string(60, 'a') + "@b.ru")); // 65 characters
}

TEST(Inn, TakesTenOrTwelveDigitsAndRestoresALostLeadingZero) {
    EXPECT_EQ(innDigits(1234567894), "1234567894");
    EXPECT_EQ(innDigits(500100732259), "500100732259");
    EXPECT_EQ(innDigits(123456789), "0123456789");     // nine digits: a ten-digit INN from region 01
    EXPECT_EQ(innDigits(12345678901), "012345678901"); // eleven digits
    EXPECT_EQ(innDigits(0), std::nullopt);
    EXPECT_EQ(innDigits(-1234567894), std::nullopt);
    EXPECT_EQ(innDigits(12345678), std::nullopt);
    EXPECT_EQ(innDigits(1234567890123), std::nullopt);
}

TEST(Inn, ChecksBothKindsOfCheckDigits) {
    EXPECT_TRUE(hasValidInnCheckDigits("1234567894"));
    EXPECT_FALSE(hasValidInnCheckDigits("1234567895"));
    EXPECT_TRUE(hasValidInnCheckDigits("500100732259"));
    EXPECT_FALSE(hasValidInnCheckDigits("500100732250")); // second check digit wrong
    EXPECT_FALSE(hasValidInnCheckDigits("500100732159")); // first check digit wrong
    EXPECT_FALSE(hasValidInnCheckDigits("123456789012")); // the bench's sample is no valid INN
    EXPECT_FALSE(hasValidInnCheckDigits("12345678901"));
    EXPECT_FALSE(hasValidInnCheckDigits("12345678a4"));
}

struct EanCase {
    const char* code;
    EanCheck expected;
};

class Ean : public ::testing::TestWithParam<EanCase> {};

TEST_P(Ean, ChecksLengthDigitsAndCheckDigit) {
    EXPECT_EQ(checkEan(GetParam().code), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ean,
    ::testing::Values(EanCase{"4006381333931", EanCheck::Ok}, EanCase{"4600051000057", EanCheck::Ok},
                      EanCase{"96385074", EanCheck::Ok}, EanCase{"4006381333932", EanCheck::BadCheckDigit},
                      EanCase{"96385075", EanCheck::BadCheckDigit},
                      EanCase{"400638133393", EanCheck::BadLength},
                      EanCase{"40063813339311", EanCheck::BadLength}, EanCase{"", EanCheck::BadLength},
                      EanCase{"   96385", EanCheck::NotDigits}, EanCase{"-9638507", EanCheck::NotDigits},
                      EanCase{"$1234567", EanCheck::NotDigits}));

} // namespace
} // namespace emulator
