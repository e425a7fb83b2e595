#pragma once

#include "device_state.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace emulator {

// The text form of the device state: a header line, one "key=value" line per
// field, and a final checksum line over everything before it, so that a torn
// or edited file is recognised instead of being read as a different state.
std::string serializeState(const DeviceState& state);
// Appends the checksum line to a state text body.
std::string sealStateText(std::string body);

struct ParsedState {
    bool ok = false;
    DeviceState state;
    std::string problem; // why the text was refused (for logs and the settings page)
};
ParsedState parseState(std::string_view text);

// Where the device keeps its state.
class StateStore {
public:
    virtual ~StateStore() = default;

    enum class Outcome { Missing, Loaded, Damaged };
    struct LoadResult {
        Outcome outcome = Outcome::Missing;
        DeviceState state;
        std::string problem;
    };
    virtual LoadResult load() = 0;
    // False when the state could not be made durable.
    virtual bool save(const DeviceState& state) = 0;
    // Moves a damaged state out of the way, keeping it for inspection.
    virtual bool setAside() = 0;
};

// The state file, replaced atomically on every save.
class StateFile : public StateStore {
public:
    explicit StateFile(std::filesystem::path file) : file_(std::move(file)) {}
    LoadResult load() override;
    bool save(const DeviceState& state) override;
    // Renames the file to "<name>.damaged", replacing an older copy.
    bool setAside() override;
    const std::filesystem::path& path() const { return file_; }

private:
    std::filesystem::path file_;
};

} // namespace emulator
