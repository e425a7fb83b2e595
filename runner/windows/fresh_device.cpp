// The fresh register's folder on Windows: made in the user's temporary
// folder with an access list that lets only this user in, locked by a handle
// to it that lets nobody else delete or rename it (a sweeper that asks for
// the folder alone is refused while the handle is open, and the handle goes
// with the process however it ends), removed without following links.
#include "runner/fresh_device.h"

#include "platform/windows/windows_api.h"

#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <random>
#include <vector>

namespace runner {

namespace {

using platform::windows::errorText;

// The user this process runs as, as its SID; empty when it cannot be read.
std::vector<unsigned char> userSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::vector<unsigned char> sid;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        const DWORD length = GetLengthSid(user->User.Sid);
        const auto* bytes = static_cast<const unsigned char*>(user->User.Sid);
        sid.assign(bytes, bytes + length);
    }
    CloseHandle(token);
    return sid;
}

// A security descriptor whose access list (not inherited from the parent)
// gives this user, and nobody else, full access to the folder and all that
// is made in it: the 0700 of POSIX systems.
class PrivateAccess {
public:
    PrivateAccess() {
        auto sid = userSid();
        LPWSTR text = nullptr;
        if (sid.empty() || !ConvertSidToStringSidW(sid.data(), &text))
            return;
        const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + text + L")";
        LocalFree(text);
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                             nullptr);
    }
    ~PrivateAccess() { LocalFree(descriptor_); }
    PrivateAccess(const PrivateAccess&) = delete;
    PrivateAccess& operator=(const PrivateAccess&) = delete;

    PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// A handle to the folder itself (not what a link in its place names).
// `share`: what others may still open it for.
HANDLE openFolder(const std::filesystem::path& folder, DWORD share) {
    return CreateFileW(folder.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                       share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The lock its maker holds: others may read and write in the folder, but
// nobody may delete it, rename it or open it alone.
HANDLE lockFolder(const std::filesystem::path& folder) {
    return openFolder(folder, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

bool isPlainFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

struct Entry {
    std::wstring name;
    DWORD attributes = 0;
};

// What the folder holds, read through its handle: the lock lets nobody
// else list it.
std::optional<std::vector<Entry>> entriesOf(HANDLE folder) {
    std::vector<std::uint64_t> buffer(8192); // 64 KiB, aligned for the records
    std::vector<Entry> entries;
    for (bool first = true;; first = false) {
        if (!GetFileInformationByHandleEx(
                folder, first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo, buffer.data(),
                static_cast<DWORD>(buffer.size() * sizeof buffer[0]))) {
            if (GetLastError() == ERROR_NO_MORE_FILES)
                return entries;
            return std::nullopt;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
            const std::wstring name(record->FileName, record->FileNameLength / sizeof(WCHAR));
            if (name != L"." && name != L"..")
                entries.push_back({name, record->FileAttributes});
            if (record->NextEntryOffset == 0)
                break;
            bytes += record->NextEntryOffset;
        }
    }
}

bool markForDeletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// Removes all in the folder whose handle is `held`, never through a link: a
// link (a junction, a symbolic link) is removed itself, what it names stays;
// each folder inside is opened as itself (not what a link put in its place
// since names) and emptied through its handle. False when something stayed.
bool removeContents(HANDLE held, const std::filesystem::path& folder, int depth = 0) {
    constexpr int deepest = 64; // each level holds a handle open
    const auto entries = entriesOf(held);
    if (!entries || depth > deepest)
        return false;
    bool removed = true;
    for (const auto& entry : *entries) {
        const std::filesystem::path path = folder / entry.name;
        if ((entry.attributes & FILE_ATTRIBUTE_READONLY) != 0)
            SetFileAttributesW(path.c_str(), entry.attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        if (!isPlainFolder(entry.attributes)) {
            const bool linkToFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            removed = (linkToFolder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) && removed;
            continue;
        }
        const HANDLE inner = openFolder(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        BY_HANDLE_FILE_INFORMATION info{};
        if (inner == INVALID_HANDLE_VALUE) {
            removed = false;
            continue;
        }
        if (GetFileInformationByHandle(inner, &info) && isPlainFolder(info.dwFileAttributes))
            removed = removeContents(inner, path, depth + 1) && markForDeletion(inner) && removed;
        else
            removed = false;
        CloseHandle(inner);
    }
    return removed;
}

// Removes the folder whose handle `lock` holds (its contents first), and
// closes the handle: the folder goes when its last handle does.
void removeLocked(const std::filesystem::path& folder, HANDLE lock) {
    removeContents(lock, folder);
    const bool marked = markForDeletion(lock);
    CloseHandle(lock);
    if (!marked)
        RemoveDirectoryW(folder.c_str());
}

// A folder name as the bench writes them (ASCII only); none for another.
std::optional<std::string> asciiName(std::wstring_view name) {
    std::string out;
    for (const wchar_t c : name) {
        if (c <= 0 || c >= 0x80)
            return std::nullopt;
        out += static_cast<char>(c);
    }
    return out;
}

std::optional<std::uint32_t> makerOfName(std::wstring_view name) {
    const auto ascii = asciiName(name);
    return ascii ? device_folder::makerOf(*ascii) : std::nullopt;
}

bool ownedByUser(HANDLE folder, const std::vector<unsigned char>& user) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (user.empty() || GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    std::vector<unsigned char> sid = user;
    const bool same = owner != nullptr && EqualSid(owner, sid.data());
    LocalFree(descriptor);
    return same;
}

// A folder of the parent that a killed run left: named as a run names it, a
// folder (not a link), this user's own, and nobody holds it. The lock alone
// tells whether its run lives: the handle goes with the process however it
// ends, while process numbers come back soon on Windows (under Wine within
// seconds), so a number in use says nothing. It is held alone while it goes,
// so that nobody puts another in its place.
void removeIfStale(const std::filesystem::path& folder, const std::vector<unsigned char>& user) {
    if (!makerOfName(folder.filename().wstring()))
        return;
    HANDLE held = openFolder(folder, 0);
    if (held == INVALID_HANDLE_VALUE)
        return; // its maker's lock, or not there any more
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(held, &info) || !isPlainFolder(info.dwFileAttributes) ||
        !ownedByUser(held, user)) {
        CloseHandle(held);
        return;
    }
    removeLocked(folder, held);
}

std::string randomSuffix() {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string suffix(6, '0');
    for (char& c : suffix)
        c = letters[pick(source)];
    return suffix;
}

} // namespace

namespace device_folder {

std::filesystem::path parent() {
    std::error_code ec;
    const auto folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path() : folder;
}

void sweepStale(const std::filesystem::path& parent) {
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = (parent / (std::wstring(prefix.begin(), prefix.end()) + L"*")).wstring();
    HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::filesystem::path> candidates;
    do {
        if (isPlainFolder(entry.dwFileAttributes) && makerOfName(entry.cFileName))
            candidates.push_back(parent / entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    const auto user = userSid();
    for (const auto& folder : candidates)
        removeIfStale(folder, user);
}

LockedFolder make(const std::filesystem::path& parent, const std::string& what) {
    const PrivateAccess access;
    if (access.descriptor() == nullptr)
        throw FreshDeviceError(what +
                               ": cannot make an access list for this user: " + errorText(GetLastError()));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, access.descriptor(), FALSE};
    const std::string stem = std::string(prefix) + std::to_string(GetCurrentProcessId()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = parent / (stem + randomSuffix());
        if (!CreateDirectoryW(folder.c_str(), &attributes)) {
            const DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS)
                continue;
            throw FreshDeviceError(what + ": cannot make a folder " + folder.string() + ": " +
                                   errorText(error));
        }
        // Not inheritable: the lock goes with this process, not its hosts.
        HANDLE lock = lockFolder(folder);
        if (lock == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // Another run's sweep took the new folder before it was locked:
            // it held nothing yet, so another name will do.
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_SHARING_VIOLATION)
                continue;
            RemoveDirectoryW(folder.c_str());
            throw FreshDeviceError(what + ": cannot lock the folder " + folder.string() + ": " +
                                   errorText(error));
        }
        return LockedFolder{folder, reinterpret_cast<std::intptr_t>(lock)};
    }
    throw FreshDeviceError(what + ": cannot make a folder " + (parent / (stem + "XXXXXX")).string() +
                           ": every name tried is taken");
}

LockedFolder keep(const std::filesystem::path&, const std::string& what) {
    throw FreshDeviceError(what + ": a register kept in a folder of one's own is not made on Windows");
}

void remove(LockedFolder& folder) noexcept {
    if (folder.path.empty())
        return;
    removeLocked(folder.path, reinterpret_cast<HANDLE>(folder.lock));
    folder.lock = -1;
    folder.path.clear();
}

} // namespace device_folder

std::unique_ptr<FreshDevice> FreshDevice::make(const std::string& progId, const std::filesystem::path&) {
    throw FreshDeviceError("--fresh-device: on Windows the driver is the COM server \"" + progId +
                           "\" names, whose register the bench cannot choose; --compare-with fresh-emulator "
                           "gives the reference a new register of its own");
}

} // namespace runner
