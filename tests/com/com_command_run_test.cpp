// The command run over the COM backend: the outcome lines the operator sees
// for a success, a failure with the full error report and an automation
// failure, with the driver served through real COM.
#include "com_test_support.h"

#include "automation/com/com_apartment.h"
#include "driver/driver_object.h"

#include <gtest/gtest.h>

namespace {

using automation::Variant;
using comtest::callsTo;
using comtest::scriptedControl;

// Runs driver::runCommand against a scripted component and checks what it leaves on both sides:
// the log lines, locks, boxes and closing recorded by the host, and the calls recorded by the
// component. The script is shared between tests, so SetUp clears it before it makes a driver. A
// test then scripts the answers, runs one command and reads the records. The expected order is
// four connection settings, then the command's own member, then the error queries if the result
// calls for a full report.
class CommandRunOverCom : public testing::Test {
protected:
    void SetUp() override {
        scriptedControl().reset();
        driver = comtest::makeScriptedDriver();
        host = std::make_unique<comtest::RecordingHost>(*driver);
        // The last value is above 2'147'483'647, the signed 32-bit maximum; the test of the pushed
        // connection depends on that.
        host->settings = driver::TCOM{u"COM7", 57600, 3000, 3'000'000'000u};
    }

    // Names in order of arrival, property puts and method calls alike, so one comparison covers
    // both the set of calls and their order.
    std::vector<std::string> memberSequence() const {
        std::vector<std::string> names;
        for (const auto& call : scriptedControl().calls()) {
            names.push_back(call.member);
        }
        return names;
    }

    // Declared first and so destroyed last: the host goes before the driver it refers to, and the
    // driver's COM object is released before the apartment is left.
    std::shared_ptr<automation::ComApartment> apartment = automation::joinApartment();
    std::unique_ptr<driver::DriverObject> driver;
    std::unique_ptr<comtest::RecordingHost> host;
};

TEST_F(CommandRunOverCom, SuccessLogsWorkingThenOk) {
    driver::Command command("OpenCheck", driver::ErrorReport::Full);

    EXPECT_EQ(driver::runCommand(*host, command), driver::Outcome::Succeeded);

    EXPECT_EQ(host->lines, (std::vector<std::u16string>{u"Выполняем... Ждите...", u"Ок..."}));
    // The settings come before the command, and after a success nothing is asked about errors.
    EXPECT_EQ(memberSequence(),
              (std::vector<std::string>{"NamePort", "SpeedPort", "TimeOut", "NumKKM", "OpenCheck"}));
    // One change each way. The failing command below expects the same pair, so a failure must not
    // leave the host at false.
    EXPECT_EQ(host->locks, (std::vector<bool>{false, true}));
    EXPECT_TRUE(host->boxes.empty());
    EXPECT_FALSE(host->closed);
}

TEST_F(CommandRunOverCom, ConnectionIsPushedByReferenceFromTheSettings) {
    driver::runCommand(*host, driver::Command("OpenCheck", driver::ErrorReport::Full));

    const auto port = callsTo("NamePort");
    const auto serial = callsTo("NumKKM");
    ASSERT_EQ(port.size(), 1u);
    ASSERT_EQ(serial.size(), 1u);
    // VT_BSTR with VT_BYREF, 0x4008: the component gets a reference to the variable, not a copy of
    // its text. The serial below is VT_I4 by reference, 0x4003.
    EXPECT_EQ(port[0].args[0].vt, 8 | 0x4000);
    EXPECT_EQ(port[0].args[0].value, Variant(u"COM7"));
    EXPECT_EQ(serial[0].args[0].vt, 3 | 0x4000);
    // The unsigned setting travels as the signed 32-bit variable of the same bits.
    EXPECT_EQ(serial[0].args[0].value, Variant(static_cast<std::int32_t>(3'000'000'000u)));
}

TEST_F(CommandRunOverCom, FailureLogsTheFullReportWithTheLastError) {
    // Nonzero, so the command counts as failed. The 3 itself is not shown: the full report prints
    // the -1 from GetLastErr.
    scriptedControl().setResult("CashBack", Variant(std::int32_t{3}));
    scriptedControl().setResult("GetLastErr", Variant(std::int32_t{-1}));
    scriptedControl().setResult("DescriptionError", Variant(u"Чек не открыт"));
    driver::Command command("CashBack", driver::ErrorReport::Full);

    EXPECT_EQ(driver::runCommand(*host, command), driver::Outcome::Failed);

    EXPECT_EQ(host->lines,
              (std::vector<std::u16string>{u"Выполняем... Ждите...", u"Ошибка: (-1) Чек не открыт"}));
    EXPECT_EQ(callsTo("GetDescriptionError").size(), 1u);
    EXPECT_FALSE(host->closed);
    EXPECT_EQ(host->locks, (std::vector<bool>{false, true}));
}

TEST_F(CommandRunOverCom, ShortReportShowsTheLowByteOfTheResult) {
    scriptedControl().setResult("Sale", Variant(std::int32_t{300}));

    EXPECT_EQ(driver::runCommand(*host, driver::Command("Sale", driver::ErrorReport::Short)),
              driver::Outcome::Failed);

    // 300 is 0x012C and its low byte 0x2C is 44. No description follows in this report, which
    // leaves the space at the end of the line.
    EXPECT_EQ(host->lines, (std::vector<std::u16string>{u"Выполняем... Ждите...", u"Ошибка: (44) "}));
}

TEST_F(CommandRunOverCom, ExceptionDuringThePushAbortsWithTheInternalError) {
    scriptedControl().failInvoke("TimeOut", automation::status::exception, u"Порт не отвечает");
    driver::Command command("OpenSmen", driver::ErrorReport::Full);

    EXPECT_EQ(driver::runCommand(*host, command), driver::Outcome::Aborted);

    // The working line is absent because the failure comes while the settings are still being
    // pushed.
    EXPECT_EQ(host->lines, (std::vector<std::u16string>{u"Внутрення ошибка драйвера!"}));
    ASSERT_EQ(host->boxes.size(), 1u);
    EXPECT_EQ(host->boxes[0].kind, driver::BoxKind::Error);
    EXPECT_EQ(host->boxes[0].text, u"Внутрення ошибка драйвера!");
    // Unlike a failed command, which leaves the window open, an automation failure closes it.
    EXPECT_TRUE(host->closed);
    // TimeOut is the third setting; the fourth and the command itself must not be sent after it
    // has failed.
    EXPECT_TRUE(callsTo("NumKKM").empty());
    EXPECT_TRUE(callsTo("OpenSmen").empty());
}

} // namespace
