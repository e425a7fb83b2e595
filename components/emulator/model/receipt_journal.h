#pragma once

#include "device_state.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace emulator {

// The journal of an open receipt: each change a command makes to the receipt
// is appended as a sealed group of "key=value" lines, so that a sale costs the
// same at the first line and at the ten-thousandth. The journal continues one
// saved state, named by its checksum in the journal's first group; the state
// saved when the receipt ends takes the changes in and the journal is dropped.
//
// Appends are flushed to the system at once, so a killed process loses none;
// they are not synced, so a power loss may take the last lines of an open
// receipt (a closed document is in the synced state file).
class ReceiptJournal {
public:
    explicit ReceiptJournal(std::filesystem::path file) : file_(std::move(file)) {}

    struct Replay {
        bool ok = true;
        std::string problem; // why the journal was refused
    };
    // Applies the changes recorded for the state with this checksum to its
    // open receipt. A journal of another state (left by a kill before it was
    // dropped) is ignored, and so is a torn last group (a kill during an
    // append); anything else that does not read is refused.
    Replay replay(std::string_view stateChecksum, Receipt& receipt);
    // Appends a change to the journal of the state with this checksum,
    // starting a new journal unless the file continues that state.
    bool append(std::string_view stateChecksum, const ReceiptChange& change);
    // Forgets the open file: the next append starts a new journal unless a
    // replay finds one to continue.
    void close();
    // Removes the file (after the state took its changes in).
    void discard();
    // Renames the file to "<name>.damaged", replacing an older copy; true
    // when no journal is left in place.
    bool setAside();
    const std::filesystem::path& path() const { return file_; }

private:
    bool open(std::string_view stateChecksum);

    std::filesystem::path file_;
    std::ofstream out_;
    std::string continues_;          // checksum of the state the file continues
    std::uintmax_t validLength_ = 0; // bytes of whole groups in the file
};

// One change as the journal writes it: its "key=value" lines and the seal.
std::string journalGroup(const ReceiptChange& change);

} // namespace emulator
