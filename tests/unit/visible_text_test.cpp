/*
 * Pins down how automation::visibleText renders text on a single line and how
 * automation::utf8SequenceAt measures one UTF-8 sequence. A table drives the first: each
 * VisibleCase becomes one parameterised run comparing the rendered text with the expected one. The
 * second is called directly, because it answers twice, with a length as its result and a code
 * point through its last argument.
 */
#include "automation/visible_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace {

struct VisibleCase {
    const char* name;
    std::string_view text;
    std::string_view shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VisibleCase. A failure then prints the case name instead of raw bytes.
void PrintTo(const VisibleCase& c, std::ostream* out) {
    *out << c.name;
}

class VisibleTextTable : public testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleTextTable, ShowsTheTextOnOneSafeLine) {
    const auto& c = GetParam();
    EXPECT_EQ(automation::visibleText(c.text), c.shown);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleTextTable,
    testing::Values(
        VisibleCase{"cyrillic_and_symbols_pass", "Хлеб «Бородинский» №5 — 12,50 ₽ ё",
                    "Хлеб «Бородинский» №5 — 12,50 ₽ ё"},
        VisibleCase{"other_scripts_pass", "Ωμέγα 中文 😀", "Ωμέγα 中文 😀"}, VisibleCase{"empty", "", ""},
        VisibleCase{"line_feed_and_tab", "a\nb\tc", "a\\x0Ab\\x09c"},
        VisibleCase{"escape_sequence", "\x1b[2J", "\\x1B[2J"}, VisibleCase{"nul", "a\0b"sv, "a\\x00b"},
        VisibleCase{"delete", "\x7f", "\\x7F"}, VisibleCase{"c1_next_line", "\xc2\x85", "\\u0085"},
        VisibleCase{"c1_last", "\xc2\x9f", "\\u009F"},
        VisibleCase{"first_after_c1_passes", "\xc2\xa0", "\xc2\xa0"}, // a no-break space is visible text
        VisibleCase{"line_separator", "a\u2028b", "a\\u2028b"},
        VisibleCase{"paragraph_separator", "a\u2029b", "a\\u2029b"},
        VisibleCase{"right_to_left_override", "abc\u202Etxt.exe", "abc\\u202Etxt.exe"},
        VisibleCase{"left_to_right_embedding", "\u202A", "\\u202A"},
        VisibleCase{"pop_directional_formatting", "\u202C", "\\u202C"},
        VisibleCase{"isolates", "\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
        VisibleCase{"marks", "\u200E\u200F\u061C", "\\u200E\\u200F\\u061C"},
        VisibleCase{"neighbours_of_the_bidi_blocks_pass", "\u2029\u202F\u2065\u206A\u200D",
                    "\\u2029\u202F\u2065\u206A\u200D"},
        VisibleCase{"stray_continuation_byte", "\x80", "\\x80"},
        VisibleCase{"cut_sequence_at_the_end", "ок\xd0", "ок\\xD0"},
        VisibleCase{"cut_sequence_before_text", "\xe2\x80x", "\\xE2\\x80x"},
        VisibleCase{"overlong_slash", "\xc0\xaf", "\\xC0\\xAF"},
        VisibleCase{"overlong_three_bytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
        VisibleCase{"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        VisibleCase{"past_the_last_code_point", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        VisibleCase{"invalid_lead_bytes", "\xfe\xff", "\\xFE\\xFF"}));

TEST(Utf8Sequence, AnswersTheLengthAndTheCodePoint) {
    const struct {
        std::string_view text;
        std::size_t length;
        // For D0 9E the payload bits are 0x10 and 0x1E, and 0x10 * 64 + 0x1E is 0x41E.
        char32_t code;
    } cases[] = {
        {"A", 1, U'A'},
        {"\xd0\x9e", 2, U'\u041E'},
        {"\xe2\x80\xae", 3, U'\u202E'},
        {"\xf0\x9f\x98\x80", 4, U'\U0001F600'},
        {"\xef\xbf\xbf", 3, U'\uFFFF'},
    };
    for (const auto& c : cases) {
        // Reset for each case, so a value left by the previous one cannot satisfy the check.
        char32_t code = 0;
        EXPECT_EQ(automation::utf8SequenceAt(c.text, 0, code), c.length) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
    char32_t code = 0;
    // Length 0 means no sequence starts here: first a lead byte without its continuation, then a
    // continuation byte at offset 1.
    EXPECT_EQ(automation::utf8SequenceAt("\xd0", 0, code), 0u);
    EXPECT_EQ(automation::utf8SequenceAt("x\x9e", 1, code), 0u);
}

} // namespace
