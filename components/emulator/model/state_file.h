#pragma once

#include "device_files.h"
#include "device_lock.h"
#include "device_state.h"
#include "receipt_journal.h"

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

// The receipt's own words in the state text, shared with the receipt journal,
// which records changes to an open receipt as the same "key=value" lines.
std::string receiptLineValue(const ReceiptLine& line);
std::string escapedText(std::string_view text);
std::string_view receiptKindValue(ReceiptKind kind);
// Reads one "receipt.*" field into the receipt; false when the key is not a
// receipt field or the value does not read.
bool readReceiptField(std::string_view key, std::string_view value, Receipt& receipt);
// A checksum of text, as 16 hex digits.
std::string textChecksum(std::string_view text);

// Where the device keeps its state.
class StateStore {
public:
    virtual ~StateStore() = default;

    // Missing: no state yet, a new device. Busy: another holder uses the
    // device. Damaged: the state was read and found wrong. Unavailable: the
    // state cannot be reached, locked or written (permissions, a read-only
    // folder, something else in the way); nothing is known of its content.
    enum class Outcome { Missing, Loaded, Damaged, Unavailable, Busy };
    struct LoadResult {
        Outcome outcome = Outcome::Missing;
        DeviceState state;
        std::string problem;
    };
    virtual LoadResult load() = 0;
    // Saves the whole state; false when it could not be made durable.
    virtual bool save(const DeviceState& state) = 0;
    // Records a change to the receipt that the last saved (or loaded) state
    // holds open, without rewriting the state; false when it could not be
    // written.
    virtual bool saveReceiptChange(const ReceiptChange& change) = 0;
    // Moves a damaged state out of the way, keeping it for inspection.
    virtual bool setAside() = 0;
    // Why the last save or receipt change was not written; empty when the
    // store does not say.
    virtual std::string writeProblem() const { return {}; }
};

// The state file, replaced atomically (and synced) on every whole save,
// with the open receipt's journal beside it ("<name>.journal"): the lines and
// other changes of an open receipt are appended there, and the state saved
// when the receipt closes takes them in. The object holds the device (the
// lock file "<name>.lock" beside the state) from its first load or save until
// it is destroyed; while another object holds it, load() answers Busy and
// neither save writes. A save that fails leaves both files as they were, so
// the next start, or the next change, goes on from the last state saved.
class StateFile : public StateStore {
public:
    // journalLimit: the largest receipt journal it writes (and reads);
    // faults: where its writes can fail (the system's disk, or a test's).
    explicit StateFile(std::filesystem::path file, std::uintmax_t journalLimit = maxStateFileBytes,
                       WriteFaults& faults = systemDisk());
    LoadResult load() override;
    bool save(const DeviceState& state) override;
    bool saveReceiptChange(const ReceiptChange& change) override;
    // Renames the file and its journal to "<name>.damaged-<time>" and
    // "<name>.journal.damaged-<time>" (local time, YYYYMMDD-HHMMSS, with a
    // number added when that name is taken): an earlier copy is never
    // replaced.
    bool setAside() override;
    std::string writeProblem() const override { return writeProblem_; }
    const std::filesystem::path& path() const { return file_; }
    // Where the last setAside() put the state file; empty before.
    const std::filesystem::path& setAsidePath() const { return asidePath_; }
    const std::filesystem::path& journalPath() const { return journal_.path(); }

private:
    // Takes the device; the temporaries of writers killed earlier go then.
    DeviceLock::Result hold();
    // Why the state's folder cannot be used; empty when it is the owner's
    // alone (created so when missing).
    std::string folderProblem() const;

    std::filesystem::path file_;
    WriteFaults& faults_;
    DeviceLock lock_;
    ReceiptJournal journal_;
    std::string stateChecksum_; // of the state file as last loaded or saved
    std::string writeProblem_;
    std::filesystem::path asidePath_;
};

} // namespace emulator
