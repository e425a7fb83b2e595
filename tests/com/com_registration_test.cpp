// The program's --register / --unregister path on Windows: the server
// module registers and unregisters itself through its own entry points, as
// regsvr32 would; a file that cannot do that is refused with a clear message.
#include "app/registration.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <sstream>
#include <string>

namespace {

// A file beside this test program (the servers are built into its folder).
std::string besideThisProgram(const std::string& name) {
    // A null module handle asks for the path of the running executable; the returned length leaves
    // out the terminator.
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    const std::string narrow(folder.begin(), folder.end()); // the build folder's path is ASCII
    return narrow + name;
}

// Looks the name up without creating an object, so the answer shows the state of the registration
// alone and not whether the server can load.
bool progIdRegistered(const wchar_t* progId) {
    CLSID clsid{};
    return SUCCEEDED(CLSIDFromProgID(progId, &clsid));
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Calls the registration code in this process with string streams in place of the console, so a
// test can check the status and both texts together.
Outcome run(app::CommandLine::Action action, const std::string& module) {
    app::CommandLine commandLine;
    commandLine.action = action;
    commandLine.module = module;
    std::ostringstream out;
    std::ostringstream err;
    const int status = app::editRegistry(commandLine, out, err);
    return {status, out.str(), err.str()};
}

constexpr auto registering = app::CommandLine::Action::Register;
constexpr auto unregistering = app::CommandLine::Action::Unregister;

// The order matters: unregistering comes first and registering last, so a passing run leaves the
// server registered as it was found. The checks in between are EXPECTs, so a failed removal still
// goes on to the registering step.
TEST(Registration, ServerRegistersAndUnregistersItself) {
    const std::string server = besideThisProgram("drvtest_script_probe_com.dll");
    ASSERT_TRUE(progIdRegistered(L"DrvTest.ScriptProbe")) << "registered by the test run first";

    const Outcome removed = run(unregistering, server);
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "unregistered " + server + "\n");
    EXPECT_FALSE(progIdRegistered(L"DrvTest.ScriptProbe"));

    const Outcome added = run(registering, server);
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "registered " + server + "\n");
    EXPECT_TRUE(progIdRegistered(L"DrvTest.ScriptProbe"));
}

TEST(Registration, MissingFileIsNamed) {
    const std::string missing = besideThisProgram("no_such_server.dll");

    const Outcome outcome = run(registering, missing);

    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_NE(outcome.err.find("cannot load \"" + missing + "\""), std::string::npos) << outcome.err;
}

// The system's version.dll exists and loads but exports no registration entry points, which takes
// the run past the loading error of the missing-file case. The message has to name the entry that
// belongs to the requested action.
TEST(Registration, DllWithoutRegistrationEntryIsRefused) {
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring wide = std::wstring(system, length) + L"\\version.dll";
    const std::string dll(wide.begin(), wide.end());

    for (const auto action : {registering, unregistering}) {
        const Outcome outcome = run(action, dll);
        EXPECT_EQ(outcome.status, 1);
        const std::string entry = action == registering ? "DllRegisterServer" : "DllUnregisterServer";
        EXPECT_NE(outcome.err.find("is not a self-registering COM server (no " + entry + ")"),
                  std::string::npos)
            << outcome.err;
    }
}

} // namespace
