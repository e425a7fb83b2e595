#pragma once
// Inside the files library: what its shared rules (atomic_file.cpp) and the
// platform's own file code (platform/posix/atomic_file.cpp,
// platform/windows/atomic_file.cpp) give each other. Not for other callers.

#include "platform/files/atomic_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace files::detail {

inline constexpr std::string_view temporaryMark = ".tmp";

// Marks a temporary as being written for as long as it lives: a sweep by
// one thread must not take the temporary another thread is filling.
class TemporaryInUse {
public:
    explicit TemporaryInUse(std::string name);
    ~TemporaryInUse();
    TemporaryInUse(const TemporaryInUse&) = delete;
    TemporaryInUse& operator=(const TemporaryInUse&) = delete;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// "<name>.tmp.<process>.<count>.<random>" (see removeStaleTemporaries).
std::string temporaryNameFor(const std::string& name);
// The writer's process number from what follows "<name>.tmp" in a
// temporary's name; none when the name is not a temporary's.
std::optional<unsigned long> writerOf(std::string_view suffix);
// Whether the temporary `name` of that writer is stale: its writer no longer
// runs, or it is this process's own and no thread is writing it.
bool writerIsGone(unsigned long process, const std::string& name);

// The platform's part.
unsigned long currentProcess();
bool processIsGone(unsigned long process);
bool replaceFile(const std::filesystem::path& file, std::string_view content, std::string& why);
bool replaceThroughLinks(const std::filesystem::path& file, std::string_view content, std::string& why);
WriteTarget targetOf(const std::filesystem::path& file);
void removeStaleIn(const std::filesystem::path& file);
FileRead readRegular(const std::filesystem::path& file, std::uintmax_t maxBytes);
bool createEmpty(const std::filesystem::path& file);
bool appendTo(const std::filesystem::path& file, std::string_view text);
std::string createFolders(const std::filesystem::path& folder);
FolderSafety safetyOf(const std::filesystem::path& folder);
bool renameNew(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace files::detail
