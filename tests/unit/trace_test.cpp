/*
 * Checks the JSON lines that tracing writes about calls to an automation component, and the file
 * they go to. A DriverObject talks to a tracing wrapper around a scripted component; the wrapper
 * passes each access on and hands a line about it to a sink in memory. Recorded lines get a fixed
 * time and duration before they are compared with lines built by hand. Other tests format a record
 * directly or write real files to check permissions, failures and links. The scripted component's
 * state outlives a test, so it is reset before use.
 */
#include "automation/error.h"
#include "automation/module_host.h"
#include "automation/trace.h"
#include "driver/catalogue.h"
#include "driver/command_run.h"
#include "driver/connection.h"
#include "driver/driver_object.h"
#include "recording_host.h"
#include "scripted_client.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using automation::Variant;

class MemorySink : public automation::TraceSink {
public:
    // Copies the line, because the view need not stay valid after the call.
    void write(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// The time and the duration differ from run to run; everything else of a
// line is compared exactly.
std::string withoutTimes(const std::string& line) {
    // The patterns are static so that they are compiled once. T and 0, put in their place, are the
    // values that line() writes.
    static const std::regex time(R"re("time":"[^"]*")re");
    static const std::regex duration(R"re("duration_us":\d+)re");
    return std::regex_replace(std::regex_replace(line, time, R"("time":"T")"), duration,
                              R"("duration_us":0)");
}

std::vector<std::string> withoutTimes(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        out.push_back(withoutTimes(line));
    }
    return out;
}

// A line with the fixed parts around the access-specific middle.
std::string line(const std::string& member, const std::string& kind, const std::string& args,
                 const std::string& result, const std::string& status = "0x00000000",
                 const std::string& statusName = "S_OK", const std::string& description = "") {
    // Nothing is escaped here: args holds finished JSON objects, result is JSON or the bare word
    // null, and description must come already escaped. The order of the fields is part of the
    // comparison.
    return R"({"time":"T","member":")" + member + R"(","kind":")" + kind + R"(","args":[)" + args +
           R"(],"result":)" + result + R"(,"status":")" + status + R"(","status_name":")" + statusName +
           R"(","description":")" + description + R"(","duration_us":0})";
}

// What a method call carries when the caller gives no argument: DISP_E_PARAMNOTFOUND, the
// automation convention for an omitted parameter. Property reads are expected without it.
const std::string omittedArg = R"({"vt":"VT_ERROR","byref":false,"value":"0x80020004"})";

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The script is shared by the tests of this process, so answers left by an earlier test
        // would otherwise decide this one.
        scripted::control().reset();
        // Made before the wrapper, which gets a shared reference to it; the test keeps its own to
        // read the lines.
        sink = std::make_shared<MemorySink>();
        // The catalogue's secret members, without a configured password to
        // compare with: every secret value is only masked.
        driver = std::make_unique<driver::DriverObject>(std::make_unique<automation::TracingDispatch>(
            automation::createFromModule(DRVTEST_SCRIPTED_MODULE, "DrvTest.Scripted"), sink,
            automation::TraceSecrets{.members = driver::secretMembers(), .isConfigured = {}}));
    }

    std::vector<std::string> lines() const { return withoutTimes(sink->lines); }

    std::shared_ptr<MemorySink> sink;
    std::unique_ptr<driver::DriverObject> driver;
};

// The catalogue's sale, with a fresh start's connection settings.
TEST_F(TraceTest, ASaleShowsEveryPutWithItsKindAndValue) {
    testing_support::RecordingHost host(*driver);
    // These four are put before the sale's own members, as the first four expected lines show.
    host.settings = {u"COM1", 19200, 7500, 0};
    const auto* sale = driver::findCommand("sale");
    ASSERT_NE(sale, nullptr);
    // Starts from the command's initial entries, so Section, TaxGroup and the others not set here
    // are traced with their initial values. 1.000 is sent as 1000 thousandths and 100.00 as 10000
    // hundredths; the quotes in the name must come out escaped.
    auto entries = sale->initialEntries();
    entries.set("Edit1", u"Товар \"А\"");
    entries.set("Edit2", u"1.000");
    entries.set("Edit3", u"100.00");
    scripted::control().setResult("Sale", Variant(std::int32_t{0}));

    ASSERT_EQ(sale->run(host, entries), driver::Outcome::Succeeded);

    // A put has no answer, so its result is a bare null and not an object of kind VT_EMPTY.
    const auto put = [](const std::string& member, const std::string& arg) {
        return line(member, "put", arg, "null");
    };
    // No write-back is scripted here, so after repeats value in the by-reference puts, and the
    // plain ones have no after at all.
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  put("NamePort", R"({"vt":"VT_BSTR|VT_BYREF","byref":true,"value":"COM1","after":"COM1"})"),
                  put("SpeedPort", R"({"vt":"VT_I4|VT_BYREF","byref":true,"value":19200,"after":19200})"),
                  put("TimeOut", R"({"vt":"VT_I4|VT_BYREF","byref":true,"value":7500,"after":7500})"),
                  put("NumKKM", R"({"vt":"VT_I4|VT_BYREF","byref":true,"value":0,"after":0})"),
                  put("NameGoods", R"({"vt":"VT_BSTR","byref":false,"value":"Товар \"А\""})"),
                  put("KolGoods", R"({"vt":"VT_I4|VT_BYREF","byref":true,"value":1000,"after":1000})"),
                  put("PriceGoods", R"({"vt":"VT_I4|VT_BYREF","byref":true,"value":10000,"after":10000})"),
                  put("Section", R"({"vt":"VT_I4","byref":false,"value":1})"),
                  put("TaxGroup", R"({"vt":"VT_I4","byref":false,"value":0})"),
                  put("IsMark", R"({"vt":"VT_UI1","byref":false,"value":0})"),
                  put("AttrRaschet", R"({"vt":"VT_I4","byref":false,"value":0})"),
                  put("TypeRaschet", R"({"vt":"VT_I4","byref":false,"value":4})"),
                  line("Sale", "method", omittedArg, R"({"vt":"VT_I4","value":0})"),
              }));
}

// Four different numbers follow the ways a password can get into a line: a plain argument, a
// by-reference argument, the value the component writes back into it, and the answer to a read.
// The second put is in capitals, so secret names have to match without regard to case, while the
// line keeps the caller's spelling.
TEST_F(TraceTest, TheOperatorPasswordIsNeverWrittenInTheClear) {
    std::int32_t variable = 987654;
    scripted::control().setWriteBack("passwordoper", Variant(std::int32_t{555111}));
    scripted::control().setResult("PasswordOper", Variant(std::u16string(u"424242")));
    driver->put("PasswordOper", Variant(std::int32_t{123456}));
    driver->put("PASSWORDOPER", automation::Variant::byRef(&variable));
    EXPECT_EQ(driver->readText("PasswordOper"), u"424242");

    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  line("PasswordOper", "put", R"({"vt":"VT_I4","byref":false,"value":"***"})", "null"),
                  line("PASSWORDOPER", "put",
                       R"({"vt":"VT_I4|VT_BYREF","byref":true,"value":"***","after":"***"})", "null"),
                  line("PasswordOper", "read", "", R"({"vt":"VT_BSTR","value":"***"})"),
              }));
    for (const auto& written : sink->lines) {
        for (const char* secret : {"123456", "987654", "555111", "424242"}) {
            EXPECT_EQ(written.find(secret), std::string::npos) << written;
        }
    }
}

// A secret equal to the configured password is written as ***, another one as ***x, so a trace
// tells a wrong password from the right one without showing either. The matcher compares text, so
// the integer 1111 and the text 1111 both match.
TEST(TraceLineTest, TheOperatorPasswordIsMarkedByWhetherItIsTheConfiguredOne) {
    const automation::SecretMatcher configured = [](const Variant& sent) {
        return automation::toText(sent) == u"1111";
    };
    // Formats a record made by hand and cuts the value out of the line. The 8 is the length of
    // "value": with its quotes and colon. The value then runs to the next closing brace, which
    // works because the masks contain none and an argument without a value after the call has no
    // further field.
    const auto argValue = [&](const Variant& sent, const automation::SecretMatcher& matcher) {
        automation::TraceRecord record;
        record.member = u"PasswordOper";
        record.flags = automation::invokePropertyPut;
        record.args.push_back({sent.vt(), sent, std::nullopt});
        const auto line =
            automation::traceLine(record, {.members = {u"PasswordOper"}, .isConfigured = matcher});
        const auto at = line.find("\"value\":");
        return line.substr(at + 8, line.find('}', at) - at - 8);
    };
    EXPECT_EQ(argValue(Variant(std::int32_t{1111}), configured), "\"***\"");
    EXPECT_EQ(argValue(Variant(std::u16string(u"1111")), configured), "\"***\"");
    EXPECT_EQ(argValue(Variant(std::int32_t{1112}), configured), "\"***x\"");
    EXPECT_EQ(argValue(Variant(std::u16string(u"abc")), configured), "\"***x\"");
    // Without a configured password to compare with, only the mask.
    EXPECT_EQ(argValue(Variant(std::int32_t{1112}), {}), "\"***\"");
}

// The variants point at port and speed, which the scripted component overwrites during the call.
// The first value therefore has to be kept before the call, or COM9 would show up as both value
// and after.
TEST_F(TraceTest, ByReferenceArgumentsShowTheirValueAfterTheCall) {
    std::u16string port = u"COM1";
    std::int32_t speed = 9600;
    scripted::control().setWriteBack("NamePort", Variant(std::u16string(u"COM9")));
    scripted::control().setWriteBack("SpeedPort", Variant(std::int32_t{115200}));
    driver->put("NamePort", automation::Variant::byRef(&port));
    driver->put("SpeedPort", automation::Variant::byRef(&speed));

    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  line("NamePort", "put",
                       R"({"vt":"VT_BSTR|VT_BYREF","byref":true,"value":"COM1","after":"COM9"})", "null"),
                  line("SpeedPort", "put",
                       R"({"vt":"VT_I4|VT_BYREF","byref":true,"value":9600,"after":115200})", "null"),
              }));
}

// Each failure is one line with the status, its name and the component's
// description; the driver layer still sees the failure unchanged.
TEST_F(TraceTest, FailuresAreTracedWithTheirStatusAndDescription) {
    // A name that is not found never gets as far as a call, so its line has the kind lookup and no
    // arguments.
    scripted::control().failLookup("Missing");
    // The quote, the line break and the backslash must each be escaped, or the record would no
    // longer be one line of valid JSON.
    scripted::control().failInvoke("Sale", automation::status::exception, u"Нет связи: \"COM1\"\n\\");
    // A status without a known name: the number is still written and status_name stays empty.
    scripted::control().failInvoke("Odd", static_cast<automation::Status>(0x80041234u));
    scripted::control().setResult("Text", Variant(std::u16string(u"abc")));

    EXPECT_THROW(driver->call("Missing"), automation::Error);
    EXPECT_THROW(driver->call("Sale"), automation::Error);
    EXPECT_THROW(driver->call("Odd"), automation::Error);
    // A result that does not convert fails above the automation layer; the
    // trace shows what the component answered.
    EXPECT_THROW(driver->callInt32("Text"), automation::Error);

    EXPECT_EQ(lines(), (std::vector<std::string>{
                           line("Missing", "lookup", "", "null", "0x80020006", "DISP_E_UNKNOWNNAME"),
                           line("Sale", "method", omittedArg, "null", "0x80020009", "DISP_E_EXCEPTION",
                                R"(Нет связи: \"COM1\"\n\\)"),
                           line("Odd", "method", omittedArg, "null", "0x80041234", ""),
                           line("Text", "method", omittedArg, R"({"vt":"VT_BSTR","value":"abc"})"),
                       }));
}

TEST_F(TraceTest, EveryValueKindHasItsJsonForm) {
    struct Case {
        Variant value;
        std::string json;
    };
    // The smallest int32 is written as a difference because the digits 2147483648 do not fit an
    // int. The largest currency is 9223372036854775807 ten-thousandths, so the point goes before
    // the last four digits. Date 46391.4375 is day 46391 counted from 30 December 1899, which is 4
    // January 2027, and 0.4375 of 24 hours is 10:30.
    const Case cases[] = {
        {Variant(), R"({"vt":"VT_EMPTY","value":null})"},
        {Variant(std::int32_t{-2147483647 - 1}), R"({"vt":"VT_I4","value":-2147483648})"},
        {Variant(std::uint8_t{255}), R"({"vt":"VT_UI1","value":255})"},
        {Variant(std::int64_t{9223372036854775807LL}), R"({"vt":"VT_I8","value":9223372036854775807})"},
        {Variant(true), R"({"vt":"VT_BOOL","value":true})"},
        {Variant(2.5), R"({"vt":"VT_R8","value":2.5})"},
        {Variant(std::u16string(u"tab\there\x01")), R"({"vt":"VT_BSTR","value":"tab\there\u0001"})"},
        {Variant(automation::ErrorCode{automation::status::typeMismatch}),
         R"({"vt":"VT_ERROR","value":"0x80020005"})"},
        {Variant(automation::Null{}), R"({"vt":"VT_NULL","value":null})"},
        {Variant(std::int16_t{-32768}), R"({"vt":"VT_I2","value":-32768})"},
        // Amounts and dates as text: every decimal kept, a date readable.
        {Variant(automation::Currency{std::numeric_limits<std::int64_t>::max()}),
         R"({"vt":"VT_CY","value":"922337203685477.5807"})"},
        {Variant(automation::Date{46391.4375}), R"({"vt":"VT_DATE","value":"2027-01-04T10:30:00"})"},
    };
    for (const auto& c : cases) {
        // The same member is scripted anew for each case, and back() is the line of the read just
        // made.
        scripted::control().setResult("Value", c.value);
        driver->read("Value");
        EXPECT_EQ(withoutTimes(sink->lines.back()), line("Value", "read", "", c.json)) << c.json;
    }
}

TEST(TraceLine, TimeIsUtcWithMicrosecondsAndDurationIsWhole) {
    automation::TraceRecord record;
    // 1714555800 seconds after the start of 1970 is 09:30:00 UTC on 1 May 2024; the other 123456
    // microseconds must keep all six digits.
    record.time = std::chrono::system_clock::time_point(std::chrono::microseconds(1714555800123456LL));
    record.member = u"GetLastErr";
    record.flags = automation::invokeMethod;
    record.duration = std::chrono::microseconds(17);
    const std::string text = automation::traceLine(record);
    EXPECT_NE(text.find(R"("time":"2024-05-01T09:30:00.123456Z")"), std::string::npos) << text;
    // The brace in the pattern pins two things: no fraction follows the 17, and the duration is
    // the last field.
    EXPECT_NE(text.find(R"("duration_us":17})"), std::string::npos) << text;
}

// The wrapper must not be noticeable to the caller: the write-back reaches port through it, the
// error report keeps its text, and the component sees the accesses in the order shown. One put and
// the report's three accesses make the four lines.
TEST_F(TraceTest, TracingChangesNoAnswerTheDriverLayerSees) {
    scripted::control().setResult("GetLastErr", Variant(std::int32_t{-1}));
    scripted::control().setResult("DescriptionError", Variant(std::u16string(u"Бумага")));
    std::u16string port = u"COM3";
    scripted::control().setWriteBack("NamePort", Variant(std::u16string(u"COM4")));
    driver->put("NamePort", automation::Variant::byRef(&port));
    EXPECT_EQ(port, u"COM4");
    EXPECT_EQ(driver::fullErrorReport(*driver), u"Ошибка: (-1) Бумага");
    EXPECT_EQ(scripted::memberSequence(), (std::vector<std::string>{"NamePort", "GetDescriptionError",
                                                                    "DescriptionError", "GetLastErr"}));
    EXPECT_EQ(sink->lines.size(), 4u);
}

TEST(TraceFile, WritesOneLinePerRecordAndReplacesAnOldFile) {
    const auto file = std::filesystem::temp_directory_path() / ("drvtest-trace-" + std::to_string(getpid()));
    {
        // The temporary stream closes at the end of this statement, so the old content is on disk
        // before the trace opens the file.
        std::ofstream(file) << "old content\n";
        automation::TraceFile trace(file);
        trace.write("{\"a\":1}");
        trace.write("{\"b\":2}");
        // Each line is on disk at once, before the trace is closed.
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "{\"a\":1}\n{\"b\":2}\n");
    }
    std::filesystem::remove(file);
}

TEST(TraceFile, AFileThatCannotBeWrittenIsAClearError) {
    try {
        automation::TraceFile trace("/nonexistent-folder/trace.jsonl");
        // FAIL returns from the test and throws nothing here, so the handler below sees only what
        // the constructor throws.
        FAIL() << "no error";
    } catch (const automation::Error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/trace.jsonl"), std::string::npos);
    }
}

namespace {

// Gives a path and creates nothing. Within one process the same name gives the same path, so tests
// need names of their own; the process id keeps parallel runs apart.
std::filesystem::path scratchFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("drvtest-" + name + "-" + std::to_string(getpid()));
}

// A file that cannot be opened reads as an empty text, not as an error.
std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lowers this process's file-size limit while it lives, so that a regular
// file stops taking writes as on a full disk. The signal the system sends on
// the refused write is ignored meanwhile, as a shell's `trap '' XFSZ` would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Done before the limit is lowered, because the default action of SIGXFSZ ends the
        // process. With the signal ignored, the refused write fails with EFBIG and the caller can
        // report it.
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = previous_;
        // Only the soft limit changes. A process without privileges may lower its hard limit but
        // not raise it again, so the destructor could not put that one back.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undone the other way round, so the low limit is never in force together with the previous
    // signal action.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    // A copy would lift the limit when it is destroyed, while the original still counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = nullptr;
};

} // namespace

TEST(TraceFile, IsReadableByItsOwnerOnly) {
    const auto created = scratchFile("trace-new");
    const auto replaced = scratchFile("trace-old");
    std::filesystem::remove(created);
    std::ofstream(replaced) << "old content\n";
    // Mode 0644. Opening an existing file leaves its mode as it is, so the trace has to narrow it
    // itself.
    std::filesystem::permissions(
        replaced, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    // With an empty mask a new file gets exactly the mode asked for; a strict umask in the shell
    // that runs the test would hide a mode that is too wide.
    const mode_t previousMask = ::umask(0);
    // The first path has no file yet, the second has one that everybody can read. Both must end as
    // 0600 with nothing but the new line in them.
    for (const auto& file : {created, replaced}) {
        SCOPED_TRACE(file.string());
        {
            automation::TraceFile trace(file);
            trace.write("{\"phone\":\"+79161234567\"}");
        }
        EXPECT_EQ(std::filesystem::status(file).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(contentOf(file), "{\"phone\":\"+79161234567\"}\n");
        std::filesystem::remove(file);
    }
    ::umask(previousMask);
}

// The bench keeps running when its trace can no longer be written; the
// failure is said at once, once, with the file and the cause.
TEST(TraceFile, AWriteThatFailsAfterStartUpIsReportedOnceAndRemembered) {
    const auto file = scratchFile("trace-full");
    std::ostringstream errors;
    {
        automation::TraceFile trace(file, errors);
        // Twelve bytes hold the first line, 7 characters and a line break, and leave 4, too few
        // for either of the others. Declared after the trace, the limit is lifted before the trace
        // closes.
        FileSizeLimit limit(12);
        trace.write("{\"a\":1}");
        EXPECT_FALSE(trace.failed());
        EXPECT_EQ(errors.str(), "");

        trace.write("{\"b\":\"a line longer than what is left\"}");
        EXPECT_TRUE(trace.failed());
        const std::string reported = errors.str();
        EXPECT_NE(reported.find("cannot write the trace file " + file.string() + ": File too large"),
                  std::string::npos)
            << reported;
        EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;

        // This line does not fit either, but the failure is already known, so the error text must
        // stay as it was.
        trace.write("{\"c\":3}");
        EXPECT_EQ(errors.str(), reported);
        EXPECT_TRUE(trace.failed());
    }
    // Only the first 8 bytes are compared, since a part of the second line may have gone into the
    // 4 that were left.
    EXPECT_EQ(contentOf(file).substr(0, 8), "{\"a\":1}\n");
    std::filesystem::remove(file);
}

// A trace named in a shared folder such as /tmp, where another user put a
// link of theirs by that name first: the trace is not written through it.
// The user's own link there is followed.
TEST(TraceFile, IsNotWrittenThroughALinkAnotherUserPlantedInASharedFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link that another user owns can only be made as root";
    const auto folder = scratchFile("trace-shared");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "shared");
    // 01777 is the usual mode of /tmp: everybody may create entries, and the sticky bit keeps
    // users from removing those of others. It takes a chmod because the umask can withhold write
    // permission from a folder just created.
    ASSERT_EQ(::chmod((folder / "shared").c_str(), 01777), 0);
    const auto victim = folder / "authorized_keys";
    // The first pass has a link of user 65534, which must be refused, the second one of the user
    // running the test, which must be followed.
    for (const uid_t linkOwner : {uid_t{65534}, ::geteuid()}) {
        SCOPED_TRACE("link of user " + std::to_string(linkOwner));
        // Target and link are made anew in each pass: a followed link overwrites the target, and
        // create_symlink fails when the name is taken.
        std::ofstream(victim) << "precious\n";
        const auto link = folder / "shared" / "trace.jsonl";
        std::filesystem::remove(link);
        std::filesystem::create_symlink(victim, link);
        // lchown changes the link itself, where chown would follow it and change the target's
        // owner. The group of -1 leaves the group alone.
        ASSERT_EQ(::lchown(link.c_str(), linkOwner, static_cast<gid_t>(-1)), 0);
        try {
            automation::TraceFile trace(link);
            trace.write("{\"a\":1}");
            // Reached when opening did not throw, so the link has to be the user's own; the
            // handler below checks the opposite.
            EXPECT_EQ(linkOwner, ::geteuid()) << "opened through another user's link";
            EXPECT_EQ(contentOf(victim), "{\"a\":1}\n");
        } catch (const automation::Error& e) {
            EXPECT_NE(linkOwner, ::geteuid()) << e.what();
            EXPECT_EQ(std::string(e.what()),
                      "cannot write the trace file " + link.string() + ": the symbolic link " +
                          link.string() +
                          " belongs to another user (user 65534) and is in the shared folder " +
                          (folder / "shared").string() + ", where such a link is not followed");
            // The refusal has to come before the file is emptied, or the target would be lost
            // although nothing was written to it.
            EXPECT_EQ(contentOf(victim), "precious\n");
        }
    }
    std::filesystem::remove_all(folder);
}

// An empty text counts as not given, so the environment is used then; with neither, the path is
// empty.
TEST(TraceFile, TheOptionWinsOverTheEnvironment) {
    EXPECT_EQ(automation::chosenTraceFile("", {}), std::filesystem::path());
    EXPECT_EQ(automation::chosenTraceFile("a.jsonl", {}), std::filesystem::path("a.jsonl"));
    EXPECT_EQ(automation::chosenTraceFile("", "from-env.jsonl"), std::filesystem::path("from-env.jsonl"));
    EXPECT_EQ(automation::chosenTraceFile("a.jsonl", "from-env.jsonl"), std::filesystem::path("a.jsonl"));
}

TEST(TraceFactory, WrapsEveryObjectItCreates) {
    // There is no fixture here, so the test resets the script itself; NamePort then has no
    // scripted answer and reads as VT_EMPTY.
    scripted::control().reset();
    // The function ignores the name it is asked for and answers with the scripted module. The
    // factory is then built on this host, so the object gets its tracing without being wrapped by
    // hand as in the fixture.
    automation::ModuleHost host(
        [](const std::string&) { return std::filesystem::path(DRVTEST_SCRIPTED_MODULE); });
    auto sink = std::make_shared<MemorySink>();
    automation::TracingObjectFactory factory(host, sink, automation::TraceSecrets{});
    driver::DriverObject object(factory.create("DrvTest.Scripted"));
    object.read("NamePort");
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(withoutTimes(sink->lines[0]),
              line("NamePort", "read", "", R"({"vt":"VT_EMPTY","value":null})"));
}

} // namespace
