#include "session/scenario/text_difference.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace {

struct DifferenceCase {
    const char* name;
    std::string_view expected;
    std::string_view actual;
    std::string_view told; // empty: nothing to tell
};

void PrintTo(const DifferenceCase& c, std::ostream* out) {
    *out << c.name;
}

class LookAlikeDifference : public testing::TestWithParam<DifferenceCase> {};

TEST_P(LookAlikeDifference, NamesTheFirstDifferingCharacterByCodePoint) {
    const auto& c = GetParam();
    EXPECT_EQ(runner::lookAlikeDifference(c.expected, c.actual), c.told);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, LookAlikeDifference,
    testing::Values(
        DifferenceCase{"latin_o_for_cyrillic_o", "НОРМ", "НOРМ",
                       R"(at 2: expected "О" U+041E (Cyrillic), actual "O" U+004F (Latin))"},
        DifferenceCase{"cyrillic_for_latin_at_the_start", "Cash", "Сash",
                       R"(at 1: expected "C" U+0043 (Latin), actual "С" U+0421 (Cyrillic))"},
        DifferenceCase{"greek_omicron", "ОК", "ΟК",
                       R"(at 1: expected "О" U+041E (Cyrillic), actual "Ο" U+039F (Greek))"},
        DifferenceCase{"no_break_space_for_space", "ИТОГ =10.00", "ИТОГ\u00A0=10.00",
                       "at 5: expected \" \" U+0020 (other), actual \"\u00A0\" U+00A0 (other)"},
        DifferenceCase{"missing_trailing_character", "ИТОГ:", "ИТОГ",
                       R"(at 5: expected ":" U+003A (other), missing in the actual text)"},
        DifferenceCase{"extra_trailing_character", "ИТОГ", "ИТОГ.",
                       R"(at 5: unexpected "." U+002E (other) in the actual text)"},
        DifferenceCase{"missing_repeated_letter", "Касса", "Каса",
                       R"(at 4: expected "с" U+0441 (Cyrillic), missing in the actual text)"},
        DifferenceCase{"missing_everything", "Я", "",
                       R"(at 1: expected "Я" U+042F (Cyrillic), missing in the actual text)"},
        DifferenceCase{"invalid_utf8_in_the_actual_text", "Хлеб й", "Хлеб \xD0",
                       R"(at 6: expected "й" U+0439 (Cyrillic), actual byte \xD0 (not UTF-8))"},
        DifferenceCase{"invalid_utf8_in_the_expected_text", "a\xFF", "ab",
                       R"(at 2: expected byte \xFF (not UTF-8), actual "b" U+0062 (Latin))"},
        DifferenceCase{"control_character_shown_escaped", "a b", "a\tb",
                       R"(at 2: expected " " U+0020 (other), actual "\x09" U+0009 (other))"},
        DifferenceCase{"bidi_override_shown_escaped", "ab", "a\u202Eb",
                       R"(at 2: unexpected "\u202E" U+202E (other) in the actual text)"},
        DifferenceCase{"astral_code_point", "x", "\U0001F600",
                       "at 1: expected \"x\" U+0078 (Latin), actual \"\U0001F600\" U+1F600 (other)"},
        DifferenceCase{
            "several_look_alikes_of_the_same_length", "НОРМ", "HOPM",
            R"(at 1: expected "Н" U+041D (Cyrillic), actual "H" U+0048 (Latin); 4 characters differ in all)"},
        DifferenceCase{
            "three_characters_more_still_look_alike", "ab", "abxyz",
            R"(at 3: unexpected "x" U+0078 (Latin) in the actual text; 3 characters differ in all)"},
        DifferenceCase{"four_characters_more_do_not", "ab", "abwxyz", ""},
        DifferenceCase{"different_texts_of_different_lengths", "ОТЧЕТ БЕЗ ГАШЕНИЯ", "СМЕНА ЗАКРЫТА", ""},
        DifferenceCase{"equal_texts", "Хлеб", "Хлеб", ""}, DifferenceCase{"equal_empty_texts", "", "", ""}));

TEST(ScriptOf, TellsTheScriptsWhoseLettersPassForOneAnother) {
    const std::pair<char32_t, std::string_view> cases[] = {
        {U'A', "Latin"},      {U'z', "Latin"},      {0x00E9, "Latin"},    {0x00D7, "other"},
        {0x0401, "Cyrillic"}, {0x044F, "Cyrillic"}, {0x0410, "Cyrillic"}, {0x03BF, "Greek"},
        {U'0', "other"},      {U' ', "other"},      {0x00A0, "other"},    {0x1F600, "other"},
    };
    for (const auto& [code, script] : cases) {
        EXPECT_EQ(runner::scriptOf(code), script) << static_cast<unsigned>(code);
    }
}

} // namespace
