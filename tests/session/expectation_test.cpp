/*
 * Checks how the record of a finished step is judged against what was expected of it, down to the
 * wording of the reason. A record holds the outcome, the log, the report and the messages; an
 * expectation joins a wanted end with optional checks on the error number, the refusal, the log
 * and the report. Small helpers build both for each row of a table, and an empty reason stands for
 * a met expectation. The last test goes the other way, deriving expectations from records and
 * judging the same records by them.
 */
#include "session/scenario/expectation.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

using driver::Outcome;
using runner::Expectation;
using runner::StepRecord;
using End = Expectation::End;

namespace {

TEST(ExpectationTest, ReportedErrorNumberIsTheLastReportsNumber) {
    struct Case {
        std::vector<std::u16string> log;
        std::optional<int> number;
    };
    // The last report wins: with (2) and then (7) in the log the number is 7. Brackets around a
    // letter, around nothing, or around a number beyond int such as 99999999999 give no number,
    // not an exception or a cut-off value.
    const Case cases[] = {
        {{u"Выполняем... Ждите...", u"Ошибка: (103) Смена превысила 24 часа"}, 103},
        {{u"Ошибка: (2) ", u"Номер оператора: 1", u"Ошибка: (7) нет"}, 7},
        {{u"Ошибка: (-1) "}, -1},
        {{u"Выполняем... Ждите...", u"Ок..."}, std::nullopt},
        {{u"Ошибка: (x) "}, std::nullopt},
        {{u"Ошибка: () "}, std::nullopt},
        {{u"Ошибка: (99999999999) "}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner::reportedErrorNumber(c.log), c.number) << c.log.size();
}

// The parameters put messages before the report, but StepRecord takes the report first. Both are
// vectors of the same type, so a swapped pair would compile and quietly move texts from one to the
// other.
StepRecord record(Outcome outcome, std::vector<std::u16string> log = {},
                  std::vector<std::u16string> messages = {}, std::vector<std::u16string> report = {}) {
    return {outcome, std::move(log), std::move(report), std::move(messages)};
}

Expectation expect(End end, std::optional<int> number = {}, std::optional<std::u16string> refusal = {}) {
    Expectation e;
    e.end = end;
    e.errorNumber = number;
    e.refusal = std::move(refusal);
    return e;
}

struct Case {
    const char* name;
    Expectation expected;
    StepRecord seen;
    std::string reason; // empty: met
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const Case& value, std::ostream* out) {
    *out << value.name;
}

class UnmetReasonTest : public testing::TestWithParam<Case> {};

// The whole sentence is compared, not a part of it, so a change to the wording in unmetReason has
// to be made in the table too.
TEST_P(UnmetReasonTest, TellsWhyAStepMissedItsExpectation) {
    EXPECT_EQ(runner::unmetReason(GetParam().expected, GetParam().seen), GetParam().reason);
}

const std::vector<std::u16string> okLog{u"Выполняем... Ждите...", u"Ок..."};
// The 103 in the second line is what the error rows turn on: an expected 103 or any error is met,
// an expected 3 is not.
const std::vector<std::u16string> errorLog{u"Выполняем... Ждите...",
                                           u"Ошибка: (103) Смена превысила 24 часа"};

Expectation logExactly(std::vector<std::u16string> lines) {
    Expectation e = expect(End::Unchecked);
    e.log = std::move(lines);
    return e;
}

// Each part has to occur somewhere within a line, and lines of the state report count as well as
// those of the log. When an end is given too, it is judged first, so a wrong end is reported and
// not the log.
Expectation logContains(std::vector<std::u16string> parts, End end = End::Unchecked) {
    Expectation e = expect(end);
    e.logContains = std::move(parts);
    return e;
}

// Pairs of label and value, looked up by label, so they need not follow the report's order. Both
// are compared whole once the padding is off the label: "Номер текущего" does not find "Номер
// текущего документа", and 10000001 does not equal 0010000001.
Expectation reportLines(std::vector<std::pair<std::u16string, std::u16string>> lines) {
    Expectation e = expect(End::Succeeded);
    e.report = std::move(lines);
    return e;
}

// As the window's state report writes them: labels padded with full stops.
const std::vector<std::u16string> stateReport{
    u"Режим работы ККТ................: Р",
    u"Номер текущего документа........: 3",
    u"Заводской номер.................: 0010000001",
};

// An aborted step fails even an expectation that leaves the end unchecked and whose text is in the
// log. The function at the end makes each row's name part of its test's name, so names have to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnmetReasonTest,
    testing::Values(
        Case{"OkMet", expect(End::Succeeded), record(Outcome::Succeeded, okLog), ""},
        Case{"OkButError", expect(End::Succeeded), record(Outcome::Failed, errorLog),
             "expected success, but the driver reported error 103"},
        Case{"OkButRejected", expect(End::Succeeded),
             record(Outcome::Rejected, {}, {u"Неккоректное значение цены!"}),
             "expected success, but an input check refused it with \"Неккоректное значение цены!\""},
        Case{"AnyErrorMet", expect(End::DriverError), record(Outcome::Failed, errorLog), ""},
        Case{"ErrorNumberMet", expect(End::DriverError, 103), record(Outcome::Failed, errorLog), ""},
        Case{"ErrorNumberDiffers", expect(End::DriverError, 3), record(Outcome::Failed, errorLog),
             "expected error 3, but the driver reported error 103"},
        Case{"ErrorButSucceeded", expect(End::DriverError), record(Outcome::Succeeded, okLog),
             "expected an error, but it succeeded"},
        Case{"ErrorNumberButRejected", expect(End::DriverError, 3),
             record(Outcome::Rejected, {}, {u"Неккоректное значение цены!"}),
             "expected error 3, but an input check refused it with \"Неккоректное значение цены!\""},
        Case{"RefusalMet", expect(End::Rejected, {}, u"Неккоректное значение цены!"),
             record(Outcome::Rejected, {u"Неккоректное значение цены!"}, {u"Неккоректное значение цены!"}),
             ""},
        Case{"RefusalOfAnotherCheck", expect(End::Rejected, {}, u"Неккоректное значение цены!"),
             record(Outcome::Rejected, {}, {u"Неккоректное значение количества!"}),
             "expected the refusal \"Неккоректное значение цены!\", but an input check refused it with "
             "\"Неккоректное значение количества!\""},
        Case{"RefusalButSent", expect(End::Rejected, {}, u"x"), record(Outcome::Succeeded, okLog),
             "expected the refusal \"x\", but it succeeded"},
        Case{"AbortedMeetsNothing", expect(End::DriverError),
             record(Outcome::Aborted, {u"Внутрення ошибка драйвера!"}, {u"Внутрення ошибка драйвера!"}),
             "the automation failed (\"Внутрення ошибка драйвера!\"); the driver is in an unknown state, so "
             "the "
             "run ends here"},
        Case{"AbortedMeetsNoLogCheck", logContains({u"Внутрення"}),
             record(Outcome::Aborted, {u"Внутрення ошибка драйвера!"}, {u"Внутрення ошибка драйвера!"}),
             "the automation failed (\"Внутрення ошибка драйвера!\"); the driver is in an unknown state, so "
             "the "
             "run ends here"},
        Case{"LogExactMet", logExactly(okLog), record(Outcome::Succeeded, okLog), ""},
        Case{"LogExactChecksAnyEnd", logExactly(errorLog), record(Outcome::Failed, errorLog), ""},
        Case{"LogLineDiffers", logExactly({u"Выполняем... Ждите...", u"Ок"}),
             record(Outcome::Succeeded, okLog), "log line 2: expected \"Ок\", got \"Ок...\""},
        Case{"LogShorter", logExactly({u"Выполняем... Ждите..."}), record(Outcome::Succeeded, okLog),
             "log line 2: expected the log to end, but it goes on with \"Ок...\""},
        Case{"LogLonger", logExactly({u"Выполняем... Ждите...", u"Ок...", u"Итог"}),
             record(Outcome::Succeeded, okLog), "log line 3: expected \"Итог\", but the log ended"},
        Case{"LogContainsMet", logContains({u"Ждите", u"Ок"}), record(Outcome::Succeeded, okLog), ""},
        Case{"LogContainsSeesTheStateReport", logContains({u"Заводской номер"}),
             record(Outcome::Succeeded, okLog, {}, {u"Заводской номер: 10000001"}), ""},
        Case{"LogContainsMissing", logContains({u"Ок", u"Итог"}), record(Outcome::Succeeded, okLog),
             "expected the log to contain \"Итог\", but no line does"},
        Case{"ReportLinesMet",
             reportLines({{u"Номер текущего документа", u"3"}, {u"Режим работы ККТ", u"Р"}}),
             record(Outcome::Succeeded, okLog, {}, stateReport), ""},
        Case{"ReportValueDiffers", reportLines({{u"Номер текущего документа", u"4"}}),
             record(Outcome::Succeeded, okLog, {}, stateReport),
             "state report line \"Номер текущего документа\": expected \"4\", got \"3\""},
        Case{"ReportValueIsWhole", reportLines({{u"Заводской номер", u"10000001"}}),
             record(Outcome::Succeeded, okLog, {}, stateReport),
             "state report line \"Заводской номер\": expected \"10000001\", got \"0010000001\""},
        Case{"ReportLabelMissing", reportLines({{u"Номер смены", u"1"}}),
             record(Outcome::Succeeded, okLog, {}, stateReport),
             "expected the state report line \"Номер смены\", but the report has no such line"},
        Case{"ReportLabelIsWhole", reportLines({{u"Номер текущего", u"3"}}),
             record(Outcome::Succeeded, okLog, {}, stateReport),
             "expected the state report line \"Номер текущего\", but the report has no such line"},
        Case{
            "ReportWithoutReport", reportLines({{u"Режим работы ККТ", u"Р"}}),
            record(Outcome::Succeeded, okLog),
            "expected the state report line \"Режим работы ККТ\", but the report has no such line (no report "
            "was shown)"},
        Case{"EndCheckedBeforeLog", logContains({u"Ок"}, End::DriverError), record(Outcome::Succeeded, okLog),
             "expected an error, but it succeeded"}),
    [](const auto& info) { return std::string(info.param.name); });

// The third record reports an error whose number cannot be read, so the expectation drawn from it
// has to be met without a number.
TEST(ExpectationTest, RecordedExpectationIsMetByTheStepItCameFrom) {
    const StepRecord steps[] = {
        record(Outcome::Succeeded, okLog),
        record(Outcome::Failed, errorLog),
        record(Outcome::Failed, {u"Выполняем... Ждите...", u"Ошибка: (x) "}),
        record(Outcome::Rejected, {}, {u"Неккоректное значение цены!"}),
    };
    for (const auto& step : steps)
        EXPECT_EQ(runner::unmetReason(runner::expectationOf(step), step), "");
    // The loop alone would also pass if the number or the refusal were dropped, so these two pin
    // them down: 103 comes from the log, the refusal from the messages, as that step's log is
    // empty.
    EXPECT_EQ(runner::expectationOf(steps[1]), expect(End::DriverError, 103));
    EXPECT_EQ(runner::expectationOf(steps[3]), expect(End::Rejected, {}, u"Неккоректное значение цены!"));
}

} // namespace
