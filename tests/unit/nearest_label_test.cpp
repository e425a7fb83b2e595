/*
 * Checks the search that turns a mistyped report label into the label meant, or into nothing when
 * none is close enough, and the edit distance between two texts. A table of typed texts runs
 * through one parameterized test against the driver's label list. Separate tests cover a huge
 * text, an empty list, ties and the distances themselves.
 */
#include "driver/nearest_label.h"
#include "driver/state_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

namespace labels = driver::state_report::labels;

struct TypoCase {
    const char* name;
    std::u16string_view typed;
    std::optional<std::u16string_view> nearest;
};

// GoogleTest finds this by argument type when it prints a parameter, so a failure shows the case's
// name and not the raw bytes of the struct.
void PrintTo(const TypoCase& c, std::ostream* out) {
    *out << c.name;
}

class NearestReportLabel : public testing::TestWithParam<TypoCase> {};

TEST_P(NearestReportLabel, FindsTheLabelMeantOrNone) {
    const auto& c = GetParam();
    EXPECT_EQ(driver::nearestLabel(c.typed, driver::state_report::allLabels), c.nearest);
}

// Three Latin letters are a small slip in the long label and are forgiven, but they are the whole
// of INN, which finds nothing: the number of edits allowed has to depend on the length.
INSTANTIATE_TEST_SUITE_P(
    Typos, NearestReportLabel,
    testing::Values(TypoCase{"exact", labels::mode, labels::mode},
                    TypoCase{"latin_look_alikes", u"Режим работы KKT", labels::mode},
                    TypoCase{"missing_letter", u"Режим раоты ККТ", labels::mode},
                    TypoCase{"swapped_neighbours", u"Номер теукщего документа", labels::currentDocument},
                    TypoCase{"lower_case_start", u"заводской номер", labels::serialNumber},
                    TypoCase{"one_word_left_out", u"Номер последней смены", labels::lastClosedShift},
                    TypoCase{"mixed_up_neighbour_label", u"Текущая врямя", labels::time},
                    TypoCase{"closer_of_two_similar", u"Код ошибки ФН", labels::fiscalMemoryError},
                    TypoCase{"other_of_two_similar", u"Код ошибки ЭКЛЗ", labels::journalError},
                    TypoCase{"short_label_one_edit", u"ИН", labels::inn},
                    TypoCase{"short_label_all_latin", u"INN", std::nullopt},
                    TypoCase{"unrelated_word", u"Смена", std::nullopt},
                    TypoCase{"value_instead_of_label", u"НЕ ЗАВЕРШЕН", std::nullopt},
                    TypoCase{"empty", u"", std::nullopt},
                    TypoCase{"label_with_a_long_tail", u"ИНН................................",
                             std::nullopt}));

TEST(NearestLabel, AHugeTextIsNoLabel) {
    const std::u16string huge(1 << 20, u'И');
    EXPECT_EQ(driver::nearestLabel(huge, driver::state_report::allLabels), std::nullopt);
}

// СУММА 3 is one replacement away from both twins, so the first is returned. СУММА 2 is 0 edits
// from the second and 1 from the first, so the order decides between equals alone.
TEST(NearestLabel, NoLabelsNoNearestAndTheFirstWinsATie) {
    EXPECT_EQ(driver::nearestLabel(u"ИНН", {}), std::nullopt);
    const std::u16string_view twins[] = {u"СУММА 1", u"СУММА 2"};
    EXPECT_EQ(driver::nearestLabel(u"СУММА 3", twins), twins[0]);
    EXPECT_EQ(driver::nearestLabel(u"СУММА 2", twins), twins[1]);
}

// A swap of neighbours costs one edit, not two, so abcdef reaches badcfe in three.
TEST(EditDistance, CountsCharactersEachEditOnce) {
    const struct {
        std::u16string_view a, b;
        std::size_t distance;
    } cases[] = {
        {u"", u"", 0},
        {u"", u"ИНН", 3},
        {u"ИНН", u"", 3},
        {u"ИНН", u"ИНН", 0},
        {u"КОТ", u"КИТ", 1},                 // replaced
        {u"КОТ", u"КОТЫ", 1},                // inserted
        {u"ККТ", u"КТ", 1},                  // deleted
        {u"КОТ", u"ОКТ", 1},                 // neighbours swapped
        {u"ККТ", u"KKT", 3},                 // look-alikes are other characters
        {u"kitten", u"sitting", 3},          // the textbook case
        {u"\U0001F600a", u"\U0001F601a", 1}, // a surrogate pair is one character
        {u"abcdef", u"badcfe", 3},
    };
    // Each pair is measured both ways: an insertion one way is a deletion the other, and the
    // counts must agree.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(driver::editDistance(cases[i].a, cases[i].b), cases[i].distance) << "case " << i;
        EXPECT_EQ(driver::editDistance(cases[i].b, cases[i].a), cases[i].distance)
            << "case " << i << ", turned";
    }
}

} // namespace
