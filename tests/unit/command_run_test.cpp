#include "scripted_client.h"

#include "automation/object_factory.h"
#include "driver/command_run.h"
#include "driver/messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using automation::Variant;
using driver::BoxKind;
using driver::Command;
using driver::ErrorReport;
using driver::InputCheck;
using driver::Outcome;

namespace {

// A window stand-in that records what the command run does to it.
class RecordingHost : public driver::CommandHost, public driver::OperationLog {
public:
    RecordingHost() {
        scripted::control().reset();
        factory_ = automation::makeDefaultObjectFactory();
        driver_ = std::make_unique<driver::DriverObject>(factory_->create("DrvTest.Scripted"));
    }

    driver::DriverObject& driver() override { return *driver_; }
    driver::TCOM& connection() override { return settings; }
    driver::OperationLog& log() override { return *this; }
    void SetCommandsEnabled(bool enabled) override { locks.push_back(enabled); }
    void showMessage(BoxKind kind, std::u16string_view text) override {
        boxes.push_back({kind, std::u16string(text)});
    }
    void closeMainWindow() override { closed = true; }
    void clear() override { lines.clear(); }
    void append(std::u16string_view line) override { lines.emplace_back(line); }

    struct Box {
        BoxKind kind;
        std::u16string text;
    };
    driver::TCOM settings{u"COM2", 57600, 1000, 12};
    std::vector<bool> locks;
    std::vector<Box> boxes;
    std::vector<std::u16string> lines{u"earlier report"};
    bool closed = false;

private:
    std::unique_ptr<automation::ObjectFactory> factory_;
    std::unique_ptr<driver::DriverObject> driver_;
};

InputCheck failingCheck(std::u16string message, bool* focused = nullptr) {
    return {[] { return false; }, std::move(message), BoxKind::Error, true,
            [focused] {
                if (focused)
                    *focused = true;
            }};
}

InputCheck passingCheck() {
    return {[] { return true; }, u"never shown", BoxKind::Error, true, {}};
}

} // namespace

TEST(CommandRun, SuccessPushesTheConnectionThenTheParametersThenCalls) {
    RecordingHost host;
    std::int32_t amount = 1234;
    Command command("Deposit", ErrorReport::Short);
    command.putParameters = [&](driver::DriverObject& d) { d.put("Sum", &amount); };

    EXPECT_EQ(driver::runCommand(host, command), Outcome::Succeeded);
    EXPECT_EQ(host.lines, (std::vector<std::u16string>{u"Выполняем... Ждите...", u"Ок..."}));
    EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
    EXPECT_EQ(scripted::memberSequence(),
              (std::vector<std::string>{"NamePort", "SpeedPort", "TimeOut", "NumKKM", "Sum", "Deposit"}));
    const auto speed = scripted::callsTo("SpeedPort").at(0);
    EXPECT_EQ(speed.args.at(0).vt, 3 | 0x4000);
    EXPECT_EQ(speed.args.at(0).value, Variant(std::int32_t{57600}));
    EXPECT_EQ(scripted::callsTo("NamePort").at(0).args.at(0).vt, 8 | 0x4000);
}

TEST(CommandRun, TheComponentMayChangeTheConnectionVariables) {
    RecordingHost host;
    scripted::control().setWriteBack("NamePort", Variant(std::u16string(u"COM8")));
    scripted::control().setWriteBack("NumKKM", Variant(std::int32_t{-1}));
    driver::runCommand(host, Command("OpenCheck", ErrorReport::Full));
    EXPECT_EQ(host.settings.NamePort, u"COM8");
    EXPECT_EQ(host.settings.NumKKM, 4294967295u);
}

struct ResultCase {
    std::int32_t value;
    driver::ResultTest test;
    ErrorReport report;
    std::u16string line;
};

class CommandRunResult : public testing::TestWithParam<ResultCase> {};

TEST_P(CommandRunResult, ReportsTheOutcomeLine) {
    const auto& c = GetParam();
    RecordingHost host;
    scripted::control().setResult("Method", Variant(c.value));
    scripted::control().setResult("GetLastErr", Variant(std::int32_t{-1}));
    scripted::control().setResult("DescriptionError", Variant(std::u16string(u"нет бумаги")));
    Command command("Method", c.report);
    command.resultTest = c.test;
    driver::runCommand(host, command);
    ASSERT_EQ(host.lines.size(), 2u);
    EXPECT_EQ(host.lines[1], c.line);
    EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
}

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
        return std::string(c.test == driver::ResultTest::LowByte ? "LowByte" : "Whole") +
               (c.report == ErrorReport::Short ? "Short" : "Full") + "_" + std::to_string(info.index);
    });

TEST(CommandRun, TheFullReportAsksForTheDescriptionInOrder) {
    RecordingHost host;
    scripted::control().setResult("Method", Variant(std::int32_t{1}));
    driver::runCommand(host, Command("Method", ErrorReport::Full));
    auto members = scripted::memberSequence();
    members.erase(members.begin(), members.begin() + 4);
    EXPECT_EQ(members,
              (std::vector<std::string>{"Method", "GetDescriptionError", "DescriptionError", "GetLastErr"}));
}

TEST(CommandRun, TheShortReportAsksForNothingMore) {
    RecordingHost host;
    scripted::control().setResult("Method", Variant(std::int32_t{7}));
    driver::runCommand(host, Command("Method", ErrorReport::Short));
    EXPECT_EQ(scripted::memberSequence().back(), "Method");
}

TEST(CommandRun, ALineAfterTheReportFollowsAFailureOnly) {
    for (const std::int32_t value : {0, 3}) {
        RecordingHost host;
        scripted::control().setResult("Reports", Variant(value));
        Command command("Reports", ErrorReport::Short);
        command.afterFailure = [](driver::DriverObject&, driver::OperationLog& log) { log.append(u"после"); };
        driver::runCommand(host, command);
        EXPECT_EQ(host.lines.back() == u"после", value != 0) << value;
    }
}

TEST(CommandRun, AFailedCheckReportsItsMessageAndSendsNothing) {
    RecordingHost host;
    bool focused = false;
    bool secondAsked = false;
    Command command("Sale", ErrorReport::Short);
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
    EXPECT_EQ(host.locks, (std::vector<bool>{false, true}));
    EXPECT_TRUE(scripted::memberSequence().empty());
}

TEST(CommandRun, AnInformationCheckWithoutLogLineLeavesTheLogEmpty) {
    RecordingHost host;
    Command command("PrintEan", ErrorReport::Full);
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
    EXPECT_EQ(host.lines, std::vector<std::u16string>{u"earlier report"});
    EXPECT_TRUE(host.locks.empty());
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(focused);
    EXPECT_TRUE(scripted::memberSequence().empty());
}

struct FailureCase {
    const char* failing;
    bool unlock;
    std::vector<std::u16string> lines;
};

class CommandRunAutomationFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CommandRunAutomationFailure, LogsBoxesAndCloses) {
    const auto& c = GetParam();
    RecordingHost host;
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
    const std::vector<bool> expectedLocks =
        c.unlock ? std::vector<bool>{false, true} : std::vector<bool>{false};
    EXPECT_EQ(host.locks, expectedLocks);
}

const std::u16string working(driver::messages::working);
const std::u16string internal(driver::messages::internalError);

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
    scripted::control().setResult("Method", Variant(std::u16string(u"не число")));
    EXPECT_EQ(driver::runCommand(host, Command("Method", ErrorReport::Short)), Outcome::Aborted);
    EXPECT_EQ(host.lines, (std::vector<std::u16string>{working, internal}));
}

TEST(CommandRun, AnUnknownMemberTakesTheExceptionPath) {
    RecordingHost host;
    scripted::control().failLookup("NumKKM");
    EXPECT_EQ(driver::runCommand(host, Command("Method", ErrorReport::Short)), Outcome::Aborted);
    EXPECT_EQ(host.lines, std::vector<std::u16string>{internal});
    EXPECT_TRUE(host.closed);
}
