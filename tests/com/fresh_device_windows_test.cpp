// The fresh register's folder on Windows: private to the user, locked by its
// maker's handle (nobody deletes, renames or takes it while the run lives),
// removed whole without following links, and a killed run's folder swept by
// the next run. The test program also serves as that killed run:
//     fresh_device_windows_test --hold-a-device   (prints the folder, waits)
#include "platform/windows/windows_api.h"
#include "runner/fresh_device.h"

#include <gtest/gtest.h>

#include <aclapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Share mode 0 asks for the folder exclusively, so the open fails while another handle holds it
// with read, write or delete access. Backup semantics are needed to open a folder at all, and the
// reparse flag opens a link itself instead of its target. On success the caller owns the handle.
HANDLE openAlone(const fs::path& folder) {
    return CreateFileW(folder.c_str(), DELETE | FILE_LIST_DIRECTORY, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The access list's entries: who may do what in the folder.
std::vector<std::string> accessEntries(const fs::path& folder) {
    // This points into the descriptor's memory, so only the descriptor is freed, and only once the
    // entries are read.
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::vector<std::string> entries;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return {"cannot read the access list"};
    // A folder without an access list gives no entries, so the caller's search for the user's own
    // entry fails.
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(list, i, &entry))
            continue;
        // The header is laid out alike in all entry types. In an allowing entry the account's SID
        // begins in place at SidStart, so that field's address serves as the SID pointer.
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        WCHAR name[256] = {};
        WCHAR domain[256] = {};
        // Both sizes are counted in characters, not bytes, and the lookup overwrites them.
        DWORD nameSize = 256;
        DWORD domainSize = 256;
        SID_NAME_USE use{};
        LookupAccountSidW(nullptr, const_cast<DWORD*>(&allowed->SidStart), name, &nameSize, domain,
                          &domainSize, &use);
        // Only the account name is kept, without its domain. userName() narrows its text the same
        // way, character by character, so the two can be compared.
        const std::wstring wide = name;
        entries.push_back(
            std::string(allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow " : "other ") +
            std::string(wide.begin(), wide.end()));
    }
    LocalFree(descriptor);
    return entries;
}

std::string userName() {
    WCHAR name[256] = {};
    DWORD size = 256;
    GetUserNameW(name, &size);
    const std::wstring wide = name;
    return std::string(wide.begin(), wide.end());
}

TEST(FreshDeviceWindows, IsAPrivateLockedFolderRemovedWholeAfterTheRun) {
    fs::path folder;
    {
        // The device lives in this inner block so that its destructor has run before the folder is
        // looked for again below.
        const auto device = runner::FreshDevice::makeApart("--compare-with fresh-emulator");
        folder = device->folder();
        ASSERT_TRUE(fs::is_directory(folder));
        EXPECT_EQ((folder.parent_path() / "").lexically_normal(),
                  (fs::temp_directory_path() / "").lexically_normal());
        EXPECT_TRUE(folder.filename().string().starts_with("drvtest-device-" +
                                                           std::to_string(GetCurrentProcessId()) + "-"))
            << folder;
        // Windows keeps the one entry the folder is made with; Wine shows
        // the system's entry beside it, which has every folder.
        const auto entries = accessEntries(folder);
        EXPECT_NE(std::find(entries.begin(), entries.end(), "allow " + userName()), entries.end());
        for (const auto& entry : entries)
            EXPECT_TRUE(entry == "allow " + userName() || entry == "allow SYSTEM") << entry;
        const auto environment = device->environment();
        ASSERT_EQ(environment.size(), 2u);
        EXPECT_EQ(environment[0], std::make_pair(std::string("XDG_DATA_HOME"), folder / "data"));
        EXPECT_EQ(environment[1], std::make_pair(std::string("XDG_CONFIG_HOME"), folder / "config"));

        // The lock: nobody takes the folder alone, renames or removes it.
        const HANDLE alone = openAlone(folder);
        EXPECT_EQ(alone, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // A handle opened here by mistake would itself block the rename and the removal tested
        // below.
        if (alone != INVALID_HANDLE_VALUE)
            CloseHandle(alone);
        // A rename needs delete access to the folder, which Windows refuses while another handle
        // is open without sharing deletion.
        EXPECT_FALSE(MoveFileW(folder.c_str(), (folder.wstring() + L"-moved").c_str()));
        runner::sweepStaleFreshDevices(folder.parent_path());
        EXPECT_TRUE(fs::is_directory(folder)) << "a living run's folder is kept";

        // What the emulator leaves there, a read-only file too.
        fs::create_directories(folder / "data" / "drvtest" / "deeper");
        std::ofstream(folder / "data" / "drvtest" / "emulator-state.txt") << "state";
        std::ofstream(folder / "data" / "drvtest" / "deeper" / "kept.txt") << "x";
        const fs::path readOnly = folder / "config" / "emulator.ini";
        fs::create_directories(readOnly.parent_path());
        // The temporary stream closes at the end of this statement. The attribute must come after
        // it, since a read-only file can't be opened for writing.
        std::ofstream(readOnly) << "[device]";
        // Windows refuses to delete a file with this attribute, so removing the folder whole has
        // to deal with it first.
        SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    EXPECT_FALSE(fs::exists(folder)) << folder;
}

// The process number of a process that has ended.
DWORD endedProcess() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into its command line, so it gets a modifiable string and not a
    // literal.
    std::wstring line = L"cmd.exe /c exit 0";
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &started))
        return 0;
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return started.dwProcessId;
}

fs::path selfPath() {
    std::wstring file(MAX_PATH, L'\0');
    // The call returns the length without the terminator, and resizing to it cuts off the padding.
    // A failure returns 0 and leaves an empty path.
    file.resize(GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size())));
    return file;
}

// A run killed while its register lived: the next run's sweep takes its
// folder and all in it.
TEST(FreshDeviceWindows, AKilledRunsFolderIsSweptByTheNext) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    // The pipe makes both ends inheritable; this takes the read end back, so the child gets only
    // the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION started{};
    // The quotes keep a path with blanks in one piece, so that main() sees exactly two arguments.
    std::wstring line = L"\"" + selfPath().wstring() + L"\" --hold-a-device";
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &started));
    // While the parent kept a write end open, ReadFile would never report the end of the pipe, and
    // a child that died before printing would hang the test.
    CloseHandle(writeEnd);
    std::string said;
    char buffer[512];
    DWORD got = 0;
    // One read may bring only part of the line, so pieces are gathered until a newline, a failed
    // read or an empty one.
    while (said.find('\n') == std::string::npos && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) &&
           got)
        said.append(buffer, got);
    CloseHandle(readEnd);
    // The child's text-mode output ends the line with CR LF, so the path is cut at whichever comes
    // first.
    const fs::path folder = said.substr(0, said.find_first_of("\r\n"));
    ASSERT_TRUE(fs::is_directory(folder / "data")) << said;
    runner::sweepStaleFreshDevices(folder.parent_path());
    EXPECT_TRUE(fs::is_directory(folder)) << "its run still lives";

    TerminateProcess(started.hProcess, 9);
    // TerminateProcess only starts the end. The wait makes sure that the child's handles, its
    // folder lock among them, are closed before the next sweep.
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    ASSERT_TRUE(fs::is_directory(folder)) << "a kill removes nothing";
    runner::sweepStaleFreshDevices(folder.parent_path());
    EXPECT_FALSE(fs::exists(folder)) << folder;
}

// What a sweep leaves alone: folders of other names, a folder held locked,
// a file, and whatever a link inside a swept folder names.
TEST(FreshDeviceWindows, TheSweepTakesOnlyUnheldFoldersOfTheName) {
    // A parent of its own keeps this sweep away from the folders of other runs.
    const fs::path parent =
        fs::temp_directory_path() / ("drvtest-sweep-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(parent);
    fs::create_directories(parent / "elsewhere");
    const fs::path precious = parent / "elsewhere" / "precious.txt";
    std::ofstream(precious) << "precious";
    const std::string dead = std::to_string(endedProcess());
    ASSERT_NE(dead, "0");
    const auto name = [&](const std::string& maker, const std::string& tail) {
        return parent / ("drvtest-device-" + maker + "-" + tail);
    };
    const fs::path stale = name(dead, "a1B2c3");
    fs::create_directories(stale / "data" / "drvtest");
    std::ofstream(stale / "data" / "drvtest" / "emulator-state.txt") << "state";
    // Making a link may be refused for want of privilege. The test then goes on without it, and
    // the last message tells which case ran.
    const bool linked =
        CreateSymbolicLinkW((stale / "data" / "folder-link").c_str(), (parent / "elsewhere").c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */);
    // The folder named "locked" must stay last, because the lock below is taken on kept.back().
    std::vector<fs::path> kept = {
        parent / "drvtest-device-a1B2c3",                // whose, nobody can tell
        name(dead, "a1B2c3-more"), name(dead, "locked"), // its run goes on: the lock says so
    };
    for (const auto& folder : kept)
        fs::create_directory(folder);
    const HANDLE lock =
        CreateFileW(kept.back().c_str(), DELETE | FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // Added only after the loop above, which would have made it a folder.
    kept.push_back(name(dead, "a-file"));
    std::ofstream(kept.back()) << "not a folder";

    runner::sweepStaleFreshDevices(parent);
    // Released only after the sweep has met the lock, and before remove_all, which could not
    // delete a held folder.
    CloseHandle(lock);
    EXPECT_FALSE(fs::exists(stale)) << stale;
    for (const auto& folder : kept)
        EXPECT_TRUE(fs::exists(folder)) << folder;
    EXPECT_TRUE(fs::exists(precious))
        << "a link in a swept folder is not followed (link made: " << linked << ")";
    fs::remove_all(parent);
}

} // namespace

int main(int argc, char** argv) {
    // Checked before GoogleTest starts, so the child runs no tests.
    if (argc == 2 && std::strcmp(argv[1], "--hold-a-device") == 0) {
        const auto device = runner::FreshDevice::makeApart("--compare-with fresh-emulator");
        std::filesystem::create_directories(device->folder() / "data" / "drvtest");
        std::ofstream(device->folder() / "data" / "drvtest" / "emulator-state.txt") << "state";
        // Printed last, so the parent finds the data folder in place once it has read the line.
        std::printf("%s\n", device->folder().string().c_str());
        // Output to a pipe is buffered, so without the flush the parent would wait forever for a
        // line that never leaves this process.
        std::fflush(stdout);
        // Never returns, so the device is not destroyed and its folder stays held until the parent
        // kills this process.
        Sleep(INFINITE);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
