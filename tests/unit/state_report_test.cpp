/*
 * Pins the exact text of the state report the operator reads, and the narrowing of the driver's
 * integers to the widths such values have. A parameterised test checks whole lines built from a
 * label and a value. The tests after it check how single bytes become those values, including
 * codes that have no name, and the last one checks which bits survive narrowing.
 */
#include "driver/narrowing.h"
#include "driver/state_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace report = driver::state_report;
namespace labels = driver::state_report::labels;

namespace {

struct LineCase {
    const char* name;
    std::u16string_view label;
    std::u16string value;
    std::u16string_view expected; // the whole line as the operator reads it
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name
// and not as a dump of the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class ReportLineTest : public testing::TestWithParam<LineCase> {};

// A label is filled up to 32 characters, then come the colon and the space, so the value starts at
// index 34, which is column 35.
TEST_P(ReportLineTest, PadsTheLabelWithFullStopsAndPutsTheValueInColumn35) {
    const auto& c = GetParam();
    const auto text = report::line(c.label, c.value);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(text.substr(report::labelWidth, 2), u": ");
    // With an empty value the line is exactly 34 long and substr gives an empty string; a shorter
    // line would make it throw.
    EXPECT_EQ(text.substr(34), c.value);
}

// The labels run from 3 characters, followed by 29 full stops, to 30, followed by two. The empty
// values show that the colon and its trailing space stay even when nothing follows.
INSTANTIATE_TEST_SUITE_P(
    EveryLabel, ReportLineTest,
    testing::Values(
        LineCase{"mode_empty", labels::mode, u"", u"Режим работы ККТ................: "},
        LineCase{"mode_letter", labels::mode, u"Р", u"Режим работы ККТ................: Р"},
        LineCase{"fiscal_memory_error", labels::fiscalMemoryError, u"0",
                 u"Код ошибки ФП...................: 0"},
        LineCase{"journal_error", labels::journalError, u"12", u"Код ошибки ЭКЛЗ/ФН..............: 12"},
        LineCase{"battery", labels::battery, u"АБР", u"Состояние батарейки.............: АБР"},
        LineCase{"current_document", labels::currentDocument, u"4464",
                 u"Номер текущего документа........: 4464"},
        LineCase{"document_state", labels::documentState, u"НЕ ЗАВЕРШЕН",
                 u"Состояние текущего документа....: НЕ ЗАВЕРШЕН"},
        LineCase{"date", labels::date, u"05/03/24", u"Текущая дата....................: 05/03/24"},
        LineCase{"time", labels::time, u"09:05", u"Текущее время...................: 09:05"},
        LineCase{"serial_number", labels::serialNumber, u"4294967295",
                 u"Заводской номер.................: 4294967295"},
        LineCase{"last_closed_shift", labels::lastClosedShift, u"7", u"Номер последней закрытой смены..: 7"},
        LineCase{"empty_inn", labels::inn, u"", u"ИНН.............................: "}));

TEST(StateReportValues, ModeLettersForOneToThreeNothingForZeroTheNumberOtherwise) {
    const std::pair<std::uint8_t, std::u16string_view> cases[] = {
        {0, u""}, {1, u"Р"}, {2, u"П"}, {3, u"Г"}, {4, u"4"}, {7, u"7"}, {255, u"255"}};
    for (const auto& [mode, expected] : cases) {
        EXPECT_EQ(report::modeValue(mode), expected) << int(mode);
        // Zero counts as named although its text is empty, so an empty value is not a sign of an
        // unknown mode. From 4 on the number itself is shown.
        EXPECT_EQ(report::modeHasName(mode), mode <= 3) << int(mode);
    }
}

TEST(StateReportValues, BatteryNormalIsSpelledWithALatinO) {
    const auto normal = report::batteryValue(0);
    ASSERT_EQ(normal.size(), 4u);
    EXPECT_EQ(normal[0], u'Н');
    // Given by its code because the Latin O cannot be told from the Cyrillic letter on the screen.
    // Retyping the word in one alphabet would change the text that is compared.
    EXPECT_EQ(normal[1], char16_t{0x4F});
    EXPECT_EQ(normal[2], u'Р');
    EXPECT_EQ(normal[3], u'М');
    EXPECT_NE(normal, u"НОРМ"); // not the all-Cyrillic word
}

TEST(StateReportValues, BatteryAlarmAndOtherStates) {
    const std::pair<std::uint8_t, std::u16string_view> cases[] = {{1, u"АБР"}, {2, u"2"}, {200, u"200"}};
    for (const auto& [state, expected] : cases) {
        EXPECT_EQ(report::batteryValue(state), expected) << int(state);
        // States 0 and 1 have a word; from 2 on the plain number stands in for it.
        EXPECT_EQ(report::batteryHasName(state), state <= 1) << int(state);
    }
    EXPECT_TRUE(report::batteryHasName(0));
}

TEST(StateReportValues, OnlyDocumentStateZeroIsFinished) {
    EXPECT_EQ(report::documentStateValue(0), u"ЗАВЕРШЕН");
    for (std::uint8_t state : {1, 5, 255})
        EXPECT_EQ(report::documentStateValue(state), u"НЕ ЗАВЕРШЕН") << int(state);
}

TEST(StateReportValues, DateAndTimePartsGetALeadingZeroAndNoCentury) {
    // Values below ten are padded, but longer ones are not cut: 124 stays 124 and does not become
    // 24.
    const std::pair<std::uint8_t, std::u16string_view> cases[] = {
        {0, u"00"},  {5, u"05"},    {9, u"09"},    {10, u"10"},  {31, u"31"},
        {99, u"99"}, {100, u"100"}, {124, u"124"}, {255, u"255"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(report::twoDigits(value), expected) << int(value);
}

TEST(StateReportValues, TheFailureBoxNamesTheStep) {
    EXPECT_EQ(report::failureBoxText(28), u"Внутрення ошибка драйвера! Номер отладочной строки 28");
    EXPECT_EQ(report::failureBoxText(0), u"Внутрення ошибка драйвера! Номер отладочной строки 0");
}

TEST(Narrowing, KeepsTheLowBitsOfTheDriversIntegers) {
    // 300 is 256 + 44, so 44 remains; 70000 is 65536 + 4464, so 4464 remains. -1 has all its bits
    // set and becomes the largest value of each width.
    EXPECT_EQ(driver::lowByte(300), 44);
    EXPECT_EQ(driver::lowByte(-1), 255);
    EXPECT_EQ(driver::lowByte(256), 0);
    EXPECT_EQ(driver::low16(70000), 4464);
    EXPECT_EQ(driver::low16(-1), 65535);
    EXPECT_EQ(driver::low32(-1), 4294967295u);
    // Bit 32, the leading 1, is dropped, and the lower eight hex digits stay as they are.
    EXPECT_EQ(driver::low32(std::int64_t{0x1'2345'6789}), 0x2345'6789u);
}

} // namespace
