/*
 * Checks the conversions from typed UTF-16 text to integers: two whole-number forms of 32 and 64
 * bits, and two fixed-point forms that scale to hundredths and thousandths. The tables of text and
 * expected value run through ExpectConversions, which hands each row to ExpectConversion; that
 * checks both the returned flag and the output. Texts that all four conversions refuse stand in
 * two shared lists and run through the parameterized suite EveryConversion, so the tables of a
 * single conversion hold only what is particular to it.
 */
#include "driver/input_conversion.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// One typed text and what it converts to; no value means the conversion fails.
template <typename Value> struct Case {
    std::u16string_view text;
    std::optional<Value> expected;
};

using Case32 = Case<std::int32_t>;
using Case64 = Case<std::int64_t>;

// The text as it reads in a failure message: ASCII as is, anything else as
// \uXXXX, and brackets so that leading and trailing blanks show.
std::string Printable(std::u16string_view text) {
    std::string out = "text [";
    for (const char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // A code unit has at most four hexadecimal digits, so the escape takes six characters
            // and the closing NUL, which fit into eight.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out + "]";
}

// Runs one case with an output that already holds a value no case expects,
// so that a failure must leave it untouched and a success must overwrite it.
template <typename Value>
void ExpectConversion(bool (*convert)(std::u16string_view, Value&), std::u16string_view text,
                      std::optional<Value> expected) {
    // 0x5A5A5A5 is 94741925, which fits into 32 bits, so the same mark serves both value types. A
    // new row must not expect this number, or a conversion that wrote nothing would pass as a
    // success.
    constexpr Value kEarlier = 0x5A5A5A5;
    // The rows of a table fail at the same source line; the trace tells which text it was.
    SCOPED_TRACE(Printable(text));
    Value output = kEarlier;
    const bool converted = convert(text, output);
    if (expected) {
        EXPECT_TRUE(converted);
        EXPECT_EQ(output, *expected);
    } else {
        EXPECT_FALSE(converted);
        EXPECT_EQ(output, kEarlier) << "a failed conversion changed the output";
    }
}

// Taking the array by reference lets the compiler deduce its length, so a table can grow without a
// count to keep in step.
template <typename Value, std::size_t count>
void ExpectConversions(bool (*convert)(std::u16string_view, Value&), const Case<Value> (&cases)[count]) {
    for (const auto& [text, expected] : cases)
        ExpectConversion(convert, text, expected);
}

// Converts to an empty optional of either value type, so the 32-bit and the 64-bit tables share
// it.
constexpr auto kFails = std::nullopt;

// Texts that are no number in any of the forms: every conversion refuses
// them and leaves its output alone.
constexpr std::u16string_view kNoNumberAtAll[] = {
    u"",
    u" ",
    u"   ",
    u"+",
    u"-",
    u"+-1",
    u"-+1",
    u"--1",
    u"++1",
    u"+-5",
    u"1-",
    u"1e3",
    u"12a",
    u"A",
    u"abc",
    u"$",
    u"0x",
    // Digits of other scripts, and a code unit
    // whose low byte is an ASCII digit.
    u"\uFF11",
    u"\u0661",
    u"\u0131",
    u"1\u0130",
};

// Only blanks in front are skipped, and only spaces: any other blank, or a
// space inside or after the number, makes every conversion refuse the text.
constexpr std::u16string_view kBlanksNotInFront[] = {
    u"42 ",  u" 42 ",     u"4 2",      u"- 42", u"\t42", u"\t5",
    u"\n42", u"\u00A042", u"\u300042", u"123 ", u"100 ", u"1 .5",
};

// A conversion as the rows shared by all of them run it.
struct Conversion {
    const char* name;
    void (*expectRefused)(std::u16string_view text);
};

// The conversion is a template argument, not a parameter. Each instance is therefore a plain
// function of a text, and conversions with different output types fit the one pointer type in
// Conversion.
template <typename Value, bool (*convert)(std::u16string_view, Value&)>
void ExpectRefused(std::u16string_view text) {
    ExpectConversion<Value>(convert, text, kFails);
}

class EveryConversion : public testing::TestWithParam<Conversion> {};

TEST_P(EveryConversion, RefusesWhatIsNoNumberAtAll) {
    for (const auto text : kNoNumberAtAll)
        GetParam().expectRefused(text);
}

TEST_P(EveryConversion, RefusesBlanksAnywhereButInFront) {
    for (const auto text : kBlanksNotInFront)
        GetParam().expectRefused(text);
}

// A further conversion joins both shared lists with one more row here. Its name becomes part of
// the test's name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    InputConversion, EveryConversion,
    testing::Values(Conversion{"ParseInteger", ExpectRefused<std::int32_t, driver::ParseInteger>},
                    Conversion{"ParseInt64", ExpectRefused<std::int64_t, driver::ParseInt64>},
                    Conversion{"ParseAmount", ExpectRefused<std::int32_t, driver::ParseAmount>},
                    Conversion{"ParseQuantity", ExpectRefused<std::int32_t, driver::ParseQuantity>}),
    [](const testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

TEST(ParseInteger, ReadsDecimalNumbers) {
    // Leading zeros do not count against the range: the last row has twenty digits and still gives
    // the largest value.
    const Case32 cases[] = {
        {u"0", 0},
        {u"7", 7},
        {u"007", 7},
        {u"+5", 5},
        {u"-13", -13},
        {u"-0", 0},
        {u"2147483647", kInt32Max},
        {u"-2147483648", kInt32Min},
        {u"00000000002147483647", kInt32Max},
    };
    ExpectConversions(driver::ParseInteger, cases);
}

// The blanks it refuses: kBlanksNotInFront.
TEST(ParseInteger, SkipsLeadingSpaces) {
    const Case32 cases[] = {
        {u" 42", 42},
        {u"   -42", -42},
        {u"   $A", 10},
    };
    ExpectConversions(driver::ParseInteger, cases);
}

// Besides what no conversion takes (kNoNumberAtAll).
TEST(ParseInteger, RejectsFractions) {
    const Case32 cases[] = {
        {u"1.0", kFails},
        {u"1,0", kFails},
    };
    ExpectConversions(driver::ParseInteger, cases);
}

TEST(ParseInteger, ReadsHexadecimalAsTwosComplementPattern) {
    // The digits are read as a 32-bit pattern and the sign is applied afterwards: $FFFFFFFF is -1,
    // so -$FFFFFFFF is 1. Negating $80000000 gives the same pattern again. $100000000 needs 33
    // bits and fails, while zeros in front of eight digits do no harm.
    const Case32 cases[] = {
        {u"$10", 16},
        {u"x1f", 31},
        {u"X1F", 31},
        {u"0x10", 16},
        {u"0XaB", 171},
        {u"+$10", 16},
        {u"-$10", -16},
        {u"$7FFFFFFF", kInt32Max},
        {u"$80000000", kInt32Min},
        {u"$FFFFFFFF", -1},
        {u"$0000000FFFFFFFF", -1},
        {u"-$FFFFFFFF", 1},
        {u"-$80000000", kInt32Min},
        {u"$100000000", kFails},
    };
    ExpectConversions(driver::ParseInteger, cases);
}

TEST(ParseInteger, RejectsMalformedHexadecimal) {
    // A sign is taken before the prefix but not after it, and a prefix needs at least one digit
    // behind it. 00x1 and 0$1 fail because only a single zero followed by x forms a prefix.
    const Case32 cases[] = {
        {u"$", kFails},    {u"x", kFails},   {u"X", kFails},    {u"0x", kFails},   {u"0X", kFails},
        {u"-0x", kFails},  {u"$G", kFails},  {u"0x 1", kFails}, {u"$-1", kFails},  {u"0x+1", kFails},
        {u"00x1", kFails}, {u"0$1", kFails}, {u"$$1", kFails},  {u"0xx1", kFails},
    };
    ExpectConversions(driver::ParseInteger, cases);
}

TEST(ParseInteger, RejectsDecimalsOutsideTheRange) {
    // Wrapped to 32 bits, 4294967295 would come out as -1 and 4294967296 as 0; the rows require a
    // failure instead.
    const Case32 cases[] = {
        {u"2147483648", kFails},
        {u"-2147483649", kFails},
        {u"4294967295", kFails},
        {u"4294967296", kFails},
        {u"99999999999999999999999", kFails},
    };
    ExpectConversions(driver::ParseInteger, cases);
}

TEST(ParseInt64, ReadsTheSameFormWithTheWiderRange) {
    // The pattern rule now works on 64 bits: $FFFFFFFF leaves the sign bit clear and is
    // 4294967295, not -1 as in the 32-bit form.
    const Case64 cases[] = {
        {u"123456789012", 123456789012},
        {u"   123", 123},
        {u"0", 0},
        {u"-5", -5},
        {u"$1F", 31},
        {u"2147483648", 2147483648},
        {u"$FFFFFFFF", 4294967295},
        {u"9223372036854775807", kInt64Max},
        {u"-9223372036854775808", kInt64Min},
        {u"0009223372036854775807", kInt64Max},
        {u"$7FFFFFFFFFFFFFFF", kInt64Max},
        {u"$8000000000000000", kInt64Min},
        {u"0xFFFFFFFFFFFFFFFF", -1},
        {u"-$1", -1},
    };
    ExpectConversions(driver::ParseInt64, cases);
}

// What the narrow form rejects besides: kNoNumberAtAll, kBlanksNotInFront.
TEST(ParseInt64, RejectsFractionsAndWhatIsOutsideItsRange) {
    // The last two rows are both 2 to the power of 64, once in decimal and once as seventeen
    // hexadecimal digits; wrapped, they would read as 0.
    const Case64 cases[] = {
        {u"12.5", kFails},
        {u"9223372036854775808", kFails},
        {u"-9223372036854775809", kFails},
        {u"18446744073709551616", kFails},
        {u"$10000000000000000", kFails},
    };
    ExpectConversions(driver::ParseInt64, cases);
}

TEST(ParseAmount, ScalesToHundredths) {
    // Either side of the separator may be empty and then counts as zero, even both at once: "."
    // gives 0.
    const Case32 cases[] = {
        {u"100.00", 10000}, {u"100", 10000}, {u"0.01", 1},   {u"1.5", 150},  {u"1,5", 150}, {u"1,50", 150},
        {u".5", 50},        {u"5.", 500},    {u".", 0},      {u",", 0},      {u"+2", 200},  {u"-0", 0},
        {u"-1.5", -150},    {u"-.5", -50},   {u" 1.5", 150}, {u"   7", 700},
    };
    ExpectConversions(driver::ParseAmount, cases);
}

TEST(ParseAmount, CutsExtraFractionCharactersWithoutRounding) {
    // Two characters after the separator are kept. 1.23.4 keeps "23" and gives 123, while 1.2.3
    // keeps "2." and fails. The emoji is two UTF-16 code units: behind 1.55 both are dropped,
    // behind 1.5 the first one falls into the kept pair.
    const Case32 cases[] = {
        {u"1.999", 199},
        {u"12.3456", 1234},
        {u"0.009", 0},
        // Whatever stands past the second fraction
        // character is dropped unread.
        {u"1.23.4", 123},
        {u"1,23,4", 123},
        {u"1.55 ", 155},
        {u"1.55\U0001F600", 155},
        // Within the kept characters it still counts.
        {u"1.2.3", kFails},
        {u"1,2,3", kFails},
        {u"1.5\U0001F600", kFails},
    };
    ExpectConversions(driver::ParseAmount, cases);
}

TEST(ParseAmount, PrefersTheFullStopAsSeparator) {
    // If there is a full stop, the text is split there and a comma is just a character that is no
    // digit. 1,5.5 has the whole part "1,5" and fails; 1.25,5 keeps "25" and cuts the comma off.
    const Case32 cases[] = {
        {u"1,5.5", kFails},
        {u"1.5,5", kFails},
        {u"1.25,5", 125},
        {u",.5", kFails},
    };
    ExpectConversions(driver::ParseAmount, cases);
}

// Besides kNoNumberAtAll and kBlanksNotInFront.
TEST(ParseAmount, RejectsBlanksOrLettersInTheFraction) {
    // The blank in "1.5 " is the second kept character and fails, whereas in "1.55 " it is the
    // third and goes unread.
    const Case32 cases[] = {
        {u"1.5 ", kFails},
        {u"1. 5", kFails},
        {u"1. ", kFails},
        {u"1.x", kFails},
    };
    ExpectConversions(driver::ParseAmount, cases);
}

TEST(ParseAmount, KeepsTheResultInThe32BitRange) {
    // The range applies to the scaled value: 21474837 would become 2147483700, which is more than
    // 2147483647.
    const Case32 cases[] = {
        {u"21474836.47", kInt32Max}, {u"21474836.48", kFails},  {u"-21474836.48", kInt32Min},
        {u"-21474836.49", kFails},   {u"21474836", 2147483600}, {u"21474837", kFails},
        {u"-21474836", -2147483600}, {u"-21474837", kFails},    {u"2147483647", kFails},
    };
    ExpectConversions(driver::ParseAmount, cases);
}

TEST(ParseAmount, AppliesSignAndHexadecimalPrefixToTheJoinedDigits) {
    // With a separator, the fraction is filled up to two digits and joined to the whole part
    // before the prefix applies: $1.5 becomes $150, and $FFFFFFFF. becomes $FFFFFFFF00, too wide.
    // Without one, the number is read first and then multiplied by 100: $10 is 16 and gives 1600,
    // $FFFFFFFF is -1 and gives -100.
    const Case32 cases[] = {
        {u"$10", 1600},      {u"0x10", 1600},         {u"$FFFFFFFF", -100},
        {u"$1.5", 0x150},    {u"-$1.5", -0x150},      {u"0x.5", 0x50},
        {u"$FFFFFF.FF", -1}, {u"$FFFFFFFF.", kFails}, {u"$80000000", kFails},
    };
    ExpectConversions(driver::ParseAmount, cases);
}

TEST(ParseQuantity, ScalesToThousandths) {
    // The rules are those of ParseAmount with three kept characters: $1.5 is filled up to $1500.
    const Case32 cases[] = {
        {u"1", 1000},      {u"1.5", 1500},      {u"0,25", 250},    {u"0.001", 1},
        {u"1.", 1000},     {u".25", 250},       {u".", 0},         {u"-1,5", -1500},
        {u"2.1239", 2123}, {u"2.999999", 2999}, {u"$1.5", 0x1500},
    };
    ExpectConversions(driver::ParseQuantity, cases);
}

// Besides kNoNumberAtAll and kBlanksNotInFront.
TEST(ParseQuantity, RejectsWhatDoesNotConvert) {
    // The blank in "1.25 " is the third character of the fraction, which this conversion still
    // reads.
    const Case32 cases[] = {
        {u"1.5 ", kFails},
        {u"1.25 ", kFails},
        {u"1,2.5", kFails},
        {u"1.2.3", kFails},
    };
    ExpectConversions(driver::ParseQuantity, cases);
}

TEST(ParseQuantity, KeepsTheResultInThe32BitRange) {
    // 2147484 would become 2147484000, past the largest 32-bit value, though the typed number
    // itself is small.
    const Case32 cases[] = {
        {u"2147483.647", kInt32Max}, {u"2147483.648", kFails}, {u"-2147483.648", kInt32Min},
        {u"2147483", 2147483000},    {u"2147484", kFails},     {u"-2147483", -2147483000},
        {u"-2147484", kFails},
    };
    ExpectConversions(driver::ParseQuantity, cases);
}

} // namespace
