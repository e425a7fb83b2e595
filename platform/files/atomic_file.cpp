/*
 * Holds the file rules shared by the platforms and leaves the system work to the functions
 * declared in the parts header. temporaryNameFor builds a temporary's name and writerOf takes it
 * apart, so the two must change together. While a TemporaryInUse lives, its name stays in one
 * mutex-guarded set for the whole process, and writerIsGone asks that set about this process's own
 * temporaries. The public functions mostly pass their arguments on, some making the missing
 * folders first.
 */
#include "platform/files/atomic_file_parts.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

namespace files {
namespace fs = std::filesystem;

namespace {

// The temporaries this process's threads are writing now: a sweep by one
// thread must not take the temporary another thread is filling.
class TemporariesInUse {
public:
    static void add(const std::string& name) {
        const std::lock_guard lock(mutex());
        names().insert(name);
    }
    static void remove(const std::string& name) {
        const std::lock_guard lock(mutex());
        names().erase(name);
    }
    static bool has(const std::string& name) {
        const std::lock_guard lock(mutex());
        return names().count(name) != 0;
    }

private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    // A set holds a name once however often it is added, so one remove ends the mark; the count in
    // each name keeps them distinct.
    static std::set<std::string>& names() {
        static std::set<std::string> instance;
        return instance;
    }
};

// Empty text fails, so a name with an empty part, as the count in ".12..ab", is refused.
bool allOf(std::string_view text, bool (*wanted)(char)) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!wanted(c)) {
            return false;
        }
    }
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

} // namespace

namespace detail {

// Registers name_, since the parameter has been moved from by then.
TemporaryInUse::TemporaryInUse(std::string name) : name_(std::move(name)) {
    TemporariesInUse::add(name_);
}

// From here on a file still bearing this name counts as stale, so the object must outlive the
// writing.
TemporaryInUse::~TemporaryInUse() {
    TemporariesInUse::remove(name_);
}

// "<name>.tmp.<process>.<count>.<random>": the count tells this process's
// writers apart, the random part a writer of an earlier process that had
// the same number.
std::string temporaryNameFor(const std::string& name) {
    static std::atomic<unsigned long> count{0};
    std::uint32_t random = 0;
    try {
        random = std::random_device{}();
    } catch (const std::exception&) {
        // random_device may throw where no source is available; the clock's low 32 bits then
        // serve.
        random = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    char tail[16];
    std::snprintf(tail, sizeof tail, "%08x", static_cast<unsigned>(random));
    return name + std::string(temporaryMark) + "." + std::to_string(currentProcess()) + "." +
           std::to_string(++count) + "." + tail;
}

// The writer's process number from what follows "<name>.tmp" in a
// temporary's name: ".<process>.<count>.<random>", or ".<process>" as
// earlier versions named it. None when the name is not a temporary's.
std::optional<unsigned long> writerOf(std::string_view suffix) {
    if (suffix.size() < 2 || suffix.front() != '.') {
        return std::nullopt;
    }
    suffix.remove_prefix(1);
    const auto dot = suffix.find('.');
    const std::string_view process = suffix.substr(0, dot);
    // Nine digits at most: 999999999 fits a 32-bit unsigned long, so stoul below cannot throw for
    // range.
    if (!allOf(process, isDigit) || process.size() > 9) {
        return std::nullopt;
    }
    if (dot != std::string_view::npos) {
        // For ".412.3.0a1b2c3d" the process is "412" and rest is "3.0a1b2c3d", split at its first
        // dot. A further dot lands in the random part and fails isHexDigit.
        const std::string_view rest = suffix.substr(dot + 1);
        const auto second = rest.find('.');
        if (second == std::string_view::npos || !allOf(rest.substr(0, second), isDigit) ||
            !allOf(rest.substr(second + 1), isHexDigit)) {
            return std::nullopt;
        }
    }
    return std::stoul(std::string(process));
}

// A temporary is stale when its writer no longer runs; this process's own
// is stale unless one of its threads is writing it.
bool writerIsGone(unsigned long process, const std::string& name) {
    // This process is plainly running, so only the set can tell. A leftover of an earlier process
    // with the same number is not in the set and counts as stale.
    if (process == currentProcess()) {
        return !TemporariesInUse::has(name);
    }
    return processIsGone(process);
}

} // namespace detail

using namespace detail;

bool writeFileAtomically(const fs::path& file, std::string_view content, std::string& why) {
    if (why = createPrivateFolders(file.parent_path()); !why.empty()) {
        return false;
    }
    return replaceFile(file, content, why);
}

bool writeFileAtomicallyThroughLinks(const fs::path& file, std::string_view content, std::string& why) {
    return replaceThroughLinks(file, content, why);
}

WriteTarget findWriteTarget(const fs::path& file) {
    return targetOf(file);
}

bool sameWriteTarget(const WriteTarget& a, const WriteTarget& b) {
    const bool sameName =
        a.folderDevice == b.folderDevice && a.folderNumber == b.folderNumber && a.name == b.name;
    // Two missing files both have number 0 and device 0; without the zero check they would pass
    // for one file.
    const bool sameFile = a.fileNumber != 0 && a.fileDevice == b.fileDevice && a.fileNumber == b.fileNumber;
    return sameName || sameFile;
}

bool writeFileAtomically(const fs::path& file, std::string_view content) {
    std::string ignored;
    return writeFileAtomically(file, content, ignored);
}

std::string createPrivateFolders(const fs::path& folder) {
    std::error_code error;
    // The parent of a bare name such as "a.ini" is empty, and there is nothing to create for it.
    if (folder.empty() || fs::is_directory(folder, error)) {
        return {};
    }
    if (auto problem = createFolders(folder); !problem.empty()) {
        return problem;
    }
    return fs::is_directory(folder, error) ? std::string() : folder.string() + ": not a folder";
}

FolderSafety folderSafety(const fs::path& folder) {
    return safetyOf(folder);
}

bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    return renameNew(from, to);
}

bool appendToOwnerOnlyFile(const fs::path& file, std::string_view text) {
    return appendTo(file, text);
}

void removeStaleTemporaries(const fs::path& file) {
    removeStaleIn(file);
}

std::optional<std::string> readWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    // For an empty file this sets the failbit on content, but str() still gives an empty string,
    // which stays distinct from nullopt.
    content << in.rdbuf();
    return content.str();
}

FileRead readRegularFile(const fs::path& file, std::uintmax_t maxBytes) {
    return readRegular(file, maxBytes);
}

bool createOwnerOnlyFile(const fs::path& file) {
    return createPrivateFolders(file.parent_path()).empty() && createEmpty(file);
}

} // namespace files
