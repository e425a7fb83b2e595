// The component host on Windows, under Wine: the bench reaches an
// in-process COM server through drvtest-host.exe exactly as it would
// in-process, and a server that crashes, exits or hangs inside a method
// fails that call with an account naming the member and the cause, while
// the bench goes on. Also the choice of the host's bitness from what the
// registry says (no 32-bit host runs here: the choice is a plain function).
#include "automation/error.h"
#include "automation/isolation/host_choice.h"
#include "automation/isolation/isolated_factory.h"
#include "driver/driver_object.h"
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <utility>

namespace {

using automation::Variant;
using automation::isolation::ClassRegistration;
using automation::isolation::HostChoice;
namespace status = automation::status;

// Sets the hostile server's mode for the hosts started while it lives (a
// host inherits the bench's environment).
class HostileMode {
public:
    explicit HostileMode(const char* mode, const char* at = "OpenSmen") {
        _putenv_s("DRVTEST_HOSTILE_MODE", mode);
        _putenv_s("DRVTEST_HOSTILE_AT", at);
    }
    ~HostileMode() {
        _putenv_s("DRVTEST_HOSTILE_MODE", "");
        _putenv_s("DRVTEST_HOSTILE_AT", "");
    }
    HostileMode(const HostileMode&) = delete;
    HostileMode& operator=(const HostileMode&) = delete;
};

struct Failure {
    automation::Status status = status::ok;
    std::string message;
};

template <class Access> Failure failureOf(Access access) {
    try {
        access();
    } catch (const automation::Error& e) {
        return {e.status(), e.what()};
    }
    return {};
}

void expectMatch(const std::string& text, const std::string& pattern) {
    EXPECT_TRUE(std::regex_search(text, std::regex(pattern))) << text << "\n  does not match: " << pattern;
}

driver::DriverObject hostile(automation::IsolationOptions options = {}) {
    automation::IsolatedObjectFactory factory(std::move(options));
    return driver::DriverObject(factory.create("DrvTest.Hostile"));
}

// ---- The bench's window, handed to the host ------------------------------------

HWND hiddenWindow() {
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

std::uint64_t idOf(HWND window) {
    return reinterpret_cast<std::uintptr_t>(window);
}

// What the hostile server says its host names, and its thread's active window.
std::pair<std::string, std::string> namedAndActive(driver::DriverObject& driver) {
    const std::string said = automation::toUtf8(driver.readText("OpenSmen"));
    const auto blank = said.find(' ');
    return {said.substr(0, blank), blank == std::string::npos ? said : said.substr(blank + 1)};
}

// The host names a hidden window of its own that the bench's window owns,
// active on the host's thread during the call; a window that is none (gone
// meanwhile) leaves the component without an owner, and the calls go on.
TEST(ComponentHostWindows, TheHostsOwnerWindowIsOwnedByTheBenchsWindow) {
    const HostileMode mode("owner-window");
    const HWND bench = hiddenWindow();
    ASSERT_NE(bench, nullptr);
    automation::IsolationOptions options;
    options.ownerWindow = std::make_shared<automation::OwnerWindowId>();
    driver::DriverObject driver = hostile(options);
    EXPECT_EQ(namedAndActive(driver), (std::pair<std::string, std::string>{"", "0"}));

    options.ownerWindow->set(idOf(bench));
    const auto [named, active] = namedAndActive(driver);
    const auto hostsWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(named)));
    EXPECT_NE(hostsWindow, bench);
    EXPECT_EQ(GetWindow(hostsWindow, GW_OWNER), bench);
    EXPECT_EQ(active, named);

    const HWND gone = hiddenWindow();
    DestroyWindow(gone);
    options.ownerWindow->set(idOf(gone));
    EXPECT_EQ(namedAndActive(driver), (std::pair<std::string, std::string>{"", "0"}));
    EXPECT_FALSE(IsWindow(hostsWindow)) << "the window owned by the one before is let go";
    DestroyWindow(bench);
}

TEST(HostChoice, TheRegistrationDecidesTheHost) {
    using automation::isolation::chooseHost;
    // Registered in the bench's own view: the host of its own bitness, also
    // when the other view has one too.
    EXPECT_EQ(chooseHost({.inprocOwnView = true}), HostChoice::ownBitness);
    EXPECT_EQ(chooseHost({.inprocOwnView = true, .inprocOtherView = true}), HostChoice::ownBitness);
    EXPECT_EQ(chooseHost({.inprocOwnView = true, .localServer = true}), HostChoice::ownBitness);
    // Only in the other view: the host of the other bitness.
    EXPECT_EQ(chooseHost({.inprocOtherView = true}), HostChoice::otherBitness);
    EXPECT_EQ(chooseHost({.inprocOtherView = true, .localServer = true}), HostChoice::otherBitness);
    // A local server runs in a process of its own already; with nothing at
    // all COM gives its own account of the failure.
    EXPECT_EQ(chooseHost({.localServer = true}), HostChoice::direct);
    EXPECT_EQ(chooseHost(ClassRegistration{}), HostChoice::direct);
}

TEST(HostChoice, TheHostOfABitnessHasItsOwnName) {
    using automation::isolation::hostBitness;
    using automation::isolation::hostFileName;
    EXPECT_EQ(hostBitness(HostChoice::ownBitness, 64), 64);
    EXPECT_EQ(hostBitness(HostChoice::otherBitness, 64), 32);
    EXPECT_EQ(hostBitness(HostChoice::otherBitness, 32), 64);
    EXPECT_EQ(hostFileName(64), "drvtest-host.exe");
    EXPECT_EQ(hostFileName(32), "drvtest-host32.exe");
    EXPECT_EQ(automation::hostProgramPath(32).filename(), "drvtest-host32.exe");
}

TEST(HostExit, IsDescribedInWords) {
    using platform::describeEnding;
    EXPECT_EQ(describeEnding(3), "it exited with status 3");
    EXPECT_EQ(describeEnding(0xC0000005UL), "exception 0xC0000005 (access violation)");
    EXPECT_EQ(describeEnding(0xC0000135UL), "exception 0xC0000135");
}

TEST(IsolatedCom, AnswersComeBackThroughTheHost) {
    driver::DriverObject driver = hostile();
    driver.put("Password", Variant(std::int32_t{30}));
    EXPECT_EQ(driver.readInt32("ResultCode"), 0);
    EXPECT_EQ(driver.callInt32("OpenSmen"), 0);
}

TEST(IsolatedCom, TheScriptedServerAnswersAsInProcess) {
    automation::IsolatedObjectFactory factory;
    driver::DriverObject driver(factory.create("DrvTest.Scripted"));
    // The scripted component keeps what is put and answers it when read.
    driver.put("StringForPrinting", Variant(std::u16string(u"Молоко 2,5%")));
    EXPECT_EQ(driver.readText("StringForPrinting"), u"Молоко 2,5%");
    driver.put("Quantity", Variant(std::int32_t{42}));
    EXPECT_EQ(driver.readInt32("Quantity"), 42);
}

TEST(IsolatedCom, AnUnregisteredProgIdFailsInComsWords) {
    automation::IsolatedObjectFactory factory;
    const Failure failure = failureOf([&] { factory.create("DrvTest.NotRegisteredAnywhere"); });
    EXPECT_NE(failure.status, status::ok);
    EXPECT_NE(failure.message.find("is not registered"), std::string::npos) << failure.message;
}

TEST(IsolatedCom, ACrashInsideAMethodFailsTheCall) {
    HostileMode mode("segfault");
    driver::DriverObject driver = hostile();
    EXPECT_EQ(driver.readInt32("ResultCode"), 0);
    const Failure crash = failureOf([&] { driver.call("OpenSmen"); });
    EXPECT_EQ(crash.status, status::callFailed) << crash.message;
    expectMatch(crash.message, "OpenSmen.*the component ended during OpenSmen: exception 0xC0000005 "
                               "\\(access violation\\)");
    // The object is gone for good; the bench is not.
    const Failure after = failureOf([&] { driver.call("CloseSmen"); });
    EXPECT_EQ(after.status, status::disconnected) << after.message;
    expectMatch(after.message, "the component had already ended");
}

TEST(IsolatedCom, AnExitInsideAMethodFailsTheCallWithItsStatus) {
    for (const auto& [mode, cause] :
         {std::pair{"exit3", "it exited with status 3"}, std::pair{"exit0", "it exited with status 0"}}) {
        HostileMode harm(mode);
        driver::DriverObject driver = hostile();
        const Failure ended = failureOf([&] { driver.call("OpenSmen"); });
        EXPECT_EQ(ended.status, status::callFailed) << ended.message;
        EXPECT_NE(ended.message.find(std::string("the component ended during OpenSmen: ") + cause),
                  std::string::npos)
            << ended.message;
    }
}

TEST(IsolatedCom, AHangIsStoppedByTheCallTimeLimit) {
    HostileMode mode("hang");
    automation::IsolationOptions options;
    options.slowAnswer = std::make_shared<automation::CallTimeLimit>(std::chrono::milliseconds(700));
    driver::DriverObject driver = hostile(options);
    const auto start = std::chrono::steady_clock::now();
    const Failure hung = failureOf([&] { driver.call("OpenSmen"); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(hung.status, status::callFailed) << hung.message;
    expectMatch(hung.message, "the component did not answer during OpenSmen for [0-9.]+ s and was stopped");
}

TEST(IsolatedCom, TheBenchGoesOnAfterAComponentEnded) {
    {
        HostileMode mode("segfault");
        driver::DriverObject driver = hostile();
        failureOf([&] { driver.call("OpenSmen"); });
    }
    driver::DriverObject again = hostile();
    EXPECT_EQ(again.callInt32("OpenSmen"), 0);
}

TEST(IsolatedCom, AMissingHostIsNamed) {
    automation::IsolationOptions options;
    options.hostProgram = "Z:\\nonexistent\\drvtest-host.exe";
    automation::IsolatedObjectFactory factory(options);
    const Failure missing = failureOf([&] { factory.create("DrvTest.Hostile"); });
    expectMatch(missing.message, "cannot start the component host \".*nonexistent.*drvtest-host.exe\"");
}

} // namespace
