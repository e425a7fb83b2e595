#pragma once

#include "device_lock.h"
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
// Checks the checksum, then reads the body.
ParsedState parseState(std::string_view text);
// Reads a state text without looking at its checksum line (the fuzzer's way
// in: random input never carries a good checksum). Every value is still
// range-checked.
ParsedState parseStateBody(std::string_view body);

// No real state comes near this; a larger file is refused unread.
inline constexpr std::uintmax_t maxStateFileBytes = 16 * 1024 * 1024;

// Where the device keeps its state.
class StateStore {
public:
    virtual ~StateStore() = default;

    // Missing: no state yet, a new device. Busy: another holder uses the
    // device. Damaged: the state is there but does not read.
    enum class Outcome { Missing, Loaded, Damaged, Busy };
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

// The state file, replaced atomically on every save. The object holds the
// device (the lock file "<name>.lock" beside the state) from its first load
// or save until it is destroyed; while another object holds it, load()
// answers Busy and save() fails.
class StateFile : public StateStore {
public:
    explicit StateFile(std::filesystem::path file);
    LoadResult load() override;
    bool save(const DeviceState& state) override;
    // Renames the file to "<name>.damaged", replacing an older copy.
    bool setAside() override;
    const std::filesystem::path& path() const { return file_; }

private:
    // Takes the device; the temporaries of writers killed earlier go then.
    DeviceLock::Result hold();

    std::filesystem::path file_;
    DeviceLock lock_;
};

} // namespace emulator
