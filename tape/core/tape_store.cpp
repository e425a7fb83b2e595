/*
 * Holds part of a growing text file as numbered rows that point into chunks of text. Each look at
 * the file starts in refresh(), which hands new lines to append(), starts over with reload() when
 * the file no longer continues what was read, and ends in fail() when it cannot be read. reload()
 * and scrolling back share loadEarlier(), which puts a chunk at the front; append() fills the last
 * chunk, and dropToLimit() frees chunks from the front. begin_ and end_ mark how far the file has
 * been read in each direction.
 */
#include "tape_store.h"

#include "tape_lines.h"

#include <algorithm>
#include <vector>

namespace tape {
namespace {

// The bytes kept from just before the end of what was read: when they are
// no longer there, the file was rewritten rather than appended to.
constexpr std::size_t endMarkBytes = 64;
// Appended text goes into chunks of about this size, so that the front
// chunks can be let go when the limit is reached.
constexpr std::size_t chunkBytes = 64 * 1024;

struct NewLine {
    std::string text;
    bool wide = false;
};

NewLine lineOf(std::string_view raw) {
    NewLine line{shownText(raw), false};
    // Judged on the shown text, so calling wideForm() on a row's text gives the same answer.
    line.wide = wideForm(line.text).has_value();
    return line;
}

} // namespace

TapeStore::TapeStore(std::filesystem::path file) : TapeStore(std::move(file), Limits{}) {}

TapeStore::TapeStore(std::filesystem::path file, Limits limits) : file_(std::move(file)), limits_(limits) {}

template <typename Each> void TapeStore::eachLine(std::string_view bytes, Each&& each) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t lineEnd = bytes.find('\n', i);
        // A piece keeps its '\n', so even an empty line moves `i` on. A run of 150 KiB without a
        // line end comes as pieces of 64, 64 and 22 KiB.
        std::size_t stop = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
        stop = std::min(stop, i + maxLineBytes);
        each(bytes.substr(i, stop - i));
        i = stop;
    }
}

void TapeStore::refresh() {
    OpenTape tape = OpenTape::open(file_);
    if (tape.status() != OpenTape::Status::Open) {
        fail(tape.status(), tape.reason());
        return;
    }
    // The test for a shorter file comes before the subtraction, which is unsigned and would wrap.
    // Growth beyond keptBytes is not appended, as much of it would be dropped at once.
    if (!known_ || tape.identity() != identity_ || tape.size() < end_ ||
        tape.size() - end_ > limits_.keptBytes) {
        reload(tape);
        return;
    }
    // Starts at the end mark, so one read both checks the old end and fetches the growth: with
    // end_ at 1000 and a mark of 64 bytes, it starts at 936.
    const std::uint64_t from = end_ - endBytes_.size();
    std::string bytes;
    if (!tape.read(from, static_cast<std::size_t>(tape.size() - from), bytes)) {
        fail(OpenTape::Status::Unreadable, tape.reason());
        return;
    }
    if (bytes.size() < endBytes_.size() || bytes.compare(0, endBytes_.size(), endBytes_) != 0) {
        reload(tape); // rewritten in place
        return;
    }
    const std::string_view appended = std::string_view(bytes).substr(endBytes_.size());
    const std::size_t lineEnd = appended.rfind('\n');
    std::size_t complete = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
    // A run without a line end is taken in pieces of maxLineBytes.
    complete += (appended.size() - complete) / maxLineBytes * maxLineBytes;
    if (complete == 0)
        return;
    append(appended.substr(0, complete));
    end_ += complete;
    // end_ as an offset in `bytes`. It needs the length of the old mark, so endBytes_ is replaced
    // only afterwards.
    const std::size_t relativeEnd = endBytes_.size() + complete;
    const std::size_t mark = static_cast<std::size_t>(std::min<std::uint64_t>(endMarkBytes, end_));
    endBytes_ = bytes.substr(relativeEnd - mark, mark);
    dropToLimit();
}

void TapeStore::fail(OpenTape::Status status, const std::string& reason) {
    // A tape that stays missing over many looks counts as one change, not one per look.
    if (known_ || !rows_.empty()) {
        clear();
        ++generation_;
    }
    known_ = false;
    state_ = status == OpenTape::Status::Missing ? State::Missing : State::Failed;
    problem_ = describeProblem(file_, status, reason);
}

// Row numbers start again from 0 here, so a caller must also step generation_, or a viewer would
// take the new rows for the old ones.
void TapeStore::clear() {
    rows_.clear();
    chunks_.clear();
    first_ = 0;
    firstChunk_ = 0;
    textBytes_ = 0;
    begin_ = end_ = 0;
    endBytes_.clear();
    lastLine_.clear();
    dropped_ = false;
}

void TapeStore::reload(OpenTape& tape) {
    clear();
    ++generation_;
    known_ = true;
    identity_ = tape.identity();
    state_ = State::Shown;
    problem_.clear();
    const std::uint64_t size = tape.size();
    const std::uint64_t tailStart = size > maxLineBytes ? size - maxLineBytes : 0;
    std::string tail;
    if (!tape.read(tailStart, static_cast<std::size_t>(size - tailStart), tail)) {
        fail(OpenTape::Status::Unreadable, tape.reason());
        return;
    }
    // Text after the last line end is left for refresh(): in a 100-byte file whose last '\n' is at
    // offset 79, end_ becomes 80.
    const std::size_t lineEnd = tail.rfind('\n');
    if (lineEnd != std::string::npos)
        end_ = tailStart + lineEnd + 1;
    else
        end_ = size > maxLineBytes ? tailStart + tail.size() : 0; // a short last line waits for its end
    begin_ = end_;
    const std::size_t mark = static_cast<std::size_t>(std::min<std::uint64_t>(endMarkBytes, end_));
    // A line end close to the start of the tail puts part of the mark before it, and the mark then
    // needs a read of its own.
    if (end_ - mark >= tailStart) {
        endBytes_ = tail.substr(static_cast<std::size_t>(end_ - mark - tailStart), mark);
    } else if (!tape.read(end_ - mark, mark, endBytes_)) {
        fail(OpenTape::Status::Unreadable, tape.reason());
        return;
    }
    // loadEarlier() takes its step from limits_, so the first step's size is lent to it for this
    // one call. It relies on known_, identity_ and begin_ being set above.
    const std::size_t step = limits_.earlierBytes;
    limits_.earlierBytes = limits_.firstBytes;
    loadEarlier();
    limits_.earlierBytes = step;
}

bool TapeStore::hasEarlier() const {
    // Dropping rows does not move begin_, so going back from it after a drop would leave a gap in
    // the strip.
    return known_ && begin_ > 0 && !dropped_;
}

std::size_t TapeStore::loadEarlier() {
    if (!hasEarlier())
        return 0;
    const std::size_t step = std::max(limits_.earlierBytes, maxLineBytes);
    if (heldBytes() + step > limits_.keptBytes) {
        dropped_ = true; // going further back would pass the limit
        return 0;
    }
    OpenTape tape = OpenTape::open(file_);
    if (tape.status() != OpenTape::Status::Open || tape.identity() != identity_)
        return 0; // another file now: the next refresh reads it
    const std::uint64_t start = begin_ > step ? begin_ - step : 0;
    std::string block;
    // A short block would leave a hole before the rows held, so nothing is changed unless all of
    // it was read.
    if (!tape.read(start, static_cast<std::size_t>(begin_ - start), block) || block.size() != begin_ - start)
        return 0;
    std::size_t from = 0;
    if (start > 0) {
        // The first line read may have begun before the block: it is read
        // whole by the next step back, unless there is no line end before
        // the block's last byte (a line longer than a step, taken in pieces).
        const std::size_t lineEnd = block.find('\n');
        if (lineEnd != std::string::npos && lineEnd + 1 < block.size())
            from = lineEnd + 1;
    }
    std::vector<NewLine> lines;
    eachLine(std::string_view(block).substr(from),
             [&lines](std::string_view raw) { lines.push_back(lineOf(raw)); });
    begin_ = start + from;
    if (lines.empty())
        return 0;

    const bool wasEmpty = rows_.empty();
    // Chunk numbers, like row numbers, go below zero at the front, so the rows already held stay
    // valid.
    const std::int32_t chunkNumber = chunks_.empty() ? 0 : firstChunk_ - 1;
    std::string text;
    std::vector<Stored> added;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        added.push_back({chunkNumber, static_cast<std::uint32_t>(text.size()),
                         static_cast<std::uint16_t>(lines[i].text.size()), Kind::Line, lines[i].wide});
        text += lines[i].text;
        const bool last = i + 1 == lines.size();
        // The last line read is compared with the first row held, so a tear between two blocks is
        // found. When no rows are held, append() decides later from lastLine_.
        const std::string_view next = last ? (wasEmpty ? std::string_view() : textOf(rows_.front()))
                                           : std::string_view(lines[i + 1].text);
        if ((!last || !wasEmpty) && tornBetween(lines[i].text, next))
            added.push_back({chunkNumber, 0, 0, Kind::Tear, false});
    }
    textBytes_ += text.size();
    chunks_.push_front(std::move(text));
    firstChunk_ = chunkNumber;
    for (auto row = added.rbegin(); row != added.rend(); ++row)
        rows_.push_front(*row);
    // Five rows put before row 0 get the numbers -5 to -1, and endRow() stays as it was.
    first_ -= static_cast<std::int64_t>(added.size());
    if (wasEmpty)
        lastLine_ = lines.back().text;
    return added.size();
}

std::string_view TapeStore::textOf(const Stored& row) const {
    if (row.kind == Kind::Tear)
        return {};
    const std::string& text = chunks_[static_cast<std::size_t>(row.chunk - firstChunk_)];
    return std::string_view(text).substr(row.offset, row.length);
}

void TapeStore::append(std::string_view bytes) {
    eachLine(bytes, [this](std::string_view raw) {
        const NewLine line = lineOf(raw);
        // Tested before a line is added, so a chunk may run over by one line but no line is split
        // between chunks.
        if (chunks_.empty() || chunks_.back().size() >= chunkBytes) {
            if (chunks_.empty())
                firstChunk_ = 0;
            chunks_.emplace_back();
        }
        const auto number =
            static_cast<std::int32_t>(firstChunk_ + static_cast<std::int32_t>(chunks_.size()) - 1);
        std::string& text = chunks_.back();
        // A tear belongs to the chunk of the line after it. It can therefore be left at the front
        // when the line before it is dropped, and dropToLimit() trims it.
        if (!rows_.empty() && tornBetween(lastLine_, line.text))
            rows_.push_back({number, 0, 0, Kind::Tear, false});
        rows_.push_back({number, static_cast<std::uint32_t>(text.size()),
                         static_cast<std::uint16_t>(line.text.size()), Kind::Line, line.wide});
        text += line.text;
        textBytes_ += line.text.size();
        lastLine_ = line.text;
    });
}

void TapeStore::dropToLimit() {
    // A chunk goes together with the rows that point into it. The last one stays whatever the
    // limit, because append() writes there.
    while (heldBytes() > limits_.keptBytes && chunks_.size() > 1) {
        while (!rows_.empty() && rows_.front().chunk == firstChunk_) {
            rows_.pop_front();
            ++first_;
        }
        textBytes_ -= chunks_.front().size();
        chunks_.pop_front();
        ++firstChunk_;
        dropped_ = true;
    }
    // The strip never starts with a tear.
    while (!rows_.empty() && rows_.front().kind == Kind::Tear) {
        rows_.pop_front();
        ++first_;
    }
}

std::size_t TapeStore::heldBytes() const {
    // Empty lines and tears have no text but still cost a row.
    return textBytes_ + rows_.size() * sizeof(Stored);
}

TapeStore::Row TapeStore::row(std::int64_t number) const {
    if (number < first_ || number >= endRow())
        return {};
    const Stored& stored = rows_[static_cast<std::size_t>(number - first_)];
    // The text points into a chunk that refresh() may grow or drop, so it must not be kept across
    // that call.
    return {stored.kind, textOf(stored), stored.wide};
}

} // namespace tape
