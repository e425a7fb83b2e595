// An in-process server created from its file by its class, with no
// registration (the bench's own emulator as a comparison's reference): in
// the bench's process and through the component host, and each way it can
// fail named with the file.
#include "automation/com/server_file.h"
#include "automation/error.h"
#include "automation/isolation/isolated_factory.h"
#include "platform/process.h"
#include "platform/windows/windows_api.h"
#include "runner/bundled_emulator.h"
#include "runner/shared_register.h"
#include "session/component_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr char emulatorClass[] = "{46C9F5CD-D49D-49AD-AECD-599D86532FD0}";

fs::path binFolder() {
    return platform::runningProgram().parent_path();
}

// A copy of the emulator's server that no registration names (one name per
// test: a copy loaded here stays loaded).
fs::path unregisteredCopy(const std::string& name) {
    const fs::path folder =
        fs::temp_directory_path() / ("drvtest-server-file-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    const fs::path copy = folder / (name + ".dll");
    fs::copy_file(binFolder() / "drvtest_emulator_com.dll", copy, fs::copy_options::overwrite_existing);
    return copy;
}

bool answersByName(automation::Dispatch& object, const char16_t* member) {
    automation::DispId id = 0;
    return object.lookup(member, id) == automation::status::ok;
}

TEST(ServerFile, MakesTheClassFromTheFileNamedInTheBenchsProcess) {
    const fs::path copy = unregisteredCopy("in_process_emulator");
    const auto object = automation::com::createFromServerFile(copy, emulatorClass);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(answersByName(*object, u"OpenSmen"));
    EXPECT_NE(GetModuleHandleW(copy.c_str()), nullptr) << "the copy is the server that answers";
}

TEST(ServerFile, MakesTheClassFromTheFileNamedInTheComponentHost) {
    const fs::path copy = unregisteredCopy("hosted_emulator");
    automation::IsolationOptions options;
    options.hostProgram = automation::hostProgramPath(); // the host of this bitness beside the test
    const auto object = automation::createIsolated(copy, emulatorClass, options);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(answersByName(*object, u"OpenSmen"));
    EXPECT_EQ(GetModuleHandleW(copy.c_str()), nullptr) << "loaded in the host, not here";
}

TEST(ServerFile, EachFailureNamesTheFileAndTheStep) {
    const fs::path bin = binFolder();
    struct Case {
        fs::path file;
        std::string classId;
        std::string expected;
    };
    const Case cases[] = {
        {bin / "no_such_server.dll", emulatorClass,
         "cannot load the COM server " + (bin / "no_such_server.dll").string()},
        {bin / "drvtest_test_no_entry.dll", emulatorClass,
         "is not a COM in-process server: it exports no DllGetClassObject"},
        {bin / "drvtest_emulator_com.dll", "{00000000-0000-0000-0000-000000000001}",
         "does not serve the class {00000000-0000-0000-0000-000000000001}"},
        {bin / "drvtest_emulator_com.dll", "AddIn.tarvik_v2019y",
         "\"AddIn.tarvik_v2019y\" is not a class id"},
        {"drvtest_emulator_com.dll", emulatorClass, "is not named by a full path"},
    };
    for (const auto& c : cases) {
        try {
            (void)automation::com::createFromServerFile(c.file, c.classId);
            ADD_FAILURE() << c.file << " " << c.classId << ": accepted";
        } catch (const automation::Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
        }
    }
}

// A server file is reached only by its class: the platform's factories
// refuse one named without it, in-process and in a host alike.
TEST(ServerFile, AServerNamedWithoutItsClassIsRefused) {
    const automation::ModuleFile file{binFolder() / "drvtest_emulator_com.dll", {}};
    const std::string expected = "is named without the class it serves";
    try {
        (void)automation::makeModuleObjectFactory(file);
        ADD_FAILURE() << "in-process: accepted";
    } catch (const automation::Error& error) {
        EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    }
    try {
        (void)automation::isolation::makeModuleIsolationBackend(file);
        ADD_FAILURE() << "in a host: accepted";
    } catch (const automation::Error& error) {
        EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    }
}

// The runner's reference: the emulator found beside the program (as built
// here) and made in a host of the program's bitness, or in-process.
TEST(ServerFile, TheBundledEmulatorIsTheServerBesideTheProgram) {
    const auto emulator = runner::bundledEmulator("AddIn.tarvik_v2019y");
    EXPECT_EQ(emulator.module, binFolder() / "drvtest_emulator_com.dll");
    EXPECT_EQ(emulator.classId, emulatorClass);
    for (const bool inProcess : {false, true}) {
        session::ComponentSessionOptions options;
        options.inProcess = inProcess;
        options.servingModule = emulator;
        const auto factory = session::makePlatformFactory(options);
        const auto object = factory->create("AddIn.tarvik_v2019y");
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(answersByName(*object, u"OpenSmen")) << "in-process: " << inProcess;
    }
}

// Two ProgIDs that both name the emulator's class would be two emulators on
// the one register of this user; another component may be the reference.
TEST(ServerFile, TheRegisteredEmulatorCannotBeItsOwnReference) {
    const auto problem = runner::sharedRegisterProblem("AddIn.tarvik_v2019y", "AddIn.tarvik_v2019y");
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("two emulators cannot share one register; --compare-with fresh-emulator"),
              std::string::npos)
        << *problem;
    EXPECT_FALSE(runner::sharedRegisterProblem("AddIn.tarvik_v2019y", "DrvTest.Scripted"));
    EXPECT_FALSE(runner::sharedRegisterProblem("AddIn.tarvik_v2019y", "No.Such.Driver"));
}

} // namespace
