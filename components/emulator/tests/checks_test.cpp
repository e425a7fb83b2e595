#include "checks.h"

#include <gtest/gtest.h>

#include <ostream>

namespace emulator {
namespace {

TEST(ControlCharacters, EveryControlAndLineSeparatorIsFoundAndNothingElse) {
    struct Case {
        const char* text;
        bool control;
    };
    const Case cases[] = {
        {"ХЛЕБ\n", true},
        {"A\x7f", true},
        {"\x01", true},
        {"A\xC2\x80", true}, // U+0080, the first of C1
        {"A\xC2\x85"
         "B",
         true}, // U+0085 NEL
        {"\xC2\x9B"
         "2J",
         true},              // U+009B CSI
        {"A\xC2\x9F", true}, // U+009F, the last of C1
        {"A\xE2\x80\xA8"
         "B",
         true}, // U+2028 LINE SEPARATOR
        {"A\xE2\x80\xA9"
         "B",
         true}, // U+2029 PARAGRAPH SEPARATOR
        {"", false},
        {"ХЛЕБ 100% = 5 €", false},
        {"\xC2\xA0"
         "A",
         false},                  // U+00A0, no-break space
        {"\xC2\xA9", false},      // U+00A9, ©
        {"A\xE2\x80\xA7", false}, // U+2027, the character before U+2028
        {"A\xE2\x80\xAA", false}, // U+202A, the character after U+2029
        {"\xE2\x80\x94", false},  // U+2014, em dash
        {"\xD0\x85", false},      // U+0405: 85 as a continuation byte is no NEL
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasControlCharacters(c.text), c.control) << c.text;
    }
}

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

// ctest lists each case by this instead of its bytes.
void PrintTo(const EanCase& value, std::ostream* out) {
    *out << '"' << value.code << "\" expecting " << static_cast<int>(value.expected);
}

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
