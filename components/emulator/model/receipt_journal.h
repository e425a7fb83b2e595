#pragma once

#include "device_files.h"
#include "device_state.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace emulator {

// The journal of an open receipt: each change a command makes to the receipt
// is appended as a sealed group of "key=value" lines, so that a sale costs the
// same at the first line and at the ten-thousandth. The journal continues one
// saved state, named by its checksum in the journal's first group; the state
// saved when the receipt ends takes the changes in and the journal is dropped.
//
// Appends are handed to the system at once, so a killed process loses none;
// they are not synced, so a power loss may take the last lines of an open
// receipt (a closed document is in the synced state file). An append that
// fails (a full disk) is cut off again, so the journal always ends with the
// last change the device reported; where even the cut fails, the next append
// makes it first and a reader drops the torn group.
class ReceiptJournal {
public:
    // limit: the largest journal it writes and reads, in bytes.
    ReceiptJournal(std::filesystem::path file, std::uintmax_t limit, WriteFaults& faults = systemDisk())
        : file_(std::move(file)), limit_(limit), out_(faults) {}

    struct Replay {
        bool ok = true;
        bool unreachable = false; // could not be read at all (not found damaged)
        std::string problem;      // why the journal was refused
    };
    // Applies the changes recorded for the state with this checksum to its
    // open receipt. A journal of another state (left by a kill before it was
    // dropped) is ignored, and so is a torn last group (a kill during an
    // append); anything else that does not read is refused.
    Replay replay(std::string_view stateChecksum, Receipt& receipt);
    // Appends a change to the journal of the state with this checksum,
    // starting a new journal unless the file continues that state. A change
    // that would take the journal past its limit is refused: the journal
    // stays readable. The cause of a refusal in problem().
    bool append(std::string_view stateChecksum, const ReceiptChange& change);
    const std::string& problem() const { return problem_; }
    // Forgets the open file: the next append starts a new journal unless a
    // replay finds one to continue.
    void close();
    // Removes the file (after the state took its changes in).
    void discard();
    const std::filesystem::path& path() const { return file_; }

private:
    bool open(std::string_view stateChecksum);
    // Reopens the journal this object was writing, cut to its whole groups.
    bool reopen();
    bool fail(std::string_view what, const std::string& why);

    std::filesystem::path file_;
    std::uintmax_t limit_;
    std::string problem_;
    AppendFile out_;
    std::string continues_;          // checksum of the state the file continues
    std::uintmax_t validLength_ = 0; // bytes of whole groups in the file
};

// One change as the journal writes it: its "key=value" lines and the seal.
std::string journalGroup(const ReceiptChange& change);

// A journal's text applied to the receipt it continues: what replay() does
// once the file is read. Unsealed skips the seals and the state's checksum
// (the fuzzer's way in: random input never carries good ones); every group
// is still read and checked.
enum class JournalSeals { Checked, Unsealed };
struct JournalText {
    ReceiptJournal::Replay replay;
    int groups = 0;                 // whole groups, the header's included
    std::uintmax_t validLength = 0; // bytes of whole groups
};
JournalText applyJournalText(std::string_view text, std::string_view stateChecksum, Receipt& receipt,
                             JournalSeals seals);

} // namespace emulator
