#pragma once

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
ParsedState parseState(std::string_view text);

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

    enum class Outcome { Missing, Loaded, Damaged };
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
};

// The state file, replaced atomically (and synced) on every whole save,
// with the open receipt's journal beside it ("<name>.journal"): the lines and
// other changes of an open receipt are appended there, and the state saved
// when the receipt closes takes them in.
class StateFile : public StateStore {
public:
    explicit StateFile(std::filesystem::path file);
    LoadResult load() override;
    bool save(const DeviceState& state) override;
    bool saveReceiptChange(const ReceiptChange& change) override;
    // Renames the file and its journal to "<name>.damaged" and
    // "<name>.journal.damaged", replacing older copies.
    bool setAside() override;
    const std::filesystem::path& path() const { return file_; }
    const std::filesystem::path& journalPath() const { return journal_.path(); }

private:
    std::filesystem::path file_;
    ReceiptJournal journal_;
    std::string stateChecksum_; // of the state file as last loaded or saved
};

} // namespace emulator
