#pragma once
// The part of the emulator's tape the viewer holds, as rows: the printed
// lines and a tear between two documents. It is read from the end (the
// newest document first, so a long tape opens at once), goes back a piece at
// a time as the operator scrolls up, and follows what the emulator appends,
// reading only that. A tape replaced, truncated or rewritten under the same
// name is read afresh from its end. Memory stays within Limits::keptBytes
// whatever the file holds. Plain C++, no Qt.

#include "tape_file.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

namespace tape {

class TapeStore {
public:
    struct Limits {
        std::size_t firstBytes = 64 * 1024;       // read from the end when the tape is first read
        std::size_t earlierBytes = 256 * 1024;    // read by each step back
        std::size_t keptBytes = 64 * 1024 * 1024; // the rows and their text, at most
    };
    enum class Kind : std::uint8_t { Line, Tear };
    struct Row {
        Kind kind = Kind::Tear;
        std::string_view text; // UTF-8 as shown (tape_lines.h); empty for a tear
        bool wide = false;
    };
    enum class State { Missing, Shown, Failed };

    explicit TapeStore(std::filesystem::path file);
    TapeStore(std::filesystem::path file, Limits limits);

    // Looks at the file again: reads what was appended since, or the whole
    // tape's end afresh when it is another file now. Cheap when nothing
    // changed (one open and one small read).
    void refresh();
    // Reads one step further back; the number of rows added at the front (0
    // when the start of the tape is shown, or when going back would pass
    // the memory limit).
    std::size_t loadEarlier();
    bool hasEarlier() const;
    // Whether rows were let go at the front to stay within the limit (the
    // start of the tape is then no longer shown).
    bool earlierDropped() const { return dropped_; }

    // Rows by number: each row keeps its number while it is held, rows added
    // at the front take numbers below the first, so that whoever shows them
    // tells what changed by comparing firstRow(), endRow() and generation().
    std::int64_t firstRow() const { return first_; }
    std::int64_t endRow() const { return first_ + static_cast<std::int64_t>(rows_.size()); }
    std::size_t rowCount() const { return rows_.size(); }
    // A row not held (any more) reads as an empty tear.
    Row row(std::int64_t number) const;
    // Counts the times the rows were replaced by another file's.
    std::uint64_t generation() const { return generation_; }

    State state() const { return state_; }
    // Why the tape is not shown (naming the file); empty when it is.
    const std::string& problem() const { return problem_; }
    const std::filesystem::path& file() const { return file_; }
    // Bytes held (text and rows), for the memory limit.
    std::size_t heldBytes() const;

private:
    struct Stored {
        std::int32_t chunk = 0; // its text's chunk, by number
        std::uint32_t offset = 0;
        std::uint16_t length = 0;
        Kind kind = Kind::Tear;
        bool wide = false;
    };
    void clear();
    void reload(OpenTape& tape);
    void fail(OpenTape::Status status, const std::string& reason);
    std::string_view textOf(const Stored& row) const;
    // Lines split from a stretch of the file that ends at a line end.
    template <typename Each> static void eachLine(std::string_view bytes, Each&& each);
    void append(std::string_view bytes);
    void dropToLimit();

    std::filesystem::path file_;
    Limits limits_;
    std::deque<Stored> rows_;
    std::int64_t first_ = 0;
    std::deque<std::string> chunks_;
    std::int32_t firstChunk_ = 0;
    std::size_t textBytes_ = 0;
    std::uint64_t generation_ = 0;
    bool known_ = false; // the rows are of the file identity_ names
    FileIdentity identity_;
    std::uint64_t begin_ = 0; // the file's bytes held: [begin_, end_)
    std::uint64_t end_ = 0;
    std::string endBytes_; // the bytes just before end_, to tell a rewrite from an append
    std::string lastLine_; // the last line held, for the tear after it
    bool dropped_ = false;
    State state_ = State::Missing;
    std::string problem_;
};

} // namespace tape
