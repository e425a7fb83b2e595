/*
 * Drives a deliberately misbehaving component through the driver wrapper and the module loader,
 * and checks that each broken answer ends as automation::Error with the expected text or as a
 * defined plain value. The first tests build a DriverObject straight from DRVTEST_HOSTILE_MODULE.
 * The fixture tests mostly go through ModuleHost, which finds the module by the registry file
 * named in the DRVTEST_COMPONENTS environment variable. That variable belongs to the whole
 * process, so the fixture saves it before a test and restores it afterwards. Most tests are tables
 * walked in a loop, where reaching the line after the access already counts as a failure.
 */
#include "automation/error.h"
#include "automation/module_host.h"
#include "automation/registry.h"
#include "automation/trace.h"
#include "driver/command_run.h"
#include "driver/driver_object.h"
#include "recording_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using automation::Variant;
namespace status = automation::status;

// Goes around the registry by passing the module path directly, so these tests do not depend on
// DRVTEST_COMPONENTS. Each call makes a new object, owned by the caller.
std::unique_ptr<driver::DriverObject> hostileDriver() {
    return std::make_unique<driver::DriverObject>(
        automation::createFromModule(DRVTEST_HOSTILE_MODULE, "DrvTest.Hostile"));
}

// One row of the table below: the access must throw, the status must match exactly, and
// messagePart need only occur somewhere in the message.
struct FailingAccess {
    const char* name;
    // Returns void so that read, call, put and the typed variants fit one table. Any result is
    // dropped, which means a row can only pass by throwing.
    std::function<void(driver::DriverObject&)> access;
    automation::Status status;
    std::string messagePart;
};

// Every bad answer reaches the caller as automation::Error with a status and
// a message that names the member, which the command run turns into its
// exception path.
TEST(HostileModule, BadAnswersAreClearErrors) {
    // Two layers are told apart by the wording: "failed" for a call whose answer is refused as it
    // arrives, "is unusable" for an answer that arrived but does not convert to the type asked
    // for. "12 monkeys" shows that leading digits are not enough for a number. Two rows share the
    // code 0x80041234, once from the call and once from the name lookup, and only the message
    // tells which step failed. WrongKind appears twice to check two parts of its message.
    const FailingAccess cases[] = {
        {"result of an unknown kind", [](auto& d) { d.read("WrongKind"); }, status::typeMismatch,
         "\"WrongKind\" failed: 0x80020005 DISP_E_TYPEMISMATCH"},
        {"by-reference result", [](auto& d) { d.read("ByRefResult"); }, status::typeMismatch,
         "\"ByRefResult\" failed"},
        {"error code as a number", [](auto& d) { d.readInt32("ErrorResult"); }, status::typeMismatch,
         "the answer of \"ErrorResult\" is unusable: cannot convert VT_ERROR 0x80004005 to VT_I4"},
        {"text that is no number", [](auto& d) { d.callInt32("NotANumber"); }, status::typeMismatch,
         "the answer of \"NotANumber\" is unusable: cannot convert VT_BSTR \"12 monkeys\""},
        {"very long digits", [](auto& d) { d.callInt32("LongText"); }, status::overflow, "out of the range"},
        {"exception without description", [](auto& d) { d.call("ExceptionWithoutDescription"); },
         status::exception, "\"ExceptionWithoutDescription\" failed: 0x80020009 DISP_E_EXCEPTION"},
        {"unknown status", [](auto& d) { d.call("UnknownStatus"); },
         static_cast<automation::Status>(0x80041234u), "\"UnknownStatus\" failed: 0x80041234"},
        {"texts left on failure", [](auto& d) { d.read("TextLeftOnFailure"); }, status::fail,
         "0x80004005 E_FAIL"},
        {"lookup with an odd status", [](auto& d) { d.call("LookupOddStatus"); },
         static_cast<automation::Status>(0x80041234u), "no member \"LookupOddStatus\" (0x80041234)"},
        {"unknown name", [](auto& d) { d.put("Nope", Variant(std::int32_t{1})); }, status::unknownName,
         "no member \"Nope\""},
        {"an object", [](auto& d) { d.read("ObjectResult"); }, status::typeMismatch,
         "\"ObjectResult\" failed: 0x80020005 DISP_E_TYPEMISMATCH: the answer is VT_DISPATCH (an object), a "
         "kind the bench does not convert"},
        {"an array", [](auto& d) { d.call("ArrayResult"); }, status::typeMismatch,
         "\"ArrayResult\" failed: 0x80020005 DISP_E_TYPEMISMATCH: the answer is VT_ARRAY|VT_I4 (an array)"},
        {"a kind no one defined", [](auto& d) { d.read("WrongKind"); }, status::typeMismatch,
         "the answer is VT_4095, a kind the bench does not convert"},
    };
    // One object serves all the rows, so a failed access must also leave it usable for the next
    // one.
    const auto object = hostileDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Reaching the next statement means nothing was thrown. ADD_FAILURE records that
            // without leaving the test, so the remaining rows still run.
            c.access(*object);
            ADD_FAILURE() << "no error";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.status(), c.status) << automation::statusHex(e.status());
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
    }
}

TEST(HostileModule, EmptyNullAndLongTextsArePlainValues) {
    const auto object = hostileDriver();
    EXPECT_EQ(object->readText("EmptyText"), u"");
    EXPECT_EQ(object->readText("NullText"), u"");
    // A null text keeps the kind Text instead of turning into some empty kind, which is why
    // readText above can return it as an empty string.
    EXPECT_EQ(object->read("NullText").kind(), automation::VarKind::Text);
    // The same member overflows in callInt32 above, yet as text it is valid. The size and the
    // search for anything but '9' together rule out both a cut text and a right-sized one with
    // wrong characters.
    const std::u16string longText = object->readText("LongText");
    EXPECT_EQ(longText.size(), 1000000u);
    EXPECT_EQ(longText.find_first_not_of(u'9'), std::u16string::npos);
}

TEST(HostileModule, AVeryLongDescriptionArrivesWhole) {
    const auto object = hostileDriver();
    try {
        object->call("ExceptionLongDescription");
        FAIL() << "no error";
    } catch (const automation::Error& e) {
        const std::string message = e.what();
        EXPECT_EQ(e.status(), status::exception);
        // Searching for one unbroken run of a million characters fails if the description was cut
        // or split anywhere, while still allowing other text around it.
        EXPECT_NE(message.find(std::string(1000000, 'x')), std::string::npos);
    }
}

TEST(HostileModule, APositiveStatusIsASuccess) {
    // A status above zero must not be taken for an error merely because it is not zero; the result
    // 3 has to come through as well.
    EXPECT_EQ(hostileDriver()->callInt32("PositiveStatus"), 3);
}

TEST(HostileModule, ANullTextWrittenBackEmptiesTheVariable) {
    // Starts non-empty, so that an empty text afterwards proves the write-back happened. The
    // Variant holds the address of this variable, which therefore has to outlive the call.
    std::u16string text = u"before";
    hostileDriver()->put("NullWriteBack", automation::Variant::byRef(&text));
    EXPECT_EQ(text, u"");
}

// A component that breaks the rules for arguments gets a clear error, and the
// caller's variables keep what they held: nothing the component did is
// copied back, and nothing of the component's is freed by the host.
TEST(HostileModule, ArgumentsHandledAgainstTheRulesAreClearErrors) {
    // The starting values differ from what a cleared variable would hold, so a reset shows up as
    // well as a stray write. The by-reference arguments in the table point at these locals, so
    // they must be declared before it.
    std::u16string text = u"kept";
    std::int32_t number = 5;
    std::int16_t small = 6;
    bool flag = true;
    automation::Date when{2.0};
    struct Case {
        const char* member;
        Variant argument;
        std::string messagePart;
    };
    // RepointReference runs once for each of four referenced types, because the message has to
    // name the kind that was sent. WideThroughAnyRef uses VT_I2 and VT_BOOL, both two bytes wide,
    // where a wider write would run past the variable.
    const Case cases[] = {
        {"ChangeArgumentKind", Variant(std::int32_t{1}),
         "argument 1: the component changed its kind from VT_I4"},
        {"ReplaceArgument", Variant(std::u16string(u"lent")), "replaced the VT_BSTR the host sent"},
        {"NumberThroughTextRef", Variant::byRef(&text), "not a text made with alloc_str"},
        {"TextThroughNumberRef", Variant::byRef(&number), "wrote more than a VT_I4 through the reference"},
        {"OwnTextThroughRef", Variant::byRef(&text), "not a text made with alloc_str"},
        {"FreedTextLeftInRef", Variant::byRef(&text), "not a text made with alloc_str"},
        {"FreeLentText", Variant(std::u16string(u"lent")), "freed a text it was only lent"},
        {"RepointReference", Variant::byRef(&number), "replaced the VT_I4|VT_BYREF the host sent"},
        {"RepointReference", Variant::byRef(&text), "replaced the VT_BSTR|VT_BYREF the host sent"},
        {"RepointReference", Variant::byRef(&flag), "replaced the VT_BOOL|VT_BYREF the host sent"},
        {"RepointReference", Variant::byRef(&when), "replaced the VT_DATE|VT_BYREF the host sent"},
        {"WideThroughAnyRef", Variant::byRef(&small), "wrote more than a VT_I2 through the reference"},
        {"WideThroughAnyRef", Variant::byRef(&flag), "wrote more than a VT_BOOL through the reference"},
    };
    const auto object = hostileDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        try {
            object->put(c.member, c.argument);
            ADD_FAILURE() << "no error";
        } catch (const automation::Error& e) {
            // Every row expects the same status and the same "calling rules" phrase, so
            // messagePart alone shows that the right breach was detected.
            EXPECT_EQ(e.status(), status::fail) << automation::statusHex(e.status());
            EXPECT_NE(std::string(e.what()).find("the component broke the calling rules"), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
        // Checked after each row and for all the variables, not only the one passed, so a stray
        // write is reported under the member that caused it.
        EXPECT_EQ(text, u"kept");
        EXPECT_EQ(number, 5);
        EXPECT_EQ(small, 6);
        EXPECT_TRUE(flag);
        EXPECT_EQ(when, automation::Date{2.0});
    }
}

TEST(HostileModule, AResultTextTheHostDidNotMakeIsRefused) {
    try {
        hostileDriver()->read("OwnTextResult");
        FAIL() << "no error";
    } catch (const automation::Error& e) {
        // A foreign text in a result is reported as a type mismatch, unlike the argument breaches
        // above, which end in status::fail.
        EXPECT_EQ(e.status(), status::typeMismatch) << e.what();
    }
}

// A C++ exception must not unwind through the host: it becomes a failure of
// the call that let it out.
TEST(HostileModule, ACppExceptionThroughTheInterfaceIsAFailure) {
    const auto object = hostileDriver();
    struct Case {
        const char* name;
        // Takes no driver object, because the last row tests creation and has none. The other
        // lambdas hold a reference to the local object, which must outlive the table.
        std::function<void()> access;
        std::string messagePart;
    };
    // The lookup row expects the ordinary "no member" message, but the loop still requires
    // status::fail for it and not the unknownName of a name that was merely not found.
    const Case cases[] = {
        {"from invoke", [&] { object->call("ThrowOnInvoke"); }, "it threw a C++ exception: invoke refused"},
        {"from the name lookup", [&] { object->call("ThrowOnLookup"); }, "no member \"ThrowOnLookup\""},
        {"from create",
         [] { automation::createFromModule(DRVTEST_HOSTILE_MODULE, "DrvTest.HostileThrowing"); },
         "it threw a C++ exception: creation refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.access();
            ADD_FAILURE() << "no error";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.status(), status::fail) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
    }
    // The object still answers after each of them.
    EXPECT_EQ(object->callInt32("PositiveStatus"), 3);
}

TEST(HostileModule, AnObjectWithoutACompleteFunctionTableIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"DrvTest.HostileNoTable", "with no function table"},
        {"DrvTest.HostileShortTable", "with an incomplete function table"},
    };
    for (const auto& [progId, messagePart] : cases) {
        SCOPED_TRACE(progId);
        try {
            // The returned object is dropped: creation itself must refuse, before any member could
            // be called through the missing or short table.
            automation::createFromModule(DRVTEST_HOSTILE_MODULE, progId);
            ADD_FAILURE() << "created";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.status(), status::fail);
            EXPECT_NE(std::string(e.what()).find(messagePart), std::string::npos) << e.what();
            // The message must also name the module file, since the ProgID alone does not tell
            // where the bad object came from.
            EXPECT_NE(std::string(e.what()).find(DRVTEST_HOSTILE_MODULE), std::string::npos) << e.what();
        }
    }
}

// The command run meets the hostile driver at its first put and takes the
// exception path: the internal error in the log and in a box, the window
// closed.
TEST(HostileModule, ACommandAgainstItTakesTheExceptionPath) {
    const auto object = hostileDriver();
    // The host is built on a reference to the object, so the object is declared first and
    // destroyed last.
    testing_support::RecordingHost host(*object);
    EXPECT_EQ(driver::runCommand(host, driver::Command("WrongKind", driver::ErrorReport::Full)),
              driver::Outcome::Aborted);
    // Compares the whole list, so an additional log line fails the test just as a missing one
    // does.
    EXPECT_EQ(host.lines, std::vector<std::u16string>{u"Внутрення ошибка драйвера!"});
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(host.boxes, (std::vector<testing_support::RecordingHost::Box>{
                              {driver::BoxKind::Error, u"Внутрення ошибка драйвера!"}}));
    EXPECT_TRUE(host.closed);
}

// ---- Registries that lead nowhere ------------------------------------------

class HostileRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("drvtest-hostile-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // Only the path is set here. The file does not exist until a test calls writeRegistry.
        registry = folder / "components.ini";
        const char* previous = std::getenv("DRVTEST_COMPONENTS");
        // Copied into a string because the setenv that follows may invalidate the pointer from
        // getenv. An empty optional means the variable was not set, which differs from being set
        // to an empty value.
        previousRegistry = previous ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("DRVTEST_COMPONENTS", registry.c_str(), 1);
    }
    void TearDown() override {
        // Puts back the state found before the test, including "not set". Tests may therefore
        // point the variable elsewhere without restoring it themselves.
        if (previousRegistry) {
            ::setenv("DRVTEST_COMPONENTS", previousRegistry->c_str(), 1);
        } else {
            ::unsetenv("DRVTEST_COMPONENTS");
        }
        std::filesystem::remove_all(folder);
    }

    // Replaces the previous content. The temporary stream closes at the end of the statement, so
    // the text is in the file before the next read. NUL characters inside the string are written
    // too.
    void writeRegistry(const std::string& text) const { std::ofstream(registry) << text; }

    std::filesystem::path folder;
    std::filesystem::path registry;
    std::optional<std::string> previousRegistry;
};

TEST_F(HostileRegistry, EachBrokenEntryIsAClearError) {
    // Must exist beside the registry: the entry "notes.so" is meant to get past the "does not
    // exist" check and fail in the loader.
    std::ofstream(folder / "notes.so") << "this is text, not a shared library\n";
    struct Case {
        const char* name;
        std::string text;
        automation::Status status;
        std::string messagePart;
    };
    const Case cases[] = {
        {"unclosed section", "[components\nAddIn.tarvik_v2019y = x.so\n", status::fail,
         "components.ini:1: section header without a closing ']'"},
        {"line without '='", "[components]\nAddIn.tarvik_v2019y x.so\n", status::fail,
         "components.ini:2: expected \"ProgID = module path\""},
        {"entry before any section", "AddIn.tarvik_v2019y = x.so\n", status::fail,
         "components.ini:1: entry before the [components] section"},
        {"binary garbage",
         std::string("\x7f"
                     "ELF\x01\x02\0\0[",
                     9) +
             "\n",
         status::fail, "malformed component registry"},
        {"missing module file", "[components]\nAddIn.tarvik_v2019y = missing.so\n",
         status::classNotRegistered, "missing.so\" does not exist"},
        {"not a module file", "[components]\nAddIn.tarvik_v2019y = notes.so\n", status::classNotRegistered,
         "cannot load module"},
        {"module without the entry point",
         "[components]\nAddIn.tarvik_v2019y = " + std::string(DRVTEST_NO_ENTRY_MODULE) + "\n",
         status::classNotRegistered, "has no entry point drvtest_module_entry"},
        {"a folder as the module", "[components]\nAddIn.tarvik_v2019y = .\n", status::classNotRegistered,
         "is a folder, not a regular file"},
        {"NUL in a module path", std::string("[components]\nAddIn.tarvik_v2019y = x") + '\0' + ".so\n",
         status::fail, "components.ini:2: NUL character in the line"},
        {"ProgID listed twice",
         "[components]\nAddIn.tarvik_v2019y = a.so\n# again\nADDIN.TARVIK_V2019Y = b.so\n", status::fail,
         "components.ini:4: \"ADDIN.TARVIK_V2019Y\" listed twice (first on line 2)"},
    };
    // Shared by all rows while the file changes beneath it, so create has to read the registry
    // anew each time. A remembered first result would fail the later rows.
    automation::ModuleHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRegistry(c.text);
        try {
            host.create("AddIn.tarvik_v2019y");
            ADD_FAILURE() << "created an object";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.status(), c.status) << automation::statusHex(e.status());
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
    }
}

TEST_F(HostileRegistry, TheHostileModuleItselfLoadsThroughTheRegistry) {
    writeRegistry("[components]\nAddIn.tarvik_v2019y = " + std::string(DRVTEST_HOSTILE_MODULE) + "\n");
    // The temporary ModuleHost is gone after this statement, so the object must go on working
    // without the host that created it.
    driver::DriverObject object(automation::ModuleHost().create("AddIn.tarvik_v2019y"));
    EXPECT_EQ(object.callInt32("PositiveStatus"), 3);
}

TEST_F(HostileRegistry, AByteOrderMarkAndCrlfLinesAreRead) {
    // Without special handling, the three mark bytes would hide the '#' that starts the comment,
    // and each carriage return would stick to the section header or to the end of the module path.
    writeRegistry("\xEF\xBB\xBF# written on Windows\r\n[components]\r\nAddIn.tarvik_v2019y = " +
                  std::string(DRVTEST_HOSTILE_MODULE) + "\r\n");
    driver::DriverObject object(automation::ModuleHost().create("AddIn.tarvik_v2019y"));
    EXPECT_EQ(object.callInt32("PositiveStatus"), 3);
}

TEST_F(HostileRegistry, ANamedRegistryThatIsNotThereStopsTheSearch) {
    // A regular file used as a parent folder makes the second path fail as "not a directory"
    // rather than "not found". Both must stop the search.
    std::ofstream(folder / "a-file") << "not a folder\n";
    const std::filesystem::path cases[] = {folder / "missing.ini", folder / "a-file" / "components.ini"};
    for (const auto& named : cases) {
        SCOPED_TRACE(named.string());
        ::setenv("DRVTEST_COMPONENTS", named.c_str(), 1);
        // The check on its own must also refuse the path, without a create call to trigger it.
        EXPECT_THROW(automation::checkNamedRegistry(), automation::Error);
        try {
            automation::ModuleHost().create("AddIn.tarvik_v2019y");
            ADD_FAILURE() << "created";
        } catch (const automation::Error& e) {
            // Naming this very path shows that the error is about the registry asked for, not
            // about some other place searched in its stead.
            EXPECT_NE(std::string(e.what()).find(named.string()), std::string::npos) << e.what();
        }
    }
}

// Anything but a regular file where the registry, a module or the trace
// should be: a clear error naming it, never a hang (a FIFO blocks an open
// until someone writes to it).
TEST_F(HostileRegistry, AFifoAFolderOrASymlinkLoopIsAClearError) {
    const std::filesystem::path fifo = folder / "fifo";
    // ASSERT ends the test here, because without the FIFO its row would test nothing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path loop = folder / "loop";
    // The link points to itself, so following it can never reach a file.
    std::filesystem::create_symlink(loop, loop);
    // "ymbolic links" leaves off the first letter, so the match holds whether or not the word is
    // capitalised.
    const std::pair<std::filesystem::path, std::string> places[] = {
        {fifo, "is a FIFO"}, {folder, "is a folder"}, {loop, "ymbolic links"}};
    for (const auto& [place, messagePart] : places) {
        SCOPED_TRACE(place.string());
        // Shared by the three uses of each place below. It runs at once within the iteration, so
        // capturing the loop's variables by reference is sound.
        const auto expectClearError = [&, &messagePart = messagePart](const std::function<void()>& access) {
            try {
                access();
                ADD_FAILURE() << "no error";
            } catch (const automation::Error& e) {
                EXPECT_NE(std::string(e.what()).find(place.string()), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(messagePart), std::string::npos) << e.what();
            }
        };
        ::setenv("DRVTEST_COMPONENTS", place.c_str(), 1);
        // First the place stands in for the registry file itself.
        expectClearError([] { automation::ModuleHost().create("AddIn.tarvik_v2019y"); });
        ::setenv("DRVTEST_COMPONENTS", registry.c_str(), 1);
        // Then it is the module named by a proper registry. The variable has to point back at that
        // registry first, or create would meet the place as the registry again.
        writeRegistry("[components]\nAddIn.tarvik_v2019y = " + place.string() + "\n");
        expectClearError([] { automation::ModuleHost().create("AddIn.tarvik_v2019y"); });
        // Last it is the trace path, where the constructor itself must throw.
        expectClearError([&] { automation::TraceFile trace(place); });
    }
}

// An interrupted copy leaves a module whose headers promise more than the
// file holds; the loader would fault on it.
TEST_F(HostileRegistry, ATruncatedModuleIsRefusedBeforeLoading) {
    // Taken from the real module, so that the two larger cuts follow its size. An ELF header takes
    // 52 or 64 bytes: 10 bytes end inside it, while 100 keep it whole but lose what it refers to.
    // The cut at size - 1 requires that even a single missing byte is noticed.
    const auto size = std::filesystem::file_size(DRVTEST_HOSTILE_MODULE);
    const std::pair<std::uintmax_t, std::string> cases[] = {{10, "too short for its header"},
                                                            {100, "is truncated"},
                                                            {size / 2, "is truncated"},
                                                            {size - 1, "is truncated"}};
    for (const auto& [length, messagePart] : cases) {
        SCOPED_TRACE(length);
        // The length in the name gives each cut a file of its own, so the path expected in the
        // message belongs to this row alone.
        const auto copy = folder / ("truncated-" + std::to_string(length) + ".so");
        std::filesystem::copy_file(DRVTEST_HOSTILE_MODULE, copy);
        // Shortens the copy only; the other tests still need the module itself intact.
        std::filesystem::resize_file(copy, length);
        try {
            automation::createFromModule(copy, "DrvTest.Hostile");
            ADD_FAILURE() << "loaded";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.status(), status::classNotRegistered);
            EXPECT_NE(std::string(e.what()).find(copy.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(messagePart), std::string::npos) << e.what();
        }
    }
}

} // namespace
