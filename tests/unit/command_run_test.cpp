/*
 * Pins down how a command run proceeds from its checks to the final unlock, using commands built
 * in the tests and a scripted automation component. The order that emerges is: checks before the
 * lock, lock and cleared log, further checks, connection settings, parameters, the working line,
 * the method, the report on its result, the unlock. The tests stop a run at different points and
 * look at what the host recorded and which members were called. The last group covers exclusivity,
 * where a run started inside another is refused and the window is free again however the first one
 * ended. The component is shared and reset by each new host, so results are scripted after the
 * host is built.
 */
#include "captured_errors.h"
#include "recording_host.h"
#include "scripted_client.h"

#include "automation/object_factory.h"
#include "driver/command_run.h"
#include "driver/messages.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using automation::Variant;
using driver::BoxKind;
using driver::Command;
using driver::ErrorReport;
using driver::InputCheck;
using driver::Outcome;

namespace {

// A driver object of its own over the scripted component, made before the
// host that uses it.
struct ScriptedDriver {
    ScriptedDriver() {
        scripted::control().reset();
        factory = automation::makeDefaultObjectFactory();
        object = std::make_unique<driver::DriverObject>(factory->create("DrvTest.Scripted"));
    }
    // Declared before the object so that it is destroyed after it.
    std::unique_ptr<automation::ObjectFactory> factory;
    std::unique_ptr<driver::DriverObject> object;
};

// The window stand-in over the scripted component, with connection settings
// and a report left in the log from before.
class RecordingHost : private ScriptedDriver, public testing_support::RecordingHost {
public:
    // ScriptedDriver is the first base and so is built first; only then does `*object` refer to a
    // driver. With the bases swapped, a null pointer would be dereferenced here.
    RecordingHost() : testing_support::RecordingHost(*object) {
        settings = {u"COM2", 57600, 1000, 12};
        lines = {u"earlier report"};
    }
};

// A check that fails, logs its message and shows an error box. If `focused` is given, it is set
// when the check's failure action runs; the flag must outlive the run because only its address is
// kept.
InputCheck failingCheck(std::u16string message, bool* focused = nullptr) {
    return {[] { return false; }, std::move(message), BoxKind::Error, true,
            [focused] {
                if (focused)
                    *focused = true;
            }};
}

// Its message appears in no expected log or box, so a run that reports a passing check is noticed.
InputCheck passingCheck() {
    return {[] { return true; }, u"never shown", BoxKind::Error, true, {}};
}

} // namespace

TEST(CommandRun, SuccessPushesTheConnectionThenTheParametersThenCalls) {
    RecordingHost host;
    // Passed by address, so it has to stay alive until the command has finished.
    std::int32_t amount = 1234;
    Command command("Deposit", ErrorReport::Short);
    command.putParameters = [&](driver::DriverObject& d) {
        d.put("Sum", automation::Variant::byRef(&amount));
    };

    EXPECT_EQ(driver::runCommand(host, command), Outcome::Succeeded);
    EXPECT_EQ(host.lines, (std::vector<std::u16string>{u"Выполняем... Ждите...", u"Ок..."}));
    EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
    EXPECT_EQ(scripted::memberSequence(),
              (std::vector<std::string>{"NamePort", "SpeedPort", "TimeOut", "NumKKM", "Sum", "Deposit"}));
    // The settings go out by reference: the tag is the 32-bit integer with the by-reference flag,
    // while the recorded value is still 57600.
    const auto speed = scripted::callsTo("SpeedPort").at(0);
    EXPECT_EQ(speed.args.at(0).vt, 3 | 0x4000);
    EXPECT_EQ(speed.args.at(0).value, Variant(std::int32_t{57600}));
    EXPECT_EQ(scripted::callsTo("NamePort").at(0).args.at(0).vt, 8 | 0x4000);
}

TEST(CommandRun, TheComponentMayChangeTheConnectionVariables) {
    RecordingHost host;
    // Makes the component write into the variable it was given. The new value must end up in the
    // host's own settings and not in a copy made for the call.
    scripted::control().setWriteBack("NamePort", Variant(std::u16string(u"COM8")));
    scripted::control().setWriteBack("NumKKM", Variant(std::int32_t{-1}));
    driver::runCommand(host, Command("OpenCheck", ErrorReport::Full));
    EXPECT_EQ(host.settings.NamePort, u"COM8");
    // The component writes a signed -1 and the field is unsigned, so the same 32 bits read as
    // 4294967295.
    EXPECT_EQ(host.settings.NumKKM, 4294967295u);
}

// One method result, how it is to be tested and reported, and the log line that must come out.
struct ResultCase {
    std::int32_t value;
    driver::ResultTest test;
    ErrorReport report;
    std::u16string line;
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const ResultCase& value, std::ostream* out) {
    *out << value.value;
}

class CommandRunResult : public testing::TestWithParam<ResultCase> {};

TEST_P(CommandRunResult, ReportsTheOutcomeLine) {
    const auto& c = GetParam();
    RecordingHost host;
    scripted::control().setResult("Method", Variant(c.value));
    // Differs from the results in the rows that use the full report, so the line shows whether its
    // number came from the method or from GetLastErr.
    scripted::control().setResult("GetLastErr", Variant(std::int32_t{-1}));
    scripted::control().setResult("DescriptionError", Variant(std::u16string(u"нет бумаги")));
    Command command("Method", c.report);
    command.resultTest = c.test;
    driver::runCommand(host, command);
    // The working line comes first and the outcome second; the size is asserted because the next
    // line indexes the list.
    ASSERT_EQ(host.lines.size(), 2u);
    EXPECT_EQ(host.lines[1], c.line);
    EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
}

// With LowByte only the lowest eight bits count: 256 is a success, 300 fails as 300 - 256 = 44,
// and -1 fails as 255. With WholeValue the same 256 is a failure. The short report prints that
// byte with nothing after it, while the full one prints the number and text fetched from the
// component, so a result of 5 is logged as -1.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandRunResult,
    testing::Values(ResultCase{0, driver::ResultTest::LowByte, ErrorReport::Short, u"Ок..."},
                    ResultCase{256, driver::ResultTest::LowByte, ErrorReport::Short, u"Ок..."},
                    ResultCase{300, driver::ResultTest::LowByte, ErrorReport::Short, u"Ошибка: (44) "},
                    ResultCase{255, driver::ResultTest::LowByte, ErrorReport::Short, u"Ошибка: (255) "},
                    ResultCase{-1, driver::ResultTest::LowByte, ErrorReport::Short, u"Ошибка: (255) "},
                    ResultCase{5, driver::ResultTest::LowByte, ErrorReport::Full, u"Ошибка: (-1) нет бумаги"},
                    ResultCase{256, driver::ResultTest::WholeValue, ErrorReport::Full,
                               u"Ошибка: (-1) нет бумаги"},
                    ResultCase{0, driver::ResultTest::WholeValue, ErrorReport::Full, u"Ок..."}),
    [](const testing::TestParamInfo<ResultCase>& info) {
        const auto& c = info.param;
        // The index keeps names unique, as several rows share the same test and report:
        // "LowByteShort_0", "LowByteShort_1" and so on.
        return std::string(c.test == driver::ResultTest::LowByte ? "LowByte" : "Whole") +
               (c.report == ErrorReport::Short ? "Short" : "Full") + "_" + std::to_string(info.index);
    });

TEST(CommandRun, TheFullReportAsksForTheDescriptionInOrder) {
    RecordingHost host;
    scripted::control().setResult("Method", Variant(std::int32_t{1}));
    driver::runCommand(host, Command("Method", ErrorReport::Full));
    auto members = scripted::memberSequence();
    // Drops the four connection puts that open the run, leaving the method and what follows it.
    members.erase(members.begin(), members.begin() + 4);
    EXPECT_EQ(members,
              (std::vector<std::string>{"Method", "GetDescriptionError", "DescriptionError", "GetLastErr"}));
}

TEST(CommandRun, TheShortReportAsksForNothingMore) {
    RecordingHost host;
    scripted::control().setResult("Method", Variant(std::int32_t{7}));
    driver::runCommand(host, Command("Method", ErrorReport::Short));
    // If the method is the last member used, the short report was made from its result alone.
    EXPECT_EQ(scripted::memberSequence().back(), "Method");
}

TEST(CommandRun, ALineAfterTheReportFollowsAFailureOnly) {
    for (const std::int32_t value : {0, 3}) {
        RecordingHost host;
        scripted::control().setResult("Reports", Variant(value));
        Command command("Reports", ErrorReport::Short);
        command.afterFailure = [](driver::DriverObject&, driver::OperationLog& log) { log.append(u"после"); };
        driver::runCommand(host, command);
        // Compares two truth values: the extra line must be last after 3 and must not be last
        // after 0.
        EXPECT_EQ(host.lines.back() == u"после", value != 0) << value;
    }
}

TEST(CommandRun, AFailedCheckReportsItsMessageAndSendsNothing) {
    RecordingHost host;
    bool focused = false;
    bool secondAsked = false;
    Command command("Sale", ErrorReport::Short);
    // Checks run in list order and stop at the first failure. The third one records that it was
    // asked by assigning inside its condition, so the flag stays false only if the run never got
    // that far.
    command.checks = {passingCheck(),
                      failingCheck(u"Неккоректное значение цены!", &focused),
                      {[&] { return secondAsked = true; }, u"second", BoxKind::Error, true, {}}};

    EXPECT_EQ(driver::runCommand(host, command), Outcome::Rejected);
    EXPECT_EQ(host.lines, std::vector<std::u16string>{u"Неккоректное значение цены!"});
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(host.boxes[0].text, u"Неккоректное значение цены!");
    EXPECT_TRUE(focused);
    EXPECT_FALSE(secondAsked);
    // A rejected command gives the lock back, though nothing was sent.
    EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
    EXPECT_TRUE(scripted::memberSequence().empty());
}

TEST(CommandRun, AnInformationCheckWithoutLogLineLeavesTheLogEmpty) {
    RecordingHost host;
    Command command("PrintEan", ErrorReport::Full);
    // The false after the box kind turns the log line off. The log is empty all the same, because
    // the run cleared it before the check was made.
    command.checks = {{[] { return false; }, u"Длина", BoxKind::Information, false, {}}};
    driver::runCommand(host, command);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_EQ(host.boxes.at(0).kind, BoxKind::Information);
    EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
}

TEST(CommandRun, ACheckBeforeTheLockLeavesLockAndLogAlone) {
    RecordingHost host;
    bool focused = false;
    Command command("Reports", ErrorReport::Full);
    command.checksBeforeLock = {failingCheck(u"Неккоректное значение поля \"Пароль\"!", &focused)};
    EXPECT_EQ(driver::runCommand(host, command), Outcome::Rejected);
    // The old line is still there and no lock was recorded, yet the box is shown and the focus
    // action runs as for other checks.
    EXPECT_EQ(host.lines, std::vector<std::u16string>{u"earlier report"});
    EXPECT_TRUE(host.locks.empty());
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(focused);
    EXPECT_TRUE(scripted::memberSequence().empty());
}

// The member at which the component fails, whether the command unlocks after that, and the log
// lines left behind.
struct FailureCase {
    const char* failing;
    bool unlock;
    std::vector<std::u16string> lines;
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const FailureCase& value, std::ostream* out) {
    *out << "failing at " << value.failing;
}

class CommandRunAutomationFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CommandRunAutomationFailure, LogsBoxesAndCloses) {
    const auto& c = GetParam();
    RecordingHost host;
    // A nonzero result is needed for the "GetLastErr" row: after a success the error report would
    // not be made and that member would never be called.
    scripted::control().setResult("Method", Variant(std::int32_t{1}));
    scripted::control().failInvoke(c.failing, automation::status::exception, u"обрыв");
    Command command("Method", ErrorReport::Full);
    command.unlockAfterException = c.unlock;
    command.putParameters = [](driver::DriverObject& d) { d.put("Param", Variant(std::int32_t{1})); };

    EXPECT_EQ(driver::runCommand(host, command), Outcome::Aborted);
    EXPECT_EQ(host.lines, c.lines);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, u"Внутрення ошибка драйвера!");
    EXPECT_TRUE(host.closed);
    // Without unlockAfterException the commands stay disabled after the failure; the close request
    // is made in both cases.
    const std::vector<bool> expectedLocks =
        c.unlock ? std::vector<bool>{false, true} : std::vector<bool>{false};
    EXPECT_EQ(host.locks, expectedLocks);
}

const std::u16string working(driver::messages::working);
const std::u16string internal(driver::messages::internalError);

// The rows place the failure at four stages. "TimeOut" and "Param" fail before the working line is
// written, so the log holds the internal error alone. "Method" and "GetLastErr" fail after it, so
// both lines are there. When the error report itself breaks off, no partial line from it stays in
// the log.
INSTANTIATE_TEST_SUITE_P(Table, CommandRunAutomationFailure,
                         testing::Values(FailureCase{"TimeOut", false, {internal}},
                                         FailureCase{"Param", true, {internal}},
                                         FailureCase{"Method", false, {working, internal}},
                                         FailureCase{"GetLastErr", true, {working, internal}}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.failing) +
                                    (info.param.unlock ? "Unlocking" : "Locked");
                         });

TEST(CommandRun, AResultThatDoesNotConvertTakesTheExceptionPath) {
    RecordingHost host;
    // The call itself succeeds here; it is reading its text result as a number that fails. The
    // working line is therefore already in the log.
    scripted::control().setResult("Method", Variant(std::u16string(u"не число")));
    EXPECT_EQ(driver::runCommand(host, Command("Method", ErrorReport::Short)), Outcome::Aborted);
    EXPECT_EQ(host.lines, (std::vector<std::u16string>{working, internal}));
}

TEST(CommandRun, AnUnknownMemberTakesTheExceptionPath) {
    RecordingHost host;
    // The name is not found, as opposed to a call that fails. "NumKKM" is one of the connection
    // settings, so the run ends before the working line.
    scripted::control().failLookup("NumKKM");
    EXPECT_EQ(driver::runCommand(host, Command("Method", ErrorReport::Short)), Outcome::Aborted);
    EXPECT_EQ(host.lines, std::vector<std::u16string>{internal});
    EXPECT_TRUE(host.closed);
}

using testing_support::CapturedErrors;

TEST(CommandRun, TheCauseOfAnAutomationFailureGoesToStandardError) {
    RecordingHost host;
    scripted::control().failInvoke("Sale", automation::status::exception, u"Нет бумаги");
    // Has to exist before the run starts, so that the text written during it is caught.
    CapturedErrors errors;
    EXPECT_EQ(driver::runCommand(host, Command("Sale", ErrorReport::Short)), Outcome::Aborted);
    const auto text = errors.text();
    // The detailed cause, with member name, status code and description, goes to standard error.
    // The user only sees the general message in the box.
    EXPECT_NE(text.find("\"Sale\" failed: 0x80020009 DISP_E_EXCEPTION: Нет бумаги"), std::string::npos)
        << text;
    // The first and the last occurrence are at the same place, so the member is named exactly
    // once.
    EXPECT_EQ(text.find("\"Sale\""), text.rfind("\"Sale\"")) << "reported once: " << text;
    EXPECT_EQ(host.boxes.at(0).text, internal);
}

TEST(CommandRun, AFailureIsNotWrittenToStandardErrorWhenNothingFailed) {
    RecordingHost host;
    // A nonzero result is an ordinary failed outcome: it is reported in the log, and standard
    // error stays empty.
    scripted::control().setResult("Sale", Variant(std::int32_t{3}));
    CapturedErrors errors;
    EXPECT_EQ(driver::runCommand(host, Command("Sale", ErrorReport::Short)), Outcome::Failed);
    EXPECT_EQ(errors.text(), "");
}

// A command started while another runs on the same window (a queued click
// let through by a box or a repaint inside the run) does nothing at all.
TEST(CommandRun, NoCommandStartsWhileAnotherRuns) {
    RecordingHost host;
    std::vector<Outcome> inner;
    const auto startAnother = [&] {
        Command other("Other", ErrorReport::Short);
        // This check would reject the command and show a box. Getting Busy with no box shows that
        // the refusal comes even before the checks made ahead of the lock.
        other.checksBeforeLock = {failingCheck(u"never checked")};
        other.putParameters = [](driver::DriverObject& d) { d.put("OtherParam", Variant(std::int32_t{1})); };
        inner.push_back(driver::runCommand(host, other));
        // Both ways to start a run share one guard, so a bare runExclusively is refused as well.
        inner.push_back(driver::runExclusively(host, [] { return Outcome::Succeeded; }));
    };
    // A value the counters cannot have, so a callback that never ran does not pass unnoticed.
    int startedDuringTheCall = -1;
    int finishedDuringTheCall = -1;
    scripted::control().setDuringCall("Sale", [&] {
        startedDuringTheCall = host.started;
        finishedDuringTheCall = host.finished;
        startAnother();
    });
    EXPECT_EQ(driver::runCommand(host, Command("Sale", ErrorReport::Short)), Outcome::Succeeded);
    EXPECT_EQ(inner, (std::vector<Outcome>{Outcome::Busy, Outcome::Busy}));
    EXPECT_EQ(startedDuringTheCall, 1);
    EXPECT_EQ(finishedDuringTheCall, 0);
    // The refused attempts were not announced to the host: only the outer run counts as started
    // and finished.
    EXPECT_EQ(host.started, 1);
    EXPECT_EQ(host.finished, 1);
    EXPECT_EQ(host.lines, (std::vector<std::u16string>{working, u"Ок..."}));
    EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(scripted::callsTo("Other").empty());
    EXPECT_TRUE(scripted::callsTo("OtherParam").empty());
}

TEST(CommandRun, ACommandStartedFromABoxOfARunningOneIsRefused) {
    RecordingHost host;
    std::vector<Outcome> inner;
    // Runs while the box of the rejected check is open. The outer run is not over at that moment,
    // so the inner one gets Busy although nothing has been sent yet.
    host.whileBoxShown = [&] {
        inner.push_back(driver::runCommand(host, Command("Other", ErrorReport::Short)));
    };
    Command sale("Sale", ErrorReport::Short);
    sale.checks = {failingCheck(u"Неккоректное значение цены!")};
    EXPECT_EQ(driver::runCommand(host, sale), Outcome::Rejected);
    EXPECT_EQ(inner, std::vector<Outcome>{Outcome::Busy});
    EXPECT_TRUE(scripted::memberSequence().empty());
}

// However a run ends, the next one runs.
TEST(CommandRun, TheNextCommandRunsAfterAnyOutcome) {
    const std::pair<const char*, std::function<void(Command&)>> endings[] = {
        {"succeeded", [](Command&) {}},
        {"failed", [](Command&) { scripted::control().setResult("Sale", Variant(std::int32_t{5})); }},
        {"rejected", [](Command& c) { c.checks = {failingCheck(u"нет")}; }},
        {"aborted",
         [](Command&) { scripted::control().failInvoke("Sale", automation::status::fail, {}, 1); }},
    };
    for (const auto& [name, prepare] : endings) {
        SCOPED_TRACE(name);
        // Built before `prepare` is called, because building it resets the component and would
        // wipe the scripted ending.
        RecordingHost host;
        Command first("Sale", ErrorReport::Short);
        prepare(first);
        CapturedErrors quiet;
        driver::runCommand(host, first);
        // The second command uses another member with a result of 0, so what was scripted for
        // "Sale" cannot affect its outcome.
        scripted::control().setResult("Next", Variant(std::int32_t{0}));
        EXPECT_EQ(driver::runCommand(host, Command("Next", ErrorReport::Short)), Outcome::Succeeded);
        // Each of the two runs was announced and ended once, whichever way the first one went.
        EXPECT_EQ(host.started, 2);
        EXPECT_EQ(host.finished, 2);
    }
}

// A run that ends in an exception it does not catch still ends: the window
// hears it and the next command runs.
TEST(CommandRun, ARunLeftByAnExceptionEnds) {
    RecordingHost host;
    // The exception passes through to the caller and is not turned into an Outcome.
    EXPECT_THROW(driver::runExclusively(host, []() -> Outcome { throw std::logic_error("out"); }),
                 std::logic_error);
    EXPECT_EQ(host.finished, 1);
    // Would return Busy if the exception had left the guard set.
    EXPECT_EQ(driver::runExclusively(host, [] { return Outcome::Succeeded; }), Outcome::Succeeded);
}
