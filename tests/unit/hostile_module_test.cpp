#include "automation/error.h"
#include "automation/module_host.h"
#include "driver/command_run.h"
#include "driver/driver_object.h"
#include "recording_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

namespace {

using automation::Variant;
namespace status = automation::status;

std::unique_ptr<driver::DriverObject> hostileDriver() {
    return std::make_unique<driver::DriverObject>(
        automation::createFromModule(DRVTEST_HOSTILE_MODULE, "DrvTest.Hostile"));
}

struct FailingAccess {
    const char* name;
    std::function<void(driver::DriverObject&)> access;
    automation::Status status;
    std::string messagePart;
};

// Every bad answer reaches the caller as automation::Error with a status and
// a message that names the member, which the command run turns into its
// exception path.
TEST(HostileModule, BadAnswersAreClearErrors) {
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
    };
    const auto object = hostileDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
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
    EXPECT_EQ(object->read("NullText").kind(), automation::VarKind::Text);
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
        EXPECT_NE(message.find(std::string(1000000, 'x')), std::string::npos);
    }
}

TEST(HostileModule, APositiveStatusIsASuccess) {
    EXPECT_EQ(hostileDriver()->callInt32("PositiveStatus"), 3);
}

TEST(HostileModule, ANullTextWrittenBackEmptiesTheVariable) {
    std::u16string text = u"before";
    hostileDriver()->put("NullWriteBack", automation::Variant::byRef(&text));
    EXPECT_EQ(text, u"");
}

// The command run meets the hostile driver at its first put and takes the
// exception path: the internal error in the log and in a box, the window
// closed.
TEST(HostileModule, ACommandAgainstItTakesTheExceptionPath) {
    const auto object = hostileDriver();
    testing_support::RecordingHost host(*object);
    EXPECT_EQ(driver::runCommand(host, driver::Command("WrongKind", driver::ErrorReport::Full)),
              driver::Outcome::Aborted);
    EXPECT_EQ(host.lines, std::vector<std::u16string>{u"Внутрення ошибка драйвера!"});
    EXPECT_EQ(host.boxes, (std::vector<testing_support::RecordingHost::Box>{
                              {driver::BoxKind::Error, u"Внутрення ошибка драйвера!"}}));
    EXPECT_TRUE(host.closed);
}

// ---- Registries that lead nowhere ------------------------------------------

class HostileRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("drvtest-hostile-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        registry = folder / "components.ini";
        const char* previous = std::getenv("DRVTEST_COMPONENTS");
        previousRegistry = previous ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("DRVTEST_COMPONENTS", registry.c_str(), 1);
    }
    void TearDown() override {
        if (previousRegistry) {
            ::setenv("DRVTEST_COMPONENTS", previousRegistry->c_str(), 1);
        } else {
            ::unsetenv("DRVTEST_COMPONENTS");
        }
        std::filesystem::remove_all(folder);
    }

    void writeRegistry(const std::string& text) const { std::ofstream(registry) << text; }

    std::filesystem::path folder;
    std::filesystem::path registry;
    std::optional<std::string> previousRegistry;
};

TEST_F(HostileRegistry, EachBrokenEntryIsAClearError) {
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
         "does not exist"},
    };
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
    driver::DriverObject object(automation::ModuleHost().create("AddIn.tarvik_v2019y"));
    EXPECT_EQ(object.callInt32("PositiveStatus"), 3);
}

} // namespace
