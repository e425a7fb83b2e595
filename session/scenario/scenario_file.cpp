// A scenario file read whole, checked before it is parsed.

#include "scenario.h"

#include "platform/files/atomic_file.h"

namespace runner {

namespace {

// Far beyond any scenario written or recorded; what is larger is a mistake
// (or a device) that would only exhaust the memory.
constexpr std::uintmax_t maxScenarioBytes = 256u << 20;

} // namespace

std::string readInputFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    auto read = files::readRegularFile(file, maxBytes);
    switch (read.status) {
    case files::FileRead::Status::Read:
        return std::move(read.content);
    case files::FileRead::Status::Missing:
        throw ScenarioError(file.string() + ": cannot be read: there is no such file");
    case files::FileRead::Status::NotRegular:
        throw ScenarioError(file.string() + ": cannot be read: not a regular file");
    case files::FileRead::Status::TooLarge:
        throw ScenarioError(file.string() + ": cannot be read: larger than " +
                            std::to_string(maxBytes >> 20) + " MiB");
    case files::FileRead::Status::Unreadable:
        break;
    }
    throw ScenarioError(file.string() + ": cannot be read: " + read.reason);
}

Scenario loadScenario(const std::filesystem::path& file,
                      const std::vector<std::pair<std::string, std::string>>& vars) {
    auto content = readInputFile(file, maxScenarioBytes);
    try {
        return consumeScenario(std::move(content), ScenarioInputs{file.parent_path(), vars});
    } catch (const ScenarioError& error) {
        // "shift.json:12: step 3, ...": where an editor or a CI log takes the reader.
        const std::string line = error.line == 0 ? std::string() : ":" + std::to_string(error.line);
        throw ScenarioError(file.string() + line + ": " + error.what(), error.line);
    }
}

} // namespace runner
