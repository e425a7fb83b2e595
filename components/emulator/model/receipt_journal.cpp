/*
 * Appends receipt changes to a file as checksummed groups and applies them again after a restart.
 * An append opens the file when needed, either starting it with a header group or continuing one
 * that a replay has accepted. The state checksum and the length of whole groups are the shared
 * record: reopening, cutting off a failed write and the size limit all depend on them. A replay
 * must come before the first append if an existing file is to be continued, because otherwise that
 * append empties it.
 */
#include "receipt_journal.h"

#include "state_file.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace emulator {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view header = "DRVTEST-EMULATOR-JOURNAL 1";
constexpr std::string_view stateKey = "state=";
constexpr std::string_view sealKey = "sealed=";
constexpr std::string_view receiptKeyPrefix = "receipt.";
// Only the journal changes a line already in the receipt: a discount on it.
constexpr std::string_view lastLineAdjustmentKey = "receipt.lastLine.adjustment";

// The checksum covers every byte before the seal line, the last newline included. The reader cuts
// out exactly the same bytes to compare.
std::string sealed(std::string group) {
    const std::string seal = textChecksum(group);
    return group.append(sealKey).append(seal).append("\n");
}

std::string headerGroup(std::string_view stateChecksum) {
    return sealed(std::string(header) + '\n' + std::string(stateKey) + std::string(stateChecksum) + '\n');
}

void addField(std::string& group, std::string_view key, std::string_view value) {
    group.append(key).append("=").append(value).append("\n");
}

// Applies one recorded line to the receipt. The adjustment of the last line is handled here and
// every other key goes to readReceiptField. A line without '=' is refused.
bool readField(std::string_view line, Receipt& receipt) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    if (key != lastLineAdjustmentKey) {
        return readReceiptField(key, value, receipt);
    }
    Kopecks adjustment = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), adjustment);
    // The number must fill the whole value, so "50x" is refused, and so is an adjustment when the
    // receipt has no line to take it.
    if (error != std::errc{} || end != value.data() + value.size() || value.empty() ||
        receipt.lines.empty()) {
        return false;
    }
    // The value replaces the old adjustment, so the journal must carry the resulting figure and
    // not a difference.
    receipt.lines.back().adjustment = adjustment;
    return true;
}

// The pieces are views into the group, valid while its text lives. A last line without a newline
// counts too: "a\nb" gives "a" and "b", which lets the torn tail be examined.
std::vector<std::string_view> linesOf(std::string_view group) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < group.size();) {
        const auto end = std::min(group.find('\n', start), group.size());
        lines.push_back(group.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// What a kill during an append leaves after the last whole group: lines and
// a part of a line that start as the journal's own lines do, or the zeros a
// power loss may leave. Anything else was not written by the journal.
bool isTornTail(std::string_view tail) {
    // An empty tail passes here as well, which is the usual case of a journal that ends on a whole
    // group.
    if (std::all_of(tail.begin(), tail.end(), [](char c) { return c == '\0'; })) {
        return true;
    }
    static constexpr std::string_view starts[] = {receiptKeyPrefix, sealKey, stateKey, header};
    for (const auto line : linesOf(tail)) {
        const bool known = std::any_of(std::begin(starts), std::end(starts), [line](std::string_view start) {
            // The match runs both ways because a line may be cut inside its prefix:
            // "receipt.kind=" starts with "receipt.", while "rec" is only the start of it.
            return line.starts_with(start) || start.starts_with(line);
        });
        if (!known) {
            return false;
        }
    }
    return true;
}

std::string sizeText(std::uintmax_t bytes) {
    constexpr std::uintmax_t mebibyte = 1024 * 1024;
    return bytes % mebibyte == 0 ? std::to_string(bytes / mebibyte) + " МиБ"
                                 : std::to_string(bytes) + " байт";
}

// Marks the journal as read but not acceptable; a file that could not be read at all sets
// unreachable instead.
ReceiptJournal::Replay refuse(std::string problem) {
    return {false, false, std::move(problem)};
}

} // namespace

// The order of the fields matters, since the reader applies them one by one. The new line must
// precede the last line's adjustment, or the adjustment would land on the line before it.
std::string journalGroup(const ReceiptChange& change) {
    std::string group;
    if (change.kind) {
        addField(group, "receipt.kind", receiptKindValue(*change.kind));
    }
    if (change.addedLine) {
        addField(group, "receipt.line", receiptLineValue(*change.addedLine));
    }
    if (change.lastLineAdjustment) {
        addField(group, lastLineAdjustmentKey, std::to_string(*change.lastLineAdjustment));
    }
    if (change.totalAdjustment) {
        addField(group, "receipt.totalAdjustment", std::to_string(*change.totalAdjustment));
    }
    if (change.customerContact) {
        addField(group, "receipt.contact", escapedText(*change.customerContact));
    }
    if (change.customerInn) {
        addField(group, "receipt.inn", escapedText(*change.customerInn));
    }
    if (change.customerName) {
        addField(group, "receipt.name", escapedText(*change.customerName));
    }
    return sealed(std::move(group));
}

ReceiptJournal::Replay ReceiptJournal::replay(std::string_view stateChecksum, Receipt& receipt) {
    close();
    const auto read = readDeviceFile(file_, limit_);
    switch (read.status) {
    case DeviceFileRead::Status::Missing:
        return {}; // killed before the first change was recorded
    case DeviceFileRead::Status::Link:
        return {false, true,
                "журнал чека " + file_.string() + " не открывается: " + std::string(linkRefusal)};
    case DeviceFileRead::Status::NotRegular:
        return {false, true, "на месте журнала чека " + file_.string() + " не обычный файл"};
    case DeviceFileRead::Status::TooLarge:
        return refuse("журнал чека больше " + sizeText(limit_));
    case DeviceFileRead::Status::Unreadable:
        return {false, true, "журнал чека " + file_.string() + " не читается: " + read.reason};
    case DeviceFileRead::Status::Read:
        break;
    }
    // Groups are applied as they are read, so after a refusal the receipt may already hold the
    // changes of earlier groups.
    const JournalText applied = applyJournalText(read.content, stateChecksum, receipt, JournalSeals::Checked);
    if (!applied.replay.ok) {
        return applied.replay;
    }
    // No groups means an empty file, a torn header or the journal of another state. Nothing is
    // then marked for continuing, and the next append starts the file anew.
    if (applied.groups > 0) {
        continues_ = stateChecksum;
        validLength_ = applied.validLength;
    }
    return {};
}

// Walks the text line by line and handles a group once its seal line is found. A seal without its
// newline does not count, so that group stays in the tail. The first group must be the header;
// later ones are changes to the receipt.
JournalText applyJournalText(std::string_view text, std::string_view stateChecksum, Receipt& receipt,
                             JournalSeals seals) {
    const bool checked = seals == JournalSeals::Checked;
    std::size_t groupStart = 0;
    int groups = 0;
    for (std::size_t lineStart = 0;;) {
        const auto lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            break;
        }
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.starts_with(sealKey)) {
            continue;
        }
        // The line is a view into the text, so the distance between their pointers is the seal's
        // offset, where the group ends.
        const std::string_view group = text.substr(groupStart, line.data() - text.data() - groupStart);
        ++groups;
        if (checked && line.substr(sealKey.size()) != textChecksum(group)) {
            return {refuse("запись " + std::to_string(groups) + " журнала чека повреждена")};
        }
        const auto fields = linesOf(group);
        if (groups == 1) {
            if (fields.size() != 2 || fields[0] != header || !fields[1].starts_with(stateKey)) {
                return {refuse("неизвестный формат журнала чека")};
            }
            if (checked && fields[1].substr(stateKey.size()) != stateChecksum) {
                // The default result is a success with no groups, which tells replay not to
                // continue this file.
                return {}; // the journal of an earlier state
            }
        } else {
            for (const auto field : fields) {
                if (!readField(field, receipt)) {
                    return {refuse("неверная запись " + std::to_string(groups) + " журнала чека")};
                }
            }
        }
        groupStart = lineStart;
    }
    if (!isTornTail(text.substr(groupStart))) {
        return {refuse("посторонние данные в конце журнала чека")};
    }
    // The offset just past the last seal is the length worth keeping. Groups of 90 and 40 bytes
    // followed by 12 torn bytes give 130 of 142.
    return {{}, groups, groupStart};
}

// Returns false so that a caller can record the cause and leave in one statement.
bool ReceiptJournal::fail(std::string_view what, const std::string& why) {
    problem_ = "журнал чека " + file_.string() + " " + std::string(what) + ": " + why;
    return false;
}

bool ReceiptJournal::reopen() {
    if (auto why = out_.open(file_, AppendFile::Start::Keep); !why.empty()) {
        return fail("не открывается", why);
    }
    std::uintmax_t size = 0;
    if (!out_.size(size) || size < validLength_) {
        // Changes the device reported are gone: nothing is added to what
        // could not be read back as the receipt the device holds.
        out_.close();
        return fail("не открывается", "он короче записанного, его изменили извне");
    }
    // A torn group (a failed or killed append) goes, so the next one follows
    // the last whole one.
    if (size > validLength_) {
        if (auto why = out_.truncate(validLength_); !why.empty()) {
            out_.close();
            return fail("не записывается", why);
        }
    }
    return true;
}

bool ReceiptJournal::open(std::string_view stateChecksum) {
    // A match means the file already holds changes for this state, so it must be kept; emptying it
    // would lose them.
    if (continues_ == stateChecksum && validLength_ > 0) {
        return reopen();
    }
    // Cleared before the file is emptied, so a failure below leaves no claim to contents that may
    // be gone.
    continues_.clear();
    validLength_ = 0;
    // The journal holds what the state file holds: the operator's alone.
    if (auto why = out_.open(file_, AppendFile::Start::Empty); !why.empty()) {
        return fail("не создается", why);
    }
    const std::string start = headerGroup(stateChecksum);
    if (auto why = out_.append(start); !why.empty()) {
        // A torn header starts no journal: the next append starts it again.
        out_.close();
        return fail("не записывается", why);
    }
    continues_ = stateChecksum;
    validLength_ = start.size();
    return true;
}

bool ReceiptJournal::append(std::string_view stateChecksum, const ReceiptChange& change) {
    problem_.clear();
    if (continues_ != stateChecksum) {
        close();
    }
    // The file may be closed while the checksum and length are still remembered, after a replay or
    // a failed cut. Opening then continues the journal instead of starting it again.
    if (!out_.isOpen() && !open(stateChecksum)) {
        return false;
    }
    const std::string group = journalGroup(change);
    // What is written must read back: the reader takes no larger journal.
    if (validLength_ + group.size() > limit_) {
        problem_ = "журнал чека заполнен (" + sizeText(limit_) + "): закройте или отмените чек";
        return false;
    }
    if (auto why = out_.append(group); !why.empty()) {
        // The part of the group that reached the file goes at once; if even
        // that fails, the next append cuts it first.
        if (!out_.truncate(validLength_).empty()) {
            // Closes the file alone. The member close() would also forget the checksum and length,
            // and the next append would then empty a journal that holds recorded changes.
            out_.close();
        }
        return fail("не записывается", why);
    }
    // Moves on only after a full write, so the length keeps pointing at the end of the last whole
    // group.
    validLength_ += group.size();
    return true;
}

void ReceiptJournal::close() {
    out_.close();
    continues_.clear();
    validLength_ = 0;
}

// Closed first because Windows may refuse to remove an open file. A failed removal is ignored:
// once the state's checksum has changed, replay passes over the leftover journal.
void ReceiptJournal::discard() {
    close();
    std::error_code error;
    fs::remove(file_, error);
}

} // namespace emulator
