/*
 * Turns a device state into sealed text and back, and keeps that text in a file beside the journal
 * of an open receipt. A save runs from serializeState() through replaceFile(); a load runs through
 * parseState() and parseStateBody() and, when a receipt is open, replays the journal into it.
 * stateChecksum_ ties the two files together: a successful load or save sets it, and each receipt
 * change is appended under it. A receipt change is therefore refused until a load or save has
 * succeeded.
 */
#include "state_file.h"

#include "platform/clock.h"

#include "platform/files/atomic_file.h"
#include "state_check.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace emulator {
namespace {

// Compared with the whole first line on reading, so changing it makes every file already written
// count as an unknown format.
constexpr std::string_view header = "DRVTEST-EMULATOR-STATE 1";
constexpr std::string_view checksumKey = "checksum=";

bool parseHexByte(std::string_view digits, unsigned& value) {
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // The end check refuses digits that are only partly hexadecimal: for "4G" the conversion
    // succeeds but stops after the 4.
    return result.ec == std::errc{} && result.ptr == digits.data() + digits.size();
}

// Texts may hold any character; the ones that structure the file are
// written as %XX.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The percent sign must be escaped too: the text "%41" is written as "%2541" and reads
        // back unchanged, where a bare "%41" would come back as "A".
        if (c == '%' || c == '\n' || c == '\r' || c == '\t' || c == '=') {
            // Room for the percent sign, two digits and the terminating zero: a tab becomes %09.
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned char>(c));
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses escape(). On failure out holds what was decoded up to the bad sequence, so callers must
// not use it.
bool unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0, while "%4"
        // has size 2 and is refused.
        if (i + 2 >= text.size() || !parseHexByte(text.substr(i + 1, 2), value)) {
            return false;
        }
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

// Gives at least one part, an empty one for empty text, and keeps empty parts between and after
// separators; parseStateBody() relies on the last one to see the final line break. The parts are
// views, so the text must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        // With no separator left, end is npos; the length is then larger than what remains and
        // substr() cuts it to the rest of the text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Accepts a number only when it takes up the whole text: "12x", " 12" and empty text are refused.
// A value too large for T is refused as well, so each member's own type sets the limit. After a
// failure such as "12x" out may already have changed.
template <typename T> bool parseNumber(std::string_view text, T& out) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() && !text.empty();
}

const char* kindName(ReceiptKind kind) {
    switch (kind) {
    case ReceiptKind::Sale:
        return "sale";
    case ReceiptKind::Return:
        return "return";
    case ReceiptKind::Undecided:
        break;
    }
    // A value outside the enumeration also ends up here, so the function returns a word in every
    // case.
    return "undecided";
}

bool parseKind(std::string_view text, ReceiptKind& kind) {
    // Compares with the words kindName() writes, so the spelling lives in one place. A new kind
    // must join this list as well, or files that contain it will not read back.
    for (ReceiptKind k : {ReceiptKind::Undecided, ReceiptKind::Sale, ReceiptKind::Return}) {
        if (text == kindName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

// Joins the amounts in index order with commas: 1000, 0 and 250 become "1000,0,250". The position
// is the only sign of the payment type, so zeros are written too.
std::string joinAmounts(const std::array<Kopecks, paymentTypeCount>& amounts) {
    std::string out;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        out += (i ? "," : "") + std::to_string(amounts[i]);
    }
    return out;
}

bool parseAmounts(std::string_view text, std::array<Kopecks, paymentTypeCount>& amounts) {
    const auto parts = split(text, ',');
    // A different number of amounts is refused rather than filled up with zeros, so a change of
    // paymentTypeCount makes earlier files unreadable.
    if (parts.size() != amounts.size()) {
        return false;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parseNumber(parts[i], amounts[i])) {
            return false;
        }
    }
    return true;
}

// The order of these ten values is the format, as parseLine() reads them by position. The name is
// escaped, so a tab inside it cannot shift the values after it.
std::string lineText(const ReceiptLine& l) {
    std::ostringstream out;
    out << escape(l.name) << '\t' << l.quantity << '\t' << l.price << '\t' << l.section << '\t'
        << l.paymentMethod << '\t' << l.settlementSign << '\t' << (l.marked ? 1 : 0) << '\t' << l.taxGroup
        << '\t' << l.amount << '\t' << l.adjustment;
    return out.str();
}

bool parseLine(std::string_view text, ReceiptLine& l) {
    const auto f = split(text, '\t');
    int marked = 0;
    // The count is tested first: && stops there, so no index below goes past the end of f.
    const bool ok =
        f.size() == 10 && unescape(f[0], l.name) && parseNumber(f[1], l.quantity) &&
        parseNumber(f[2], l.price) && parseNumber(f[3], l.section) && parseNumber(f[4], l.paymentMethod) &&
        parseNumber(f[5], l.settlementSign) && parseNumber(f[6], marked) && (marked == 0 || marked == 1) &&
        parseNumber(f[7], l.taxGroup) && parseNumber(f[8], l.amount) && parseNumber(f[9], l.adjustment);
    l.marked = marked == 1;
    return ok;
}

std::int64_t secondsOf(LocalTime t) {
    // parseTime() takes this count back as seconds, so the two agree only while LocalTime counts
    // in whole seconds.
    return t.time_since_epoch().count();
}

bool parseTime(std::string_view text, LocalTime& t) {
    std::int64_t seconds = 0;
    if (!parseNumber(text, seconds)) {
        return false;
    }
    t = LocalTime{std::chrono::seconds{seconds}};
    return true;
}

// One reader and one writer per field keep the two directions in step.
struct Field {
    std::function<std::string(const DeviceState&)> write;
    std::function<bool(std::string_view, DeviceState&)> read;
};

// Holds the member pointer in both functions, so one table row cannot write one member and read
// another. parseNumber() works on the member's own type and refuses a value that does not fit it.
template <typename T> Field numberField(T DeviceState::*member) {
    return {[member](const DeviceState& s) { return std::to_string(s.*member); },
            [member](std::string_view v, DeviceState& s) { return parseNumber(v, s.*member); }};
}

template <typename T> Field shiftNumberField(T ShiftTotals::*member) {
    return {[member](const DeviceState& s) { return std::to_string(s.shift.*member); },
            [member](std::string_view v, DeviceState& s) { return parseNumber(v, s.shift.*member); }};
}

// The table is built on the first call and shared afterwards. Its order is the order of the lines
// written; reading looks keys up by name and accepts any order. Each row is required on reading,
// so adding or renaming one makes existing files be refused. Names must be unique, as
// parseStateBody() compares the count of names seen with the size of the table.
const std::vector<std::pair<std::string, Field>>& fields() {
    static const std::vector<std::pair<std::string, Field>> table = {
        {"shift.open",
         {[](const DeviceState& s) { return std::string(s.shiftOpen ? "1" : "0"); },
          [](std::string_view v, DeviceState& s) {
              // Any other text sets the flag to false here, but the next line reports it and the
              // caller drops the whole state.
              s.shiftOpen = v == "1";
              return v == "0" || v == "1";
          }}},
        {"shift.number", numberField(&DeviceState::shiftNumber)},
        {"shift.openedAt",
         {[](const DeviceState& s) { return std::to_string(secondsOf(s.shiftOpenedAt)); },
          [](std::string_view v, DeviceState& s) { return parseTime(v, s.shiftOpenedAt); }}},
        {"shift.lastClosed", numberField(&DeviceState::lastClosedShift)},
        {"document.last", numberField(&DeviceState::lastDocument)},
        {"cash", numberField(&DeviceState::cash)},
        {"grand.sales", numberField(&DeviceState::grandSales)},
        {"grand.returns", numberField(&DeviceState::grandReturns)},
        {"totals.sales",
         {[](const DeviceState& s) { return joinAmounts(s.shift.sales); },
          [](std::string_view v, DeviceState& s) { return parseAmounts(v, s.shift.sales); }}},
        {"totals.returns",
         {[](const DeviceState& s) { return joinAmounts(s.shift.returns); },
          [](std::string_view v, DeviceState& s) { return parseAmounts(v, s.shift.returns); }}},
        {"totals.saleReceipts", shiftNumberField(&ShiftTotals::saleReceipts)},
        {"totals.returnReceipts", shiftNumberField(&ShiftTotals::returnReceipts)},
        {"totals.cancelledReceipts", shiftNumberField(&ShiftTotals::cancelledReceipts)},
        {"totals.deposits", shiftNumberField(&ShiftTotals::deposits)},
        {"totals.payouts", shiftNumberField(&ShiftTotals::payouts)},
        {"totals.depositCount", shiftNumberField(&ShiftTotals::depositCount)},
        {"totals.payoutCount", shiftNumberField(&ShiftTotals::payoutCount)},
    };
    return table;
}

// The number is written even for a receipt without lines, so the reader can still tell that a
// receipt is open. Receipt lines follow in their order, which reading keeps because it appends
// them one by one.
void writeReceipt(std::ostringstream& out, const Receipt& r) {
    out << "receipt.number=" << r.number << '\n';
    out << "receipt.kind=" << kindName(r.kind) << '\n';
    out << "receipt.openedAt=" << secondsOf(r.openedAt) << '\n';
    out << "receipt.totalAdjustment=" << r.totalAdjustment << '\n';
    out << "receipt.contact=" << escape(r.customerContact) << '\n';
    out << "receipt.inn=" << escape(r.customerInn) << '\n';
    out << "receipt.name=" << escape(r.customerName) << '\n';
    for (const auto& line : r.lines) {
        out << "receipt.line=" << lineText(line) << '\n';
    }
}

} // namespace

// A repeated single value replaces the earlier one, while each "receipt.line" adds another line.
// Reading the same line twice therefore gives two receipt lines.
bool readReceiptField(std::string_view key, std::string_view value, Receipt& r) {
    if (key == "receipt.number") {
        return parseNumber(value, r.number);
    }
    if (key == "receipt.kind") {
        return parseKind(value, r.kind);
    }
    if (key == "receipt.openedAt") {
        return parseTime(value, r.openedAt);
    }
    if (key == "receipt.totalAdjustment") {
        return parseNumber(value, r.totalAdjustment);
    }
    if (key == "receipt.contact") {
        return unescape(value, r.customerContact);
    }
    if (key == "receipt.inn") {
        return unescape(value, r.customerInn);
    }
    if (key == "receipt.name") {
        return unescape(value, r.customerName);
    }
    if (key == "receipt.line") {
        // Parsed into a local first, so a line that does not read adds nothing to the receipt.
        ReceiptLine line;
        if (!parseLine(value, line)) {
            return false;
        }
        r.lines.push_back(std::move(line));
        return true;
    }
    return false;
}

namespace {

ParsedState refuse(std::string problem) {
    // The state is left at its defaults, so nothing half read travels with a refusal.
    return {false, {}, std::move(problem)};
}

} // namespace

std::string serializeState(const DeviceState& state) {
    std::ostringstream out;
    out << header << '\n';
    for (const auto& [key, field] : fields()) {
        out << key << '=' << field.write(state) << '\n';
    }
    // No flag says whether a receipt is open; the presence of "receipt." lines says it, so nothing
    // is written without one.
    if (state.receipt) {
        writeReceipt(out, *state.receipt);
    }
    return sealStateText(out.str());
}

std::string textChecksum(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    // Bytes are taken as unsigned, or those above 7F, as in Cyrillic text, could be sign-extended
    // and change the upper bits. The multiplication wraps modulo 2^64, as the algorithm expects.
    for (unsigned char c : text) {
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    char buffer[17];
    // Leading zeros keep the length at 16 digits; the buffer adds one byte for the terminating
    // zero.
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

std::string receiptLineValue(const ReceiptLine& line) {
    return lineText(line);
}

std::string escapedText(std::string_view text) {
    return escape(text);
}

std::string_view receiptKindValue(ReceiptKind kind) {
    // The view points to a string literal, so it stays valid after the call.
    return kindName(kind);
}

// The body must end with a line break: parseState() accepts the checksum only at the start of a
// line. The sum covers that line break but not the checksum line itself.
std::string sealStateText(std::string body) {
    const std::string checksum = textChecksum(body);
    return body + std::string(checksumKey) + checksum + '\n';
}

ParsedState parseState(std::string_view text) {
    // The last occurrence is the seal. A text field cannot imitate it, because escape() writes its
    // '=' as %3D.
    const auto checksumAt = text.rfind(checksumKey);
    if (checksumAt == std::string_view::npos || (checksumAt > 0 && text[checksumAt - 1] != '\n')) {
        return refuse("нет контрольной суммы (файл обрезан?)");
    }
    const std::string_view body = text.substr(0, checksumAt);
    const std::string_view stored = text.substr(checksumAt + checksumKey.size());
    // Comparing with the line break included refuses both a missing one and anything that follows
    // the checksum.
    if (stored != textChecksum(body) + "\n") {
        return refuse("контрольная сумма не совпадает");
    }
    return parseStateBody(body);
}

ParsedState parseStateBody(std::string_view body) {
    auto lines = split(body, '\n');
    if (lines.empty() || lines.front() != header) {
        return refuse("неизвестный формат файла");
    }
    if (lines.back() != "") {
        return refuse("нет конца строки");
    }
    // Drops the empty part after the final line break: "a\nb\n" splits into "a", "b" and an empty
    // part.
    lines.pop_back();

    ParsedState parsed{true, {}, {}};
    // Holds names from the table only. A repeated key overwrites its value and still counts once,
    // and "receipt." keys are not counted, as a receipt is optional.
    std::map<std::string, bool, std::less<>> seen;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto eq = lines[i].find('=');
        if (eq == std::string_view::npos) {
            return refuse("строка " + std::to_string(i + 1) + " без значения");
        }
        const std::string_view key = lines[i].substr(0, eq);
        const std::string_view value = lines[i].substr(eq + 1);
        bool ok = false;
        if (key.starts_with("receipt.")) {
            // The first "receipt." key opens the receipt; the later ones fill the same one.
            if (!parsed.state.receipt) {
                parsed.state.receipt.emplace();
            }
            ok = readReceiptField(key, value, *parsed.state.receipt);
        } else {
            for (const auto& [name, field] : fields()) {
                if (name == key) {
                    ok = field.read(value, parsed.state);
                    seen[name] = true;
                }
            }
        }
        // An unknown key matches no row and leaves ok false, so it is refused instead of skipped.
        if (!ok) {
            return refuse("неверное поле " + std::string(key));
        }
    }
    if (seen.size() != fields().size()) {
        return refuse("не хватает полей");
    }
    // Comes last because it compares fields with each other, which needs all of them read.
    if (auto problem = stateProblem(parsed.state); !problem.empty()) {
        return refuse(std::move(problem));
    }
    return parsed;
}

// += changes a path in place, so the lock and journal names are built on copies of file_. It adds
// to the name itself: "state.txt" gives "state.txt.lock". Members are initialised in the order of
// their declaration, so file_ must stay declared before lock_ and journal_.
StateFile::StateFile(std::filesystem::path file, std::uintmax_t journalLimit, WriteFaults& faults)
    : file_(std::move(file)), faults_(faults), lock_(std::filesystem::path(file_) += ".lock"),
      journal_(std::filesystem::path(file_) += ".journal", journalLimit, faults) {}

std::string StateFile::folderProblem() const {
    const std::filesystem::path folder = file_.parent_path();
    if (auto problem = files::createPrivateFolders(folder); !problem.empty()) {
        return "папка данных ККТ не создается: " + problem;
    }
    // Asked even when the step above reports no problem, since a folder that was already there can
    // have another owner or looser permissions.
    switch (files::folderSafety(folder)) {
    case files::FolderSafety::Safe:
        return {};
    case files::FolderSafety::WritableByOthers:
        return "в папку данных ККТ " + folder.string() +
               " могут писать другие пользователи; данные не используются, пока она не станет только вашей "
               "(chmod 700)";
    case files::FolderSafety::OwnedByOther:
        return "папка данных ККТ " + folder.string() + " принадлежит другому пользователю";
    case files::FolderSafety::Missing:
    case files::FolderSafety::NotAFolder:
    case files::FolderSafety::Unreachable:
        break;
    }
    return "папка данных ККТ " + folder.string() + " недоступна";
}

DeviceLock::Result StateFile::hold() {
    // A second call neither locks again nor repeats the clean-up, so load() and save() can both
    // start with it.
    if (lock_.held()) {
        return DeviceLock::Result::Held;
    }
    const auto result = lock_.acquire();
    if (result == DeviceLock::Result::Held) {
        // Only the holder writes the state, so a temporary seen now is a
        // leftover of a killed writer.
        files::removeStaleTemporaries(file_);
    }
    return result;
}

StateStore::LoadResult StateFile::load() {
    // Both are reset before anything can fail, so after an unsuccessful load saveReceiptChange()
    // refuses instead of continuing an older state.
    journal_.close();
    stateChecksum_.clear();
    // The folder comes before the lock, because the lock file lies in it.
    if (auto problem = folderProblem(); !problem.empty()) {
        return {Outcome::Unavailable, {}, std::move(problem)};
    }
    switch (hold()) {
    case DeviceLock::Result::Busy:
        return {Outcome::Busy, {}, {}};
    case DeviceLock::Result::Failed:
        return {Outcome::Unavailable, {}, lock_.problem()};
    case DeviceLock::Result::Held:
        break;
    }
    auto read = readDeviceFile(file_, maxStateFileBytes);
    switch (read.status) {
    case DeviceFileRead::Status::Missing:
        // The lock is already held at this point, so a new device belongs to this object before
        // its first save.
        return {Outcome::Missing, {}, {}};
    case DeviceFileRead::Status::Link:
        // Whatever it points to is no state of this device's.
        return {Outcome::Unavailable,
                {},
                "файл состояния " + file_.string() + " не открывается: " + std::string(linkRefusal)};
    case DeviceFileRead::Status::NotRegular:
        return {Outcome::Unavailable, {}, "на месте файла состояния " + file_.string() + " не обычный файл"};
    case DeviceFileRead::Status::TooLarge:
        return {
            Outcome::Damaged, {}, "файл больше " + std::to_string(maxStateFileBytes / 1024 / 1024) + " МиБ"};
    case DeviceFileRead::Status::Unreadable:
        return {
            Outcome::Unavailable, {}, "файл состояния " + file_.string() + " не читается: " + read.reason};
    case DeviceFileRead::Status::Read:
        break;
    }
    auto parsed = parseState(read.content);
    if (!parsed.ok) {
        return {Outcome::Damaged, {}, std::move(parsed.problem)};
    }
    // Taken over the whole content, checksum line included, just as save() does over the text it
    // writes. That way a journal begun after a save finds the same value after a restart.
    const std::string checksum = textChecksum(read.content);
    // Without an open receipt the journal is not looked at. One can remain when the program stops
    // in save() between replacing the state and discarding the journal; its changes are already in
    // the state.
    if (parsed.state.receipt) {
        auto replay = journal_.replay(checksum, *parsed.state.receipt);
        if (!replay.ok) {
            return {
                replay.unreachable ? Outcome::Unavailable : Outcome::Damaged, {}, std::move(replay.problem)};
        }
        // The journal is outside input as much as the state is.
        if (auto problem = stateProblem(parsed.state); !problem.empty()) {
            return {Outcome::Damaged, {}, "журнал чека: " + problem};
        }
    }
    // Set only once the state and its journal have both been accepted.
    stateChecksum_ = checksum;
    return {Outcome::Loaded, std::move(parsed.state), {}};
}

bool StateFile::save(const DeviceState& state) {
    // Clears the reason of an earlier failure, so writeProblem() speaks of this attempt only.
    writeProblem_.clear();
    switch (hold()) {
    case DeviceLock::Result::Held:
        break;
    case DeviceLock::Result::Busy:
        writeProblem_ = "ККТ занята другим приложением";
        return false;
    case DeviceLock::Result::Failed:
        writeProblem_ = lock_.problem();
        return false;
    }
    const std::string text = serializeState(state);
    // What is written must read back.
    if (text.size() > maxStateFileBytes) {
        writeProblem_ = "состояние больше " + std::to_string(maxStateFileBytes / 1024 / 1024) + " МиБ";
        return false;
    }
    // The journal is left as it is until the new state is in place: after a
    // failed save the receipt's next change still continues the old state.
    if (auto why = replaceFile(file_, text, faults_); !why.empty()) {
        writeProblem_ = "файл состояния " + file_.string() + " не записан: " + why;
        return false;
    }
    // From here on the new text is the saved state, so later receipt changes must go under its
    // checksum and not under that of the text it replaced.
    journal_.close();
    stateChecksum_ = textChecksum(text);
    if (!state.receipt) {
        journal_.discard(); // the state took the receipt's changes in
    }
    return true;
}

bool StateFile::saveReceiptChange(const ReceiptChange& change) {
    writeProblem_.clear();
    // A change continues a saved state; with none there is nothing to
    // continue. The state was loaded or saved under the lock, which is still
    // held.
    if (stateChecksum_.empty() || !lock_.held()) {
        writeProblem_ = "нет сохраненного состояния для журнала чека";
        return false;
    }
    // The state file is not touched, so its checksum stays valid and all changes up to the next
    // save carry the same one.
    if (!journal_.append(stateChecksum_, change)) {
        writeProblem_ = journal_.problem();
        return false;
    }
    return true;
}

namespace {

// The local time as YYYYMMDD-HHMMSS, for the names of set-aside copies.
std::string fileTimeStamp() {
    const std::time_t now = std::time(nullptr);
    const std::tm local = platform::localCalendar(now);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

bool isTaken(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status() looks at the link itself, so a link to a missing target still counts as
    // taken.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::filesystem::path withSuffix(std::filesystem::path path, const std::string& suffix) {
    return path += suffix;
}

// Moves the file aside under the suffix; true when nothing is left in place.
bool moveAside(const std::filesystem::path& file, const std::string& suffix) {
    // A missing file counts as moved, so a state without a journal can be set aside too.
    return !isTaken(file) || files::renameWithoutReplacing(file, withSuffix(file, suffix));
}

} // namespace

bool StateFile::setAside() {
    // With the journal closed and the checksum cleared, no receipt change can follow into the
    // moved files; recording starts again after the next load or save.
    journal_.close();
    stateChecksum_.clear();
    const std::string stamp = ".damaged-" + fileTimeStamp();
    // Two resets within a second get numbered names.
    for (int copy = 1; copy <= 100; ++copy) {
        // The first try has no number, the second ends in "-2", the third in "-3".
        const std::string suffix = copy == 1 ? stamp : stamp + "-" + std::to_string(copy);
        // Both names must be free, so that a state and its journal end up under the same suffix
        // and can be matched later.
        if (isTaken(withSuffix(file_, suffix)) || isTaken(withSuffix(journal_.path(), suffix))) {
            continue;
        }
        if (!moveAside(file_, suffix) || !moveAside(journal_.path(), suffix)) {
            return false;
        }
        // Reached only when both files are out of the way; after a failure the path of the
        // previous copy stays.
        asidePath_ = withSuffix(file_, suffix);
        return true;
    }
    return false;
}

} // namespace emulator
