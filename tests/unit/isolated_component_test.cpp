// The component in a component host of its own: answers come back as they
// would in-process, and a component that crashes, aborts, exits, hangs or
// breaks the calling rules fails the call in progress with an account that
// names the member and the cause, while the caller goes on.
#include "automation/error.h"
#include "automation/isolation/isolated_factory.h"
#include "automation/isolation/module_backend.h"
#include "automation/isolation/output_relay.h"
#include "automation/isolation/protocol.h"
#include "automation/trace.h"
#include "driver/driver_object.h"
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using automation::Variant;
namespace status = automation::status;
namespace fs = std::filesystem;

// The cause a crash gives: exactly SIGSEGV normally; a sanitizer turns it
// into its own report and an abort or an exit.
#if defined(DRVTEST_SANITIZED)
const std::string crashCause = "(signal [0-9]+ \\(SIG[A-Z]+\\)|it exited with status [0-9]+)";
#else
// The parentheses are escaped because the tests build this text into regular expressions.
const std::string crashCause = "signal 11 \\(SIGSEGV\\)";
#endif

// Sets the hostile module's mode for the hosts started while it lives.
class HostileMode {
public:
    // The mode travels in the environment that a host gets when it starts, so this object has to
    // be declared before the component is created. A host that already runs keeps the mode it
    // started with. The place narrows the mode to one member, such as "NamePort", or to a stage,
    // such as "(create)" or "(entry)"; null leaves that variable alone.
    HostileMode(const char* mode, const char* at = nullptr) {
        ::setenv("DRVTEST_HOSTILE_MODE", mode, 1);
        if (at != nullptr)
            ::setenv("DRVTEST_HOSTILE_AT", at, 1);
    }
    // Both variables are removed, not put back to earlier values, so two of these objects must not
    // overlap in time: the end of the inner one would also end the outer one's mode.
    ~HostileMode() {
        ::unsetenv("DRVTEST_HOSTILE_MODE");
        ::unsetenv("DRVTEST_HOSTILE_AT");
    }
    // A copy's destructor would remove the variables while the first object still counts on them.
    HostileMode(const HostileMode&) = delete;
    HostileMode& operator=(const HostileMode&) = delete;
};

std::unique_ptr<automation::Dispatch> isolated(const std::string& progId,
                                               automation::IsolationOptions options = {}) {
    return automation::createIsolated(DRVTEST_HOSTILE_MODULE, progId, options);
}

// The returned object owns the connection to the host. Letting it go releases the component, and
// several tests below use an inner block to choose that moment.
std::unique_ptr<driver::DriverObject> isolatedDriver(automation::IsolationOptions options = {}) {
    return std::make_unique<driver::DriverObject>(isolated("AddIn.tarvik_v2019y", std::move(options)));
}

// The failure of one access: its status and message.
struct Failure {
    // The default stands for an access that did not fail, which the polling test further down uses
    // as its loop condition.
    automation::Status status = status::ok;
    std::string message;
};

// Only automation::Error is turned into a Failure; any other exception passes through to the test.
// An access that succeeds gives status ok and an empty message, so a caller that expects a failure
// has to check one of the two.
template <class Access> Failure failureOf(Access access) {
    try {
        access();
    } catch (const automation::Error& e) {
        return {e.status(), e.what()};
    }
    return {};
}

// The search accepts a match anywhere in the text; a pattern that must cover the whole message
// brings its own ^ and $.
void expectMatch(const std::string& text, const std::string& pattern) {
    EXPECT_TRUE(std::regex_search(text, std::regex(pattern))) << text << "\n  does not match: " << pattern;
}

TEST(IsolatedComponent, AnswersComeBackAsInProcess) {
    auto object = isolated("DrvTest.Hostile");
    driver::DriverObject driver(std::move(object));
    EXPECT_EQ(driver.readText("EmptyText"), u"");
    EXPECT_EQ(driver.read("NullText").kind(), automation::VarKind::Text);
    EXPECT_EQ(driver.readText("LongText").size(), 1000000u);
    // An error code that the component answers as its result is a value, so read() returns it
    // instead of throwing.
    EXPECT_EQ(driver.read("ErrorResult"), Variant(automation::ErrorCode{status::fail}));
    // A positive status is success; its result comes along.
    EXPECT_EQ(driver.read("PositiveStatus"), Variant(std::int32_t{3}));
    std::u16string text = u"to be freed";
    // byRef ties the argument to the local text, so what the component leaves in it has to travel
    // back through the host into this variable.
    driver.put("NullWriteBack", Variant::byRef(&text));
    EXPECT_EQ(text, u"");

    // A name the component does not know has a status of its own, and the message quotes the name
    // that was asked for.
    const Failure unknown = failureOf([&] { driver.call("Nope"); });
    EXPECT_EQ(unknown.status, status::unknownName);
    EXPECT_NE(unknown.message.find("no member \"Nope\""), std::string::npos) << unknown.message;

    const Failure exception = failureOf([&] { driver.call("ExceptionLongDescription"); });
    EXPECT_EQ(exception.status, status::exception);
    EXPECT_NE(exception.message.find("xxxxxxxxxx"), std::string::npos);
}

TEST(IsolatedComponent, CallingRuleBreaksAreRefusedWithTheirReason) {
    driver::DriverObject driver(isolated("DrvTest.Hostile"));
    // The argument goes in as a 32-bit integer and is a text after the call. That fails the call
    // as the component's fault, with the argument counted from 1 and both kinds named.
    const Failure changed = failureOf([&] { driver.put("ChangeArgumentKind", Variant(std::int32_t{1})); });
    EXPECT_EQ(changed.status, status::fail);
    EXPECT_NE(changed.message.find("the component broke the calling rules: argument 1: the component changed "
                                   "its kind from VT_I4 to VT_BSTR"),
              std::string::npos)
        << changed.message;
    // The C++ exception is caught on the host's side and its text joins the message, so the host
    // survives it, as the last check of this test shows.
    const Failure thrown = failureOf([&] { driver.call("ThrowOnInvoke"); });
    EXPECT_NE(thrown.message.find("it threw a C++ exception: invoke refused"), std::string::npos)
        << thrown.message;
    // The host is still there.
    EXPECT_EQ(driver.readText("EmptyText"), u"");
}

TEST(IsolatedComponent, ALengthOverwriteIsACallingRuleBreak) {
    // The mode applies to NamePort alone; SpeedPort, read at the end, shows that the same host
    // still answers other members.
    const HostileMode mode("overwrite-length", "NamePort");
    auto driver = isolatedDriver();
    std::u16string port = u"COM1";
    const Failure put = failureOf([&] { driver->put("NamePort", Variant::byRef(&port)); });
    EXPECT_EQ(put.status, status::fail);
    EXPECT_NE(put.message.find("changed the length stored in front of the text"), std::string::npos)
        << put.message;
    // A refused call writes nothing back, so the caller's variable still holds what it had before.
    EXPECT_EQ(port, u"COM1");
    // The same rule holds for a text the component returns as its result, where the message speaks
    // of the text it answered instead of an argument.
    const Failure read = failureOf([&] { driver->read("NamePort"); });
    EXPECT_NE(read.message.find("changed the length stored in front of the text it answered"),
              std::string::npos)
        << read.message;
    EXPECT_EQ(driver->readInt32("SpeedPort"), 0);
}

struct DeathCase {
    // Goes to HostileMode without a place.
    const char* mode;
    std::string cause; // a pattern
};

TEST(IsolatedComponent, ADeathFailsTheCallWithItsCauseAndTheCallsAfter) {
    const DeathCase cases[] = {
        {"segfault", crashCause},
        {"abort", "signal 6 \\(SIGABRT\\)"},
        {"exit0", "it exited with status 0"},
        {"exit3", "it exited with status 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const HostileMode mode(c.mode);
        auto driver = isolatedDriver();
        // The first answer shows that the host is up and serving, so the failure that follows
        // belongs to OpenSmen and not to the start.
        EXPECT_EQ(driver->readInt32("NumKKM"), 0);
        const Failure during = failureOf([&] { driver->callInt32("OpenSmen"); });
        EXPECT_EQ(during.status, status::callFailed);
        expectMatch(during.message,
                    "^call of \"OpenSmen\" failed: 0x800706BE RPC_S_CALL_FAILED: the component "
                    "ended during OpenSmen: " +
                        c.cause + "$");
        // The call during which the host ends gets callFailed. The call after it gets
        // disconnected, and its message repeats the first cause in parentheses, so the reason is
        // not lost when only the later failure is seen.
        const Failure after = failureOf([&] { driver->readInt32("NumKKM"); });
        EXPECT_EQ(after.status, status::disconnected);
        expectMatch(after.message,
                    "the component had already ended \\(the component ended during OpenSmen: ");
    }
}

TEST(IsolatedComponent, AHangIsEndedAfterTheCallTimeLimit) {
    const HostileMode mode("hang");
    automation::IsolationOptions options;
    // The limit is 300 ms, which the message below gives as 0.3 s.
    options.slowAnswer = std::make_shared<automation::CallTimeLimit>(std::chrono::milliseconds(300));
    auto driver = isolatedDriver(options);
    // The clock starts once the component exists, so the time for starting the host and loading
    // the module does not count towards the five seconds allowed below.
    const auto start = std::chrono::steady_clock::now();
    const Failure hung = failureOf([&] { driver->callInt32("OpenSmen"); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(hung.status, status::callFailed);
    EXPECT_NE(hung.message.find("the component did not answer during OpenSmen for 0.3 s and was stopped"),
              std::string::npos)
        << hung.message;
}

// Asks twice, then stops: each question names the call and the time waited.
class AskTwice : public automation::SlowAnswerPolicy {
public:
    // The time between two questions about the same unanswered call.
    std::chrono::milliseconds interval() const override { return std::chrono::milliseconds(100); }
    bool keepWaiting(const automation::UnansweredCall& call, std::chrono::milliseconds waited,
                     automation::AnswerReady answerReady) override {
        // A slow start is also asked about. Letting it pass without a record keeps the two lists
        // to the member calls the test compares, however long the creation takes.
        if (call.kind == automation::CallKind::creation)
            return true;
        // The name is copied into a string, because the list is read after the call it belongs to
        // is over.
        asked.push_back(std::string(call.what));
        waits.push_back(waited);
        // During a real call the handle is valid; the test below calls a policy directly, without
        // a host, and passes -1.
        EXPECT_GE(answerReady, 0);
        // After the first question the list has one entry and waiting goes on; after the second it
        // has two, and the call is given up.
        return asked.size() < 2;
    }
    std::vector<std::string> asked;
    std::vector<std::chrono::milliseconds> waits;
};

TEST(IsolatedComponent, TheCreationGetsAtLeastAMinute) {
    using automation::CallKind;
    // The policy is asked directly with invented waiting times, so no minute has to pass. With a
    // limit of 10 ms a call is given up at 10 ms, while a creation goes on at 59 s and is given up
    // at 60 s.
    automation::CallTimeLimit limit(std::chrono::milliseconds(10));
    const std::string_view creation = "while it loaded module \"m.so\" and created \"X\"";
    EXPECT_FALSE(limit.keepWaiting({CallKind::call, "OpenSmen"}, std::chrono::milliseconds(10), -1));
    EXPECT_TRUE(limit.keepWaiting({CallKind::creation, creation}, std::chrono::seconds(59), -1));
    EXPECT_FALSE(limit.keepWaiting({CallKind::creation, creation}, std::chrono::seconds(60), -1));
    // The kind decides, not the words: a call that reads like a creation is a call.
    EXPECT_FALSE(limit.keepWaiting({CallKind::call, creation}, std::chrono::seconds(1), -1));
}

TEST(IsolatedComponent, ASlowAnswerIsAskedAboutUntilTheCallerStopsIt) {
    const HostileMode mode("hang");
    // The test keeps its own share of the policy, so it can read what was asked after the failed
    // call.
    auto policy = std::make_shared<AskTwice>();
    automation::IsolationOptions options;
    options.slowAnswer = policy;
    auto driver = isolatedDriver(options);
    const Failure hung = failureOf([&] { driver->callInt32("OpenSmen"); });
    EXPECT_EQ(policy->asked, (std::vector<std::string>{"OpenSmen", "OpenSmen"}));
    ASSERT_EQ(policy->waits.size(), 2u);
    // The time handed over counts from the start of the call, not from the last question, so it
    // grows by about one interval of 100 ms. The check leaves 10 ms for rounding and timing.
    EXPECT_GE(policy->waits[1], policy->waits[0] + std::chrono::milliseconds(90));
    EXPECT_EQ(hung.status, status::callFailed);
}

TEST(IsolatedComponent, ADeathDuringCreationIsAFailedCreation) {
    const HostileMode mode("exit0", "(create)");
    // The backend asks this function for the module file of a ProgID; here each ProgID leads to
    // the test module, so nothing has to be registered.
    automation::IsolatedObjectFactory factory(automation::isolation::moduleBackend(
        [](const std::string&) { return fs::path(DRVTEST_HOSTILE_MODULE); }));
    const Failure created = failureOf([&] { factory.create("AddIn.tarvik_v2019y"); });
    EXPECT_EQ(created.status, status::callFailed);
    // A failed creation puts "cannot create" and the ProgID in front of the account, and the
    // account names the module as well, because the host can end while loading it or while making
    // the object.
    expectMatch(created.message,
                "^cannot create \"AddIn.tarvik_v2019y\": the component ended while it loaded "
                "module \".*drvtest_test_hostile.so\" and created \"AddIn.tarvik_v2019y\": it "
                "exited with status 0$");
}

// A creation started ahead (the window's start-up) is taken over by the next
// create() of its ProgID: the host started while the component was set to exit
// in its creation fails that create() even after the setting is gone, while
// another ProgID is created afresh. Its faults read as they would without.
TEST(IsolatedComponent, APreparedCreationIsTakenOverByItsProgIdOnly) {
    automation::IsolatedObjectFactory factory(automation::isolation::moduleBackend(
        [](const std::string&) { return fs::path(DRVTEST_HOSTILE_MODULE); }));
    std::string direct;
    {
        const HostileMode mode("exit0", "(create)");
        // The message of a creation without preparation is kept as the yardstick for the prepared
        // one.
        direct = failureOf([&] { factory.create("AddIn.tarvik_v2019y"); }).message;
        // The host must be started inside this block, while the mode is still set; that is what
        // sets it apart from one started later.
        factory.prepare("AddIn.tarvik_v2019y");
    }
    // The mode is gone by now, so a host started here would create the object without trouble. The
    // failure proves that the prepared host was taken over.
    const Failure prepared = failureOf([&] { factory.create("AddIn.tarvik_v2019y"); });
    EXPECT_EQ(prepared.status, status::callFailed);
    EXPECT_EQ(prepared.message, direct);

    {
        const HostileMode mode("exit0", "(create)");
        factory.prepare("AddIn.tarvik_v2019y");
    }
    // Had the prepared host been used for this other ProgID, the creation would fail, since that
    // host was started to exit.
    driver::DriverObject other(factory.create("DrvTest.Hostile"));
    EXPECT_EQ(other.readText("EmptyText"), u"");
    // The one prepared was let go: the next create of its ProgID starts afresh.
    driver::DriverObject again(factory.create("AddIn.tarvik_v2019y"));
    EXPECT_EQ(again.readText("EmptyText"), u"");
}

TEST(IsolatedComponent, APreparedCreationOfAnUnknownProgIdFailsAsWithout) {
    // An empty optional means that there is no module for the ProgID, so the creation fails for
    // want of a file.
    automation::IsolatedObjectFactory factory(automation::isolation::moduleBackend(
        [](const std::string&) -> std::optional<fs::path> { return std::nullopt; }));
    const std::string direct = failureOf([&] { factory.create("Nowhere.Registered"); }).message;
    // prepare() does not report the failure itself: an exception here would end the test. The
    // account comes from the create() that follows.
    factory.prepare("Nowhere.Registered");
    EXPECT_EQ(failureOf([&] { factory.create("Nowhere.Registered"); }).message, direct);
    // Guards the comparison above, which two empty messages would also pass.
    EXPECT_FALSE(direct.empty());
}

TEST(IsolatedComponent, ADeathWhileListingProgIdsIsAFailure) {
    // The place "(entry)" makes the module crash before any object is asked for. The account
    // therefore speaks only of loading the module and lacks the "and created" part of a failed
    // creation.
    const HostileMode mode("segfault", "(entry)");
    const Failure listed = failureOf([] { automation::isolatedModuleProgIds(DRVTEST_HOSTILE_MODULE); });
    EXPECT_EQ(listed.status, status::callFailed);
    expectMatch(listed.message,
                "^the component ended while it loaded module \".*drvtest_test_hostile.so\": " + crashCause +
                    "$");
}

TEST(IsolatedComponent, ProgIdsAreListedInAHost) {
    const auto ids = automation::isolatedModuleProgIds(DRVTEST_HOSTILE_MODULE);
    // Stops the test here on an empty list, as the next line reads its first element.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], "DrvTest.Hostile");
}

TEST(IsolatedComponent, AZeroFilledModuleFailsItsCreationOnly) {
    // The process id in the folder's name keeps test runs that go on at the same time apart.
    const fs::path folder = fs::temp_directory_path() / ("drvtest-zero-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path copy = folder / "zero_tail.so";
    fs::copy_file(DRVTEST_HOSTILE_MODULE, copy, fs::copy_options::overwrite_existing);
    {
        // Full size, everything after the first page zero: a preallocated
        // copy that was interrupted.
        std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = fs::file_size(copy);
        // The first 4096 bytes stay as they are, so the file still begins like a real module. The
        // zeros cover exactly the rest, size - 4096 bytes, and the file keeps its full length.
        file.seekp(4096);
        const std::string zeros(size - 4096, '\0');
        file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    automation::IsolatedObjectFactory factory(
        automation::isolation::moduleBackend([&](const std::string&) { return copy; }));
    const Failure created = failureOf([&] { factory.create("AddIn.tarvik_v2019y"); });
    // Which failure it is stays open: the loader may refuse the file or crash on it. The test asks
    // only for some failure whose message names the file.
    EXPECT_TRUE(automation::failed(created.status));
    EXPECT_NE(created.message.find("zero_tail.so"), std::string::npos) << created.message;
    fs::remove_all(folder);
}

TEST(IsolatedComponent, ALateWriteFromAThreadEndsTheHostNotTheCaller) {
    const HostileMode mode("late-write", "SpeedPort");
    auto driver = isolatedDriver();
    std::int32_t speed = 19200;
    // The put itself has to succeed, as an exception here would end the test; the harm comes
    // later, from a thread the component leaves behind.
    driver->put("SpeedPort", Variant::byRef(&speed));
    Failure later;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // When the thread writes is not known, so the test keeps calling until one call fails, for ten
    // seconds at most. If none fails, the status stays ok and the check below reports it.
    while (later.status == status::ok && std::chrono::steady_clock::now() < deadline) {
        later = failureOf([&] { driver->readInt32("NumKKM"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(automation::componentGone(later.status)) << later.message;
    EXPECT_NE(later.message.find("the component ended during NumKKM"), std::string::npos) << later.message;
}

// Standard error, caught in a file while it lives.
class CaughtStderr {
public:
    // Descriptor 2 itself is redirected, not a stream object, so output of this process is caught
    // whichever way it is written. The order matters: flush what is buffered, save the old
    // descriptor, and only then put the file in its place.
    CaughtStderr() : file_(fs::temp_directory_path() / ("drvtest-stderr-" + std::to_string(::getpid()))) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        // O_TRUNC clears what an earlier run with the same process id may have left, and 0600
        // keeps the file to its owner.
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Restores first in case text() was not called, so that standard error does not stay bound to
    // a file that is about to be removed.
    ~CaughtStderr() {
        restore();
        fs::remove(file_);
    }
    // Ends the catching before it reads: restore() flushes the rest into the file and gives
    // standard error back. Whatever is written after this call goes to the real standard error and
    // is not in the text.
    std::string text() {
        restore();
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void restore() {
        // Setting saved_ back to -1 makes a second call do nothing. This is needed because text()
        // restores and the destructor restores again; closing the old number twice could hit a
        // descriptor opened in between.
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
    }
    fs::path file_;
    int saved_ = -1;
};

TEST(IsolatedComponent, AComponentsOutputIsMarkedAndItsControlCharactersShown) {
    std::string text;
    {
        // The driver lives in an inner block so that its host is let go before text() ends the
        // catching; output passed on later would miss the file.
        CaughtStderr caught;
        {
            const HostileMode mode("chatter");
            auto driver = isolatedDriver();
            EXPECT_EQ(driver->callInt32("OpenSmen"), 0);
        }
        text = caught.text();
    }
    // Each control character appears as a backslash, x and two digits, and the text behind the NUL
    // is still there, so the line is handled by its length and not as a C string.
    EXPECT_NE(text.find("[component] noise \\x1B[31mred\\x1B[0m \\x07 bell\\x0D over\\x00after the NUL\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[component] to stderr: \\x1B]0;title\\x07\n"), std::string::npos) << text;
    // The raw escape byte must be gone everywhere; a terminal that received it would act on the
    // component's output.
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(IsolatedComponent, TheTraceSaysWhereTheHostRefusedWhatTheComponentDid) {
    struct Lines : automation::TraceSink {
        // The line is only a view during the call, so it is copied into a string of its own.
        void write(std::string_view line) override { lines.emplace_back(line); }
        std::vector<std::string> lines;
    };
    auto sink = std::make_shared<Lines>();
    // The tracing wrapper sits between the driver and the isolated object, so it records the
    // answer as it came from the host, including the host's refusal.
    driver::DriverObject driver(std::make_unique<automation::TracingDispatch>(
        isolated("DrvTest.Hostile"), sink, automation::TraceSecrets{}));
    (void)failureOf([&] { driver.put("ChangeArgumentKind", Variant(std::int32_t{1})); });
    // One access gives one line; the assertion also guards the reading of lines[0] below.
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_NE(
        sink->lines[0].find(R"("status":"0x80004005","status_name":"E_FAIL","description":"the component )"
                            R"(broke the calling rules: argument 1: the component changed its kind)"),
        std::string::npos)
        << sink->lines[0];
}

TEST(IsolatedComponent, TheTraceHoldsTheFatalCallWithItsCause) {
    struct Lines : automation::TraceSink {
        void write(std::string_view line) override { lines.emplace_back(line); }
        std::vector<std::string> lines;
    };
    // The mode must be set before the object is made further down, as that is when the host
    // starts.
    const HostileMode mode("exit3");
    auto sink = std::make_shared<Lines>();
    driver::DriverObject driver(std::make_unique<automation::TracingDispatch>(
        isolated("AddIn.tarvik_v2019y"), sink, automation::TraceSecrets{}));
    (void)failureOf([&] { driver.callInt32("OpenSmen"); });
    // The call that the host does not survive still gets its line, with the way the host ended as
    // its description.
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_NE(sink->lines[0].find(R"("member":"OpenSmen","kind":"method")"), std::string::npos)
        << sink->lines[0];
    EXPECT_NE(sink->lines[0].find(R"("status_name":"RPC_S_CALL_FAILED","description":"the component ended )"
                                  R"(during OpenSmen: it exited with status 3")"),
              std::string::npos)
        << sink->lines[0];
}

// ---- The host is contained ----------------------------------------------------

// A process's state letter and process group, from /proc; nothing when it is
// gone.
struct ProcessState {
    // The question mark stands until a real state letter has been read.
    char state = '?';
    pid_t group = 0;
};

// For a line such as "41 (a) b) S 7 41" the search from the right finds the second ')', and the
// fields behind it give state S, parent 7 and group 41. Searching from the left would stop inside
// the command and misread everything after it. A file that cannot be opened, because the process
// is gone, gives an empty first line and no value.
std::optional<ProcessState> processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    // "PID (COMMAND) STATE PPID PGRP ...": the command may hold anything.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    ProcessState state;
    pid_t parent = 0;
    rest >> state.state >> parent >> state.group;
    // The stream has failed if one of the three fields was missing or unreadable, and then nothing
    // is returned instead of a half-filled state.
    return rest ? std::optional(state) : std::nullopt;
}

// The processes of `group` that still run (a zombie has ended).
std::vector<pid_t> runningMembers(pid_t group) {
    std::vector<pid_t> members;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // /proc also holds entries that are no processes, such as meminfo; only names made of
        // digits alone are process ids, and only those can go to stol.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // A process may end between the listing and this read. It then has no state and is passed
        // over, which is right for a list of those still running.
        if (const auto state = processState(pid); state && state->group == group && state->state != 'Z')
            members.push_back(pid);
    }
    return members;
}

// Waits (a few seconds at most: a killed process takes a moment to go) until
// no process of `group` runs; the ones still running then.
std::vector<pid_t> membersLeft(pid_t group) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto members = runningMembers(group);
    while (!members.empty() && std::chrono::steady_clock::now() < deadline) {
        // Pauses between looks, since each one reads through the whole of /proc.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        members = runningMembers(group);
    }
    return members;
}

// What the component forks ends with its host, whether the host is let go
// with its object or all hosts are ended at once (a bench that ends on a
// signal).
TEST(IsolatedComponent, WhatTheComponentForkedEndsWithItsHost) {
    for (const bool endAll : {false, true}) {
        SCOPED_TRACE(endAll ? "all hosts ended" : "let go");
        const HostileMode mode("fork-and-stay");
        pid_t group = 0;
        {
            auto driver = isolatedDriver();
            // In this mode the component forks and answers the process id of its child, which
            // leads the test to the host's group.
            const pid_t forked = driver->callInt32("OpenSmen");
            ASSERT_GT(forked, 0);
            const auto state = processState(forked);
            ASSERT_TRUE(state);
            group = state->group;
            // The host leads a group of its own, which its forked child is in.
            EXPECT_NE(group, ::getpgrp());
            // The fork alone does no harm to the host: it still answers.
            EXPECT_EQ(driver->readInt32("NumKKM"), 0);
            if (endAll) {
                // The driver object is still alive here, so the hosts end behind its back. The
                // next call finds that out and reports the signal that ended the host.
                automation::endAllComponentHosts();
                EXPECT_EQ(membersLeft(group), std::vector<pid_t>{});
                const Failure after = failureOf([&] { driver->readInt32("NumKKM"); });
                expectMatch(after.message, "the component ended during NumKKM: signal 9 \\(SIGKILL\\)$");
            }
        }
        // Checked after the block, when the driver is gone. In the first round this is what ends
        // the group; in the second it is empty already.
        EXPECT_EQ(membersLeft(group), std::vector<pid_t>{});
    }
}

// A child's group ends with it, whether it ends by itself or is ended.
TEST(ChildProcessTest, ItsGroupEndsWithIt) {
    struct Case {
        const char* name;
        const char* script; // writes a background process's pid to descriptor 3
        bool killed;
    };
    // In the second script exec puts sleep in the place of the shell, so the child itself still
    // runs when it is killed. In the first the shell exits at once and leaves the background
    // process behind.
    const Case cases[] = {
        {"ended by itself", "sleep 60 & echo $! >&3; exit 0", false},
        {"killed", "sleep 60 & echo $! >&3; exec sleep 60", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int report[2];
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        platform::UniqueHandle reportRead(report[0]);
        platform::UniqueHandle reportWrite(report[1]);
        platform::UniqueHandle quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        // The first handle of the setup becomes the child's descriptor 3, which the script writes
        // to; the second takes its output.
        platform::ChildProcess child("/bin/sh", {"-c", c.script}, {reportWrite.get(), quiet.get()});
        // The parent's own writing end has to go. If it stayed open, a script that ended without
        // writing would leave the read below waiting for ever.
        reportWrite.reset();
        // One byte of the zeroed buffer is left out of the read, so the text ends with a NUL for
        // atol.
        char text[32] = {};
        ASSERT_GT(::read(reportRead.get(), text, sizeof text - 1), 0);
        const pid_t background = static_cast<pid_t>(std::atol(text));
        ASSERT_GT(background, 0);
        const auto state = processState(background);
        ASSERT_TRUE(state);
        // The child leads a group numbered like its own process id, and the background process it
        // started belongs to it.
        EXPECT_EQ(state->group, static_cast<pid_t>(child.id()));
        if (c.killed) {
            child.kill();
        } else {
            const auto ended = child.waitFor(std::chrono::seconds(30));
            ASSERT_TRUE(ended);
            EXPECT_EQ(platform::describeEnding(*ended), "it exited with status 0");
        }
        // The background process would sleep for 60 s, far longer than the ten seconds
        // membersLeft() waits, so an empty list means that it was ended and did not just finish.
        EXPECT_EQ(membersLeft(static_cast<pid_t>(child.id())), std::vector<pid_t>{});
    }
}

// What became of a bench run in a child process of the test's, so that a
// bench that is stopped or killed does not stop or kill the test.
std::string benchOutcome(const std::function<std::string()>& work) {
    // A fork copies only the forking thread: with others running, a lock
    // one of them held would never be let go in the child.
    std::size_t threads = 0;
    // Each entry of this folder is one thread of the process, the calling one included, so the
    // only count that permits the fork is 1.
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task"))
        ++threads;
    // The reason is returned as an outcome like any other; the callers expect an empty text, so
    // the test fails and shows it.
    if (threads != 1)
        return "the test runs " + std::to_string(threads) + " threads; it cannot fork a bench";
    int said[2];
    if (::pipe2(said, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t bench = ::fork();
    if (bench == 0) {
        ::close(said[0]);
        std::string problem;
        // An exception must not leave this branch, or the forked copy would go on running the test
        // program as a second process. Its text becomes the outcome instead.
        try {
            problem = work();
        } catch (const std::exception& e) {
            problem = e.what();
        }
        // _exit ends the copy without running the exit handlers or flushing the stream buffers it
        // inherited from the test program. The parent reads only after the child has ended, so the
        // text must fit into the pipe's buffer; a longer one would block this write.
        [[maybe_unused]] const auto written = ::write(said[1], problem.data(), problem.size());
        ::_exit(problem.empty() ? 0 : 1);
    }
    ::close(said[1]);
    // The parent has closed its writing end just before, so that reading the pipe stops once the
    // child has gone.
    platform::UniqueHandle reading(said[0]);
    std::string outcome;
    int waitStatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    for (;;) {
        // WNOHANG lets the loop keep its own deadline. WUNTRACED also reports a bench that was
        // stopped, which would otherwise look like one that is still at work until the time runs
        // out.
        const pid_t done = ::waitpid(bench, &waitStatus, WNOHANG | WUNTRACED);
        if (done == bench && WIFSTOPPED(waitStatus)) {
            // A stopped process does not go on by itself, so it is killed and then waited for,
            // which leaves no zombie.
            outcome = "the bench was stopped by " + platform::signalName(WSTOPSIG(waitStatus));
            ::kill(bench, SIGKILL);
            ::waitpid(bench, &waitStatus, 0);
            return outcome;
        }
        if (done == bench)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(bench, SIGKILL);
            ::waitpid(bench, &waitStatus, 0);
            return "the bench did not finish";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFSIGNALED(waitStatus))
        return "the bench was ended: " + platform::describeEnding(waitStatus);
    char buffer[4096];
    ssize_t got = 0;
    // An empty result with exit status 0 is the success the callers look for; a failed exit
    // without any text is put into words below.
    while ((got = ::read(reading.get(), buffer, sizeof buffer)) > 0)
        outcome.append(buffer, static_cast<std::size_t>(got));
    if (outcome.empty() && WEXITSTATUS(waitStatus) != 0)
        outcome = "the bench " + platform::describeEnding(waitStatus);
    return outcome;
}

// The host's filter refuses a signal to the bench or its group: the call
// answers the refusal's errno, and the bench and its component go on.
TEST(IsolatedComponent, TheComponentCannotSignalTheBench) {
#if !defined(__x86_64__) && !defined(__aarch64__)
    GTEST_SKIP() << "the host has no signal filter for this architecture";
#endif
    for (const char* harm : {"kill-parent", "stop-parent", "kill-parent-group"}) {
        SCOPED_TRACE(harm);
        const HostileMode mode(harm);
        const std::string outcome = benchOutcome([] {
            // A group of its own: a signal that gets through to the bench's
            // group must not reach the test.
            if (::setpgid(0, 0) != 0)
                return std::string("the bench cannot lead a group: ") + std::strerror(errno);
            auto driver = isolatedDriver();
            // The component tries to send the signal and answers the errno it got. EPERM is the
            // refusal wanted here; any other number is reported as the problem.
            const std::int32_t answered = driver->callInt32("OpenSmen");
            if (answered != EPERM)
                return "the signal was not refused: " + std::to_string(answered);
            // An answer after the attempt shows that neither the bench nor the host was ended or
            // stopped.
            return driver->readInt32("NumKKM") == 0 ? std::string() : std::string("no answer after");
        });
        EXPECT_EQ(outcome, "");
    }
}

// A signal to the bench's process group (Ctrl+C in a terminal, a CI job
// that is cancelled) does not reach the host, whatever the bench does with it.
TEST(IsolatedComponent, TheBenchsGroupSignalsDoNotReachTheHost) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(platform::signalName(signal));
        const HostileMode mode("plain");
        const std::string outcome = benchOutcome([signal] {
            // kill(0, ...) below reaches each process in the caller's group, so the bench first
            // leaves the group it shares with the test.
            if (::setpgid(0, 0) != 0)
                return std::string("the bench cannot lead a group: ") + std::strerror(errno);
            // Without this the bench would be ended by its own signal before it could ask the host
            // again.
            std::signal(signal, SIG_IGN);
            auto driver = isolatedDriver();
            // Makes sure that the host is up before the signal is sent; otherwise a failed start
            // could be taken for the signal's effect.
            if (driver->readInt32("NumKKM") != 0)
                return std::string("no first answer");
            ::kill(0, signal);
            return driver->readInt32("NumKKM") == 0 ? std::string() : std::string("no answer after");
        });
        EXPECT_EQ(outcome, "");
    }
}

TEST(IsolatedComponent, AnAllocationPastTheMemoryLimitFailsTheCall) {
    const HostileMode mode("allocate");
    automation::IsolationOptions options;
    options.hostMemoryMiB = 256;
    auto driver = isolatedDriver(options);
    const Failure allocated = failureOf([&] { driver->callInt32("OpenSmen"); });
#if defined(DRVTEST_SANITIZED)
    // The sanitizer's allocator may end the host on the first refusal.
    if (allocated.status == status::callFailed) {
        expectMatch(allocated.message, "the component ended during OpenSmen: ");
        return;
    }
#endif
    // The refused allocation comes back as an exception of the component's own, not as the death
    // of the host.
    EXPECT_EQ(allocated.status, status::exception) << allocated.message;
    std::smatch got;
    ASSERT_TRUE(std::regex_search(allocated.message, got, std::regex("no memory after ([0-9]+) MiB")))
        << allocated.message;
    // The amount it reached cannot be more than the limit. The check sets no lower bound, because
    // the host's own memory counts too.
    EXPECT_LE(std::stoi(got[1]), 256);
    // It freed what it had, and answers on.
    EXPECT_EQ(driver->readInt32("NumKKM"), 0);
}

TEST(IsolatedComponent, TheDefaultMemoryLimitIsHalfThePhysicalMemory) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    // The first line of the file holds the name, the amount and its unit; reading by words takes
    // the first two.
    ASSERT_TRUE(meminfo >> key >> kib);
    ASSERT_EQ(key, "MemTotal:");
    // The amount is in KiB: dividing by 1024 gives MiB and by 2 the half. A machine with 8388608
    // KiB gets a limit of 4096 MiB.
    EXPECT_EQ(automation::defaultHostMemoryMiB(), kib / 2048);
}

// Straight through the object's interface: what the texts cross is the
// channel, not the driver layer's messages.
TEST(IsolatedComponent, HugeTextsCrossTheChannel) {
    const HostileMode mode("huge-text");
    auto object = isolated("AddIn.tarvik_v2019y");
    automation::DispId id = 0;
    // The id found here serves both calls below. The component tells them apart by the argument:
    // with one it fills the text, without one it raises the exception.
    ASSERT_EQ(object->lookup(u"OpenSmen", id), status::ok);
    std::u16string text = u"short";
    Variant byRef[] = {Variant::byRef(&text)};
    automation::ExceptionInfo exception;
    EXPECT_EQ(object->invoke(id, automation::invokeMethod, byRef, nullptr, exception), status::ok);
    // Twenty million UTF-16 characters are 40 MB, which must come back in full through the
    // reference; the next check looks at each of them.
    EXPECT_EQ(text.size(), 20000000u);
    EXPECT_EQ(text.find_first_not_of(u'h'), std::u16string::npos);

    Variant result;
    EXPECT_EQ(object->invoke(id, automation::invokeMethod, {}, &result, exception), status::exception);
    EXPECT_EQ(exception.source, u"Hostile");
    // 25 << 20 is 26214400 characters, about 52 MB as UTF-16, so the description of an exception
    // can be even larger than an argument.
    EXPECT_EQ(exception.description.size(), 25u << 20);
    EXPECT_EQ(exception.description.find_first_not_of(u'd'), std::u16string::npos);
    // The host answers on.
    driver::DriverObject driver(std::move(object));
    EXPECT_EQ(driver.readInt32("NumKKM"), 0);
}

// A host that does not end cleanly as its object is let go is told to the
// owner of the options, which cannot hear it from the object's destructor.
TEST(IsolatedComponent, ACrashAtTheReleaseIsReported) {
    struct Case {
        const char* mode;
        std::string account; // a pattern; empty: none
    };
    const Case cases[] = {
        {"plain", ""},
        {"release-crash", "^the component ended while it was let go: " + crashCause + "$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const HostileMode mode(c.mode);
        automation::IsolationOptions options;
        // The test and the connection share this collector through the pointer, so it outlives the
        // driver that writes to it.
        options.releaseFailures = std::make_shared<automation::ReleaseFailures>();
        {
            auto driver = isolatedDriver(options);
            // The component works normally until it is let go, so an account can only stem from
            // the release at the end of this block.
            EXPECT_EQ(driver->readInt32("NumKKM"), 0);
        }
        // Read after the block has closed, because the accounts come in while the driver is
        // destroyed.
        const auto accounts = options.releaseFailures->accounts();
        if (c.account.empty()) {
            EXPECT_TRUE(options.releaseFailures->empty());
            EXPECT_EQ(accounts, std::vector<std::string>{});
            continue;
        }
        EXPECT_FALSE(options.releaseFailures->empty());
        ASSERT_EQ(accounts.size(), 1u);
        expectMatch(accounts[0], c.account);
    }
}

// ---- The bench's window, handed to the host --------------------------------------

TEST(IsolatedComponent, TheHostNamesTheBenchsWindowToTheComponentAsItChanges) {
    const HostileMode mode("owner-window");
    automation::IsolationOptions options;
    // The options are passed on by value, but the pointer in them is shared, so an id set later
    // reaches a host that already runs.
    options.ownerWindow = std::make_shared<automation::OwnerWindowId>();
    const auto driver = isolatedDriver(options);
    // Before the window has an id, the host names none.
    EXPECT_EQ(driver->readText("OpenSmen"), u"");
    // 0x2200007 is 35651591; in this mode the component answers the window it was told as a
    // decimal text.
    options.ownerWindow->set(0x2200007);
    EXPECT_EQ(driver->readText("OpenSmen"), u"35651591");
    // Its native window changed.
    options.ownerWindow->set(77);
    EXPECT_EQ(driver->readText("OpenSmen"), u"77");
    // Zero means no window and takes back the one named before.
    options.ownerWindow->set(0);
    EXPECT_EQ(driver->readText("OpenSmen"), u"");
}

TEST(IsolatedComponent, TheFactoryHandsItsWindowToObjectsMadeBeforeAndAfter) {
    const HostileMode mode("owner-window");
    automation::IsolatedObjectFactory factory(automation::isolation::moduleBackend(
        [](const std::string&) { return fs::path(DRVTEST_HOSTILE_MODULE); }));
    driver::DriverObject before(factory.create("AddIn.tarvik_v2019y"));
    EXPECT_EQ(before.readText("OpenSmen"), u"");
    // Through the interface the window knows, as the bench's window hands it.
    automation::ObjectFactory& asTheWindowSeesIt = factory;
    // Set between the two creations: the first object has to learn of the window afterwards, with
    // its next call, and the second from its start.
    asTheWindowSeesIt.setOwnerWindow(4194310);
    driver::DriverObject after(factory.create("AddIn.tarvik_v2019y"));
    EXPECT_EQ(before.readText("OpenSmen"), u"4194310");
    EXPECT_EQ(after.readText("OpenSmen"), u"4194310");
}

// A window id no X11 window can have is refused by the host, said on the
// bench's standard error, and the calls go on without an owner.
TEST(IsolatedComponent, AWindowTheHostCannotTakeLeavesTheComponentWithoutOne) {
    const HostileMode mode("owner-window");
    automation::IsolationOptions options;
    options.ownerWindow = std::make_shared<automation::OwnerWindowId>();
    const auto driver = isolatedDriver(options);
    // A usable window comes first, so the empty answer below proves that a refused id clears the
    // old one instead of leaving 5 in force.
    options.ownerWindow->set(5);
    EXPECT_EQ(driver->readText("OpenSmen"), u"5");
    // 1 << 40 is 1099511627776, the number the message names; an X11 window id has at most 32
    // bits.
    options.ownerWindow->set(std::uint64_t{1} << 40);
    testing::internal::CaptureStderr();
    const std::u16string named = driver->readText("OpenSmen");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(named, u"");
    EXPECT_NE(said.find("window 1099511627776 is no X11 window"), std::string::npos) << said;
    // Once said, not again with every call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(driver->readText("OpenSmen"), u"");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- The host refuses malformed requests ---------------------------------------

class RawHost {
public:
    // Starts the real host program but speaks to it over a plain socket, so a test can send bytes
    // the bench itself would not. The host's end of the socket becomes its descriptor 3, which the
    // argument names; the test's copy of that end is closed when the constructor returns.
    RawHost() {
        int channel[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel);
        bench_ = platform::UniqueHandle(channel[0]);
        platform::UniqueHandle host(channel[1]);
        int output[2];
        ::pipe2(output, O_CLOEXEC);
        platform::UniqueHandle read(output[0]);
        platform::UniqueHandle write(output[1]);
        child_ = std::make_unique<platform::ChildProcess>(
            automation::hostProgramPath(), std::vector<std::string>{"--channel", "3"},
            platform::ChildProcess::Setup{host.get(), write.get()});
        // Only the host may hold the writing end, or the relay would not see the output end when
        // the host does.
        write.reset();
        // Something has to read the host's output, because a pipe that fills up would block the
        // host in the middle of an answer.
        relay_ = std::make_unique<automation::isolation::OutputRelay>(std::move(read));
    }
    void send(const std::vector<unsigned char>& bytes) {
        // MSG_NOSIGNAL turns a send to a host that has ended into an error the assertion shows,
        // instead of a SIGPIPE that would end the test program.
        ASSERT_EQ(::send(bench_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The next answer's type and payload.
    std::pair<int, std::vector<unsigned char>> answer() {
        // The header has twelve bytes: the version at 0, the type at 2, the request's number at 4
        // and the length of the payload at 8. MSG_WAITALL makes recv wait for all of them, as a
        // stream may deliver fewer at a time.
        unsigned char header[12];
        EXPECT_EQ(::recv(bench_.get(), header, sizeof header, MSG_WAITALL), 12);
        std::uint16_t type = 0;
        std::uint32_t length = 0;
        std::memcpy(&type, header + 2, 2);
        std::memcpy(&length, header + 8, 4);
        std::vector<unsigned char> payload(length);
        if (length != 0) {
            EXPECT_EQ(::recv(bench_.get(), payload.data(), length, MSG_WAITALL),
                      static_cast<ssize_t>(length));
        }
        return {type, payload};
    }
    platform::ChildProcess& child() { return *child_; }

private:
    platform::UniqueHandle bench_;
    std::unique_ptr<platform::ChildProcess> child_;
    std::unique_ptr<automation::isolation::OutputRelay> relay_;
};

// The payload of a refusal starts with its reason, an 8-bit text.
std::string reasonOf(const std::vector<unsigned char>& payload) {
    automation::protocol::Reader reader(payload);
    std::string reason;
    reader.text8(reason);
    return reason;
}

// The payload goes in between begin() and finish() exactly as given, without a check, so a test
// can build a frame that is sound on the outside and malformed within. The requests carry the
// number 5.
std::vector<unsigned char> frame(automation::protocol::Type type, std::vector<unsigned char> payload) {
    std::vector<unsigned char> out;
    automation::protocol::Writer writer(out);
    writer.begin(type, 5);
    out.insert(out.end(), payload.begin(), payload.end());
    writer.finish();
    return out;
}

TEST(ComponentHost, RefusesAMalformedRequestAndServesOn) {
    RawHost host;
    // An invoke whose name reaches past the payload.
    host.send(frame(automation::protocol::Type::invoke, {200, 0, 0, 0, 'A', 0}));
    // The first four bytes announce 200 characters, lowest byte first, but only one follows. The
    // frame's own length is right, so the host can find the next request and serve on.
    auto [type, payload] = host.answer();
    EXPECT_EQ(type, static_cast<int>(automation::protocol::Type::refused));
    EXPECT_NE(reasonOf(payload).find("a malformed request: a text of 200 characters"), std::string::npos)
        << reasonOf(payload);
    // An answer type sent as a request.
    host.send(frame(automation::protocol::Type::pong, {}));
    EXPECT_EQ(host.answer().first, static_cast<int>(automation::protocol::Type::refused));
    // A lookup before there is an object.
    host.send(frame(automation::protocol::Type::lookup, {1, 0, 0, 0, 'A', 0}));
    EXPECT_NE(reasonOf(host.answer().second).find("no object yet"), std::string::npos);
    // Still serving.
    host.send(frame(automation::protocol::Type::ping, {1, 2, 3}));
    // A ping sends its payload back unchanged, which shows that the stream is still in step after
    // three refusals.
    const auto pong = host.answer();
    EXPECT_EQ(pong.first, static_cast<int>(automation::protocol::Type::pong));
    EXPECT_EQ(pong.second, (std::vector<unsigned char>{1, 2, 3}));
}

// The owner request: a window taken, one refused with its reason, malformed
// ones refused; the host serves on after each.
TEST(ComponentHost, TakesTheBenchsWindowAndRefusesOneItCannotTake) {
    namespace protocol = automation::protocol;
    const auto owner = [](std::uint64_t window) {
        std::vector<unsigned char> payload(sizeof window);
        std::memcpy(payload.data(), &window, sizeof window);
        return frame(protocol::Type::owner, payload);
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> request;
        protocol::Type answer;
        automation::Status status;
        const char* says;
    };
    // The two kinds of failure are answered differently. An id that reads well but cannot be a
    // window is answered with ownerTaken, a status and a reason; 1 << 32 is the first number too
    // wide. A payload of three or nine bytes instead of eight does not read at all and is refused.
    const Case cases[] = {
        {"a window", owner(0x2200007), protocol::Type::ownerTaken, status::ok, ""},
        {"none", owner(0), protocol::Type::ownerTaken, status::ok, ""},
        {"an id wider than an X11 window's", owner(std::uint64_t{1} << 32), protocol::Type::ownerTaken,
         status::invalidArg, "window 4294967296 is no X11 window"},
        {"all ones", owner(~std::uint64_t{0}), protocol::Type::ownerTaken, status::invalidArg,
         "is no X11 window"},
        {"a window cut short", frame(protocol::Type::owner, {7, 0, 0}), protocol::Type::refused, status::ok,
         "a malformed request: the payload ends inside a 64-bit number"},
        {"bytes after the window", frame(protocol::Type::owner, {7, 0, 0, 0, 0, 0, 0, 0, 9}),
         protocol::Type::refused, status::ok, "a malformed request: 1 bytes after the end"},
    };
    RawHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.send(c.request);
        const auto [type, payload] = host.answer();
        ASSERT_EQ(type, static_cast<int>(c.answer));
        if (c.answer == protocol::Type::refused) {
            EXPECT_NE(reasonOf(payload).find(c.says), std::string::npos) << reasonOf(payload);
        } else {
            protocol::Reader reader(payload);
            protocol::OwnerAnswer answer;
            ASSERT_TRUE(protocol::readOwnerAnswer(reader, answer)) << reader.problem();
            EXPECT_EQ(answer.status, c.status);
            EXPECT_NE(answer.message.find(c.says), std::string::npos) << answer.message;
            // A reason comes exactly with a failed status. The search above cannot show this for
            // the good rows, since an empty text is found in any message.
            EXPECT_EQ(answer.message.empty(), c.status == status::ok);
        }
        // A ping after each row shows that the request did not disturb the host for the next one.
        host.send(frame(protocol::Type::ping, {4}));
        EXPECT_EQ(host.answer().first, static_cast<int>(protocol::Type::pong));
    }
}

TEST(ComponentHost, AFrameItCannotFollowEndsIt) {
    RawHost host;
    // The first field says version 9. With an unknown version the rest of the header, and so the
    // start of the next frame, cannot be relied on; the host therefore answers once and exits with
    // status 2 instead of serving on.
    host.send({9, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    const auto [type, payload] = host.answer();
    EXPECT_EQ(type, static_cast<int>(automation::protocol::Type::refused));
    EXPECT_NE(reasonOf(payload).find("protocol version 9"), std::string::npos) << reasonOf(payload);
    const auto ended = host.child().waitFor(std::chrono::seconds(5));
    ASSERT_TRUE(ended);
    EXPECT_EQ(platform::describeEnding(*ended), "it exited with status 2");
}

// A memory limit the host cannot read is a usage error naming the value; the
// range's ends are taken.
TEST(ComponentHost, ItsMemoryLimitIsChecked) {
    struct Case {
        const char* value;
        bool taken;
    };
    // 16 and 16777216 are the ends of the accepted range, and 15 and 16777217 lie just outside.
    // The other refused values need a strict reading: a number function such as strtol would skip
    // the blank in " 512" and stop quietly at the M of "512M".
    const Case cases[] = {{"16", true},    {"16777216", true},
                          {"15", false},   {"0", false},
                          {"-1", false},   {"", false},
                          {"512M", false}, {"16777217", false},
                          {" 512", false}, {"99999999999999999999999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        int channel[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
        platform::UniqueHandle bench(channel[0]);
        platform::UniqueHandle host(channel[1]);
        int output[2];
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        platform::UniqueHandle read(output[0]);
        platform::UniqueHandle write(output[1]);
        platform::ChildProcess child(automation::hostProgramPath(),
                                     {"--channel", "3", "--memory-limit", c.value},
                                     {host.get(), write.get()});
        // Both of the host's handles are closed here. The read loop below ends only when no one
        // holds the writing end any more, and the test must not be the one that does.
        host.reset();
        write.reset();
        if (c.taken) {
            // It serves: a ping comes back.
            const auto ping = frame(automation::protocol::Type::ping, {7});
            ASSERT_EQ(::send(bench.get(), ping.data(), ping.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(ping.size()));
            // Twelve bytes of header and one of payload; the byte at index 12 is the 7 that was
            // sent.
            unsigned char pong[13];
            EXPECT_EQ(::recv(bench.get(), pong, sizeof pong, MSG_WAITALL), 13);
            EXPECT_EQ(pong[12], 7);
            // Closing the channel is how a serving host is told to finish, which gives the exit
            // status 0 expected below. In the refused rows the host ends by itself.
            bench.reset();
        }
        const auto ended = child.waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(ended);
        std::string said;
        char buffer[1024];
        ssize_t got = 0;
        while ((got = ::read(read.get(), buffer, sizeof buffer)) > 0)
            said.append(buffer, static_cast<std::size_t>(got));
        if (c.taken) {
            EXPECT_EQ(platform::describeEnding(*ended), "it exited with status 0");
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(platform::describeEnding(*ended), "it exited with status 2");
            EXPECT_NE(
                said.find(std::string("drvtest-host: --memory-limit needs a whole number of MiB, got \"") +
                          c.value + "\"\n"),
                std::string::npos)
                << said;
        }
    }
}

// ---- The bench treats a malformed answer as a failed call --------------------

fs::path fakeHost(const std::string& name, const std::string& answer) {
    const fs::path script =
        fs::temp_directory_path() / ("drvtest-fake-host-" + name + "-" + std::to_string(::getpid()));
    // The stream is a temporary and is closed at the end of this statement. That matters, as Linux
    // refuses to run a file that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\nprintf '" << answer << "' >&3\nexec sleep 30\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(IsolatedComponent, AMalformedAnswerFailsTheCallAndEndsTheHost) {
    struct Case {
        const char* name;
        std::string answer; // printf's escapes
        const char* problem;
    };
    // The octal bytes form a header, lowest byte first: version 1, the type, the request's number,
    // the length. \201 is 129, the type that answers request type 1, and \205 is 133. The second
    // row carries number 7 where the first request has 1. The last row's header is right, but its
    // two payload bytes are too few.
    const Case cases[] = {
        {"garbage", "garbage and more garbage", "protocol version"},
        {"another sequence", "\\001\\000\\201\\000\\007\\000\\000\\000\\000\\000\\000\\000",
         "the answer to request 7 came for request 1"},
        {"the wrong answer type", "\\001\\000\\205\\000\\001\\000\\000\\000\\000\\000\\000\\000",
         "an answer of type 133 to a request of type 1"},
        {"a payload that does not read",
         "\\001\\000\\201\\000\\001\\000\\000\\000\\002\\000\\000\\000\\000\\000", "the payload ends inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        automation::IsolationOptions options;
        // The row's index, taken from its address in the table, gives each script a name of its
        // own.
        options.hostProgram = fakeHost(std::to_string(&c - cases), c.answer);
        const auto start = std::chrono::steady_clock::now();
        const Failure created =
            failureOf([&] { automation::createIsolated(DRVTEST_HOSTILE_MODULE, "X", options); });
        // Well below the 30 s the script sleeps, so the bench stopped it and did not wait for it
        // to end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(created.status, status::callFailed);
        EXPECT_NE(created.message.find("the component host sent a malformed answer while it loaded module"),
                  std::string::npos)
            << created.message;
        EXPECT_NE(created.message.find(c.problem), std::string::npos) << created.message;
        EXPECT_NE(created.message.find("; it was stopped"), std::string::npos) << created.message;
        fs::remove(options.hostProgram);
    }
}

TEST(IsolatedComponent, AMissingHostProgramIsAFailedCreation) {
    automation::IsolationOptions options;
    options.hostProgram = "/nonexistent/drvtest-host";
    const Failure created =
        failureOf([&] { automation::createIsolated(DRVTEST_HOSTILE_MODULE, "X", options); });
    // The system's reason for the failed start has to reach the caller, along with the path that
    // was tried.
    EXPECT_NE(
        created.message.find("cannot start the component host \"/nonexistent/drvtest-host\": No such file"),
        std::string::npos)
        << created.message;
}

TEST(ChildProcessTest, WaitStatusesInWords) {
    using platform::describeEnding;
    // W_EXITCODE packs an exit status and a signal the way wait delivers them, so the wording is
    // tested without starting a process. With a signal in it, the status counts as an end by that
    // signal.
    EXPECT_EQ(describeEnding(W_EXITCODE(0, 0)), "it exited with status 0");
    EXPECT_EQ(describeEnding(W_EXITCODE(3, 0)), "it exited with status 3");
    EXPECT_EQ(describeEnding(W_EXITCODE(0, SIGSEGV)), "signal 11 (SIGSEGV)");
    EXPECT_EQ(describeEnding(W_EXITCODE(0, SIGABRT) | WCOREFLAG), "signal 6 (SIGABRT), core dumped");
    EXPECT_EQ(describeEnding(W_EXITCODE(0, SIGKILL)), "signal 9 (SIGKILL)");
}

TEST(ChildProcessTest, MarkedLinesShowTheirControlCharacters) {
    // Escape and carriage return are spelled out, while the newline that ends the marked line is
    // added as a real one.
    EXPECT_EQ(automation::isolation::markedLine("a\x1b[2Jb\r"), "[component] a\\x1B[2Jb\\x0D\n");
}

} // namespace
