/*
 * Carries out the register's commands on its persistent state: shifts, receipts, cash moves,
 * printed texts and the state query. A public command passes a body to run(), which checks the
 * device, lets the body validate the inputs and fill a Draft and the lines to print, then saves,
 * adopts the change in memory and prints, in that order. Bodies read the current state and write
 * only to the draft, so a refusal leaves the stored state as it was. The running total of the open
 * receipt is kept beside the state and must be updated whenever the receipt changes.
 */
#include "device.h"

#include "checks.h"

#include <chrono>
#include <limits>

namespace emulator {
namespace {

constexpr auto shiftLimit = std::chrono::hours{24};
constexpr int lineNumberLimit = 24;
constexpr int textKindCount = 7;
constexpr int wideCenteredKind = 5;
constexpr int markCodeKind = 6;
constexpr std::size_t wideCenteredLimit = 9;
constexpr std::int32_t fullRate = 10000; // 100.00 %

bool isFlag(std::int32_t value) {
    return value == 0 || value == 1;
}

// Counters (documents, shifts, receipts) stop at the largest 32-bit number:
// a command that would pass it is refused rather than wrap.
[[nodiscard]] bool increment(int& counter) {
    // Tested before the increment, since passing the largest int would be undefined behaviour. On
    // refusal the counter keeps its value.
    if (counter >= std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    ++counter;
    return true;
}

// Adds to a total within its limit; false (and the total unchanged) when the
// sum would pass it.
[[nodiscard]] bool addTo(Kopecks& total, Kopecks amount, Kopecks limit) {
    // The amount may be negative: cash leaving the drawer is added as a negative sum.
    const auto sum = addWithin(total, amount, limit);
    if (sum) {
        total = *sum;
    }
    return sum.has_value();
}

// A text the device prints or keeps: present when required, within its
// length, and free of control characters.
bool isDeviceText(const std::string& text, std::size_t maxChars, bool required) {
    // The length is measured by textWidth, not by the byte count of the UTF-8 string, so Cyrillic
    // text is not charged double.
    return (!required || !text.empty()) && textWidth(text) <= maxChars && !hasControlCharacters(text);
}

// Why a line or a surcharge is refused when the receipt's total would pass
// what one payment can carry.
std::string unpayableCause() {
    return "итог чека превысил бы " + formatMoney(maxPayable) + ": такой чек не оплатить";
}

// The result is a copy that the driver may then edit through its properties, so the connection can
// differ from the settings until settings are applied again.
Connection connectionOf(const Settings& s) {
    return {s.port, s.speed, s.timeout, s.deviceNumber};
}

} // namespace

// What a command sees and changes. It reads the state as it is; once its
// checks have passed it asks for what it changes: the whole state (a copy,
// saved whole and synced) or the open receipt (a change, journalled). So
// refusals and read-only commands copy and write nothing, and a change to the
// open receipt costs the same however long the receipt is.
class Device::Draft {
public:
    // The reference is not const because stateWithoutReceipt() briefly takes the receipt out of
    // the current state.
    explicit Draft(DeviceState& current) : current_(current) {}
    const DeviceState& now() const { return current_; }
    // The whole state to change, copied once.
    DeviceState& state() {
        // Later calls return the same copy, so changes made in several steps add up instead of
        // starting again from the current state.
        if (!next_) {
            next_ = current_;
        }
        return *next_;
    }
    // The state with the open receipt ended (closed or cancelled): everything
    // but the receipt is copied.
    DeviceState& stateWithoutReceipt() {
        // The receipt is moved aside, the rest copied, and the receipt moved back, so the cost
        // does not grow with the number of lines. It has to go back: closeReceipt still prints
        // from it, and the current state must be whole if the save fails. The copy replaces
        // anything written earlier through state(), so call this before making changes.
        std::optional<Receipt> open = std::move(current_.receipt);
        current_.receipt.reset();
        next_ = current_;
        current_.receipt = std::move(open);
        return *next_;
    }
    // Changes collected here are applied by run() only when no whole state was asked for. A body
    // should therefore use either this or one of the state copies, not both.
    ReceiptChange& receipt() { return receiptChange_; }

    std::optional<DeviceState>& nextState() { return next_; }
    const ReceiptChange& receiptChange() const { return receiptChange_; }

private:
    DeviceState& current_;
    std::optional<DeviceState> next_;
    ReceiptChange receiptChange_;
};

Device::Device(Settings settings, const Clock& clock, StateStore& store, TapeSink& tape,
               std::size_t receiptLineLimit)
    : settings_(std::move(settings)), clock_(clock), store_(store), tape_(tape),
      receiptLineLimit_(receiptLineLimit), connection_(connectionOf(settings_)) {
    // The state is taken at once, but a busy or unreachable one does not stop construction; run()
    // tries again at each command.
    takeDevice();
    // Until the first state query the snapshot holds just these two values from the settings; the
    // rest keep their defaults.
    snapshot_.serialNumber = settings_.serialNumber;
    snapshot_.inn = settings_.inn;
}

void Device::takeDevice() {
    auto loaded = store_.load();
    // Both flags are set afresh on each attempt, so a successful retry clears them. When the state
    // is busy, unavailable or damaged, state_ is left untouched.
    busy_ = loaded.outcome == StateStore::Outcome::Busy;
    unavailable_ = loaded.outcome == StateStore::Outcome::Unavailable;
    unavailableProblem_ = unavailable_ ? std::move(loaded.problem) : std::string{};
    if (loaded.outcome == StateStore::Outcome::Damaged) {
        damaged_ = true;
        damageProblem_ = std::move(loaded.problem);
    } else if (loaded.outcome == StateStore::Outcome::Loaded) {
        adopt(std::move(loaded.state));
        // The remembered printout belongs to whatever was in memory before, not to the state just
        // loaded.
        lastDocument_.clear();
    }
}

void Device::applySettings(const Settings& settings) {
    settings_ = settings;
    // Drops any port, speed, timeout or device number the driver has put in since. The snapshot is
    // not touched and shows the new serial number only after the next state query.
    connection_ = connectionOf(settings_);
}

void Device::setSettingsProblem(std::string problem) {
    settingsProblem_ = std::move(problem);
}

bool Device::discardDamagedState() {
    // The old state must be set aside before an empty one takes its place. If that fails, or there
    // is no damage, nothing changes and the device stays as it was.
    if (!damaged_ || !store_.setAside()) {
        return false;
    }
    adopt(DeviceState{});
    lastDocument_.clear();
    damaged_ = false;
    damageProblem_.clear();
    return true;
}

std::string Device::lastErrorDescription() const {
    std::string text(description(lastError_));
    // The cause is added in brackets after the fixed description, and left out when the last
    // command succeeded.
    if (lastError_ != Error::None && !cause_.empty()) {
        text += " (" + cause_ + ")";
    }
    return text;
}

Mode Device::mode() const {
    // Blocking outranks the shift: with a damaged store nothing reliable is known about whether a
    // shift is open.
    if (settings_.fault == Fault::FiscalStorage || damaged_) {
        return Mode::Blocked;
    }
    if (!state_.shiftOpen) {
        return Mode::ShiftClosed;
    }
    return shiftExpired(state_) ? Mode::ShiftExpired : Mode::ShiftOpen;
}

bool Device::shiftExpired(const DeviceState& s) const {
    // The comparison is strict: a shift opened at 09:00:00 is still valid at 09:00:00 the next day
    // and expires one second later. A closed shift never counts as expired.
    return s.shiftOpen && clock_.now() - s.shiftOpenedAt > shiftLimit;
}

// Takes the state as a parameter so that a document can show the draft's shift number: openShift
// prints the new number before it has become the current state.
DocumentHeader Device::header(const DeviceState& s) const {
    return {settings_.serialNumber, settings_.inn, s.shiftNumber, clock_.now()};
}

int Device::findOperator(std::int32_t password) const {
    // The register's operator table: the cashier, operator 1.
    struct Operator {
        int number;
        std::int32_t password;
    };
    const Operator table[] = {{1, settings_.operatorPassword}};
    for (const auto& op : table) {
        if (op.password == password) {
            return op.number;
        }
    }
    // Zero stands for no match, so no operator in the table may have that number.
    return 0;
}

Error Device::deviceFault(Needs needs) const {
    // The connection is checked at each command because the driver can change it at any time.
    // Device number 0 addresses whatever device is there; another number must equal the serial
    // number in the settings.
    const bool linkOk = isValidPortName(connection_.port) && isStandardSpeed(connection_.speed) &&
                        isValidTimeout(connection_.timeout) &&
                        (connection_.deviceNumber == 0 || connection_.deviceNumber == settings_.serialNumber);
    // Settings that could not be read leave the device's own settings
    // unknown, its faults and serial number among them.
    if (!settingsProblem_.empty()) {
        return Error::StateWrite;
    }
    if (!linkOk || settings_.fault == Fault::NoLink) {
        return Error::NoLink;
    }
    if (busy_) {
        return Error::DeviceBusy;
    }
    // Nothing is known of a state that cannot be reached: even the state
    // query has nothing to report but the cause.
    if (unavailable_) {
        return Error::StateWrite;
    }
    // A damaged state blocks the device; the state query reports it as the
    // blocked mode, every other command fails with the cause.
    if (damaged_ && needs == Needs::Printer) {
        return Error::StateDamaged;
    }
    // The state query still answers with a fault: it is how the operator
    // learns what is wrong.
    if (needs == Needs::Printer && settings_.fault == Fault::PaperOut) {
        return Error::PaperOut;
    }
    if (needs == Needs::Printer && settings_.fault == Fault::FiscalStorage) {
        return Error::FiscalStorage;
    }
    return Error::None;
}

// On failure the cause is left in place for lastErrorDescription(); run() clears it when the next
// command starts.
Error Device::finish(Error e) {
    lastError_ = e;
    if (e == Error::None) {
        cause_.clear();
    }
    return e;
}

std::string Device::faultCause(Error fault) const {
    switch (fault) {
    case Error::StateDamaged:
        return damageProblem_;
    case Error::StateWrite:
        // Two faults share this error. The settings problem goes first, as in deviceFault(), so
        // the text matches the test that failed.
        return settingsProblem_.empty() ? unavailableProblem_ : settingsProblem_;
    default:
        return {};
    }
}

void Device::adopt(DeviceState next) {
    state_ = std::move(next);
    // Holds the sum of all lines except the last, whose total a discount may still change. Lines
    // of 100, 250 and 50 give 350 here. Rebuilt in full whenever a whole state is adopted.
    earlierLinesTotal_ = 0;
    if (state_.receipt && !state_.receipt->lines.empty()) {
        const auto& lines = state_.receipt->lines;
        for (auto line = lines.begin(); line + 1 != lines.end(); ++line) {
            earlierLinesTotal_ += line->total();
        }
    }
}

void Device::applyToOpenReceipt(const ReceiptChange& change) {
    Receipt& receipt = *state_.receipt;
    // The line that was last so far stops being the last, so its final total moves into the sum.
    // This must happen before the change is applied; afterwards back() would be the new line, and
    // openReceiptTotal() would count it twice.
    if (change.addedLine && !receipt.lines.empty()) {
        earlierLinesTotal_ += receipt.lines.back().total();
    }
    applyChange(change, receipt);
}

// Needs an open receipt. It does not walk the lines, so the cost stays the same for long receipts:
// with 350 in earlier lines, a last line of 50 and a receipt adjustment of -40 the total is 360.
Kopecks Device::openReceiptTotal() const {
    const Receipt& receipt = *state_.receipt;
    const Kopecks last = receipt.lines.empty() ? 0 : receipt.lines.back().total();
    return earlierLinesTotal_ + last + receipt.totalAdjustment;
}

Error Device::run(Needs needs, const Body& body) {
    // Reset before any check, so a refused command reports no printed lines and no cause left from
    // the one before.
    linesPrinted_ = 0;
    cause_.clear();
    if (busy_ || unavailable_) {
        // The other holder may have let the device go since, or the state's
        // folder become usable.
        takeDevice();
    }
    if (const Error fault = deviceFault(needs); fault != Error::None) {
        cause_ = faultCause(fault);
        return finish(fault);
    }
    Draft draft(state_);
    Lines printed;
    // A refusal drops the draft and the lines together. The body may have set cause_ itself, and
    // finish() keeps it.
    if (const Error refused = body(draft, printed); refused != Error::None) {
        return finish(refused);
    }
    // A tape that cannot take the document refuses the command before it
    // changes anything.
    if (!printed.empty()) {
        if (auto problem = tape_.ready(); !problem.empty()) {
            cause_ = std::move(problem);
            return finish(Error::StateWrite);
        }
    }
    // Lines printed inside an open receipt belong to it; anything else that
    // prints starts a document of its own.
    const bool continuesDocument = state_.receipt.has_value();
    // The change is durable before anything is printed, so a crash never
    // leaves a printed document that the device does not remember.
    if (auto& next = draft.nextState()) {
        // A state equal to the current one is not written again. When the save fails, the function
        // returns before adopt(), so the state in memory remains the one from before the command.
        if (*next != state_ && !store_.save(*next)) {
            cause_ = store_.writeProblem();
            return finish(Error::StateWrite);
        }
        adopt(std::move(*next));
    } else if (const ReceiptChange& change = draft.receiptChange(); !change.empty()) {
        // Same order as for the whole state: the journal entry is written first, and only then is
        // the open receipt in memory changed.
        if (!store_.saveReceiptChange(change)) {
            cause_ = store_.writeProblem();
            return finish(Error::StateWrite);
        }
        applyToOpenReceipt(change);
    }
    // Cleared before printing, so if the tape fails on a new document, the lines of the previous
    // one are not reported as the last document.
    if (!printed.empty() && !continuesDocument) {
        lastDocument_.clear();
    }
    if (auto problem = tape_.print(printed); !problem.empty()) {
        // The document is made and kept, as a register keeps a document its
        // printer failed on; the command says it was not printed.
        cause_ = "команда выполнена, но не напечатана: " + problem;
        return finish(Error::StateWrite);
    }
    // Set only after the tape took the lines; the component multiplies its delay by this number.
    linesPrinted_ = printed.size();
    lastDocument_.insert(lastDocument_.end(), printed.begin(), printed.end());
    return finish(Error::None);
}

Error Device::openShift() {
    return run(Needs::Printer, [this](Draft& draft, Lines& printed) {
        if (draft.now().shiftOpen) {
            return Error::ShiftAlreadyOpen;
        }
        // The counters are advanced in local copies, so an overflow is found before the state is
        // copied. After closed shift 6 the new shift is number 7.
        int shiftNumber = draft.now().lastClosedShift;
        int lastDocument = draft.now().lastDocument;
        if (!increment(shiftNumber) || !increment(lastDocument)) {
            return Error::CounterOverflow;
        }
        DeviceState& s = draft.state();
        s.shiftNumber = shiftNumber;
        s.lastDocument = lastDocument;
        s.shiftOpen = true;
        s.shiftOpenedAt = clock_.now();
        s.shift = ShiftTotals{};
        printShiftOpened(printed, header(s));
        printDocumentNumber(printed, s.lastDocument);
        return Error::None;
    });
}

Error Device::shiftReport() {
    return run(Needs::Printer, [this](Draft& draft, Lines& printed) {
        const DeviceState& now = draft.now();
        if (!isFlag(inputs_.reportType)) {
            return Error::BadReportType;
        }
        // Assigned even when the password is wrong, so after such a refusal the operator number
        // reads 0 and not the previous operator.
        operatorNumber_ = findOperator(inputs_.password);
        if (operatorNumber_ == 0) {
            return Error::BadPassword;
        }
        if (!now.shiftOpen) {
            return Error::ShiftClosed;
        }
        if (now.receipt) {
            return Error::ReceiptOpen;
        }
        const bool closing = inputs_.reportType == 1;
        if (!closing) {
            // A report of type 0 asks for no draft, so it writes nothing, leaves the shift open
            // and takes no document number.
            printShiftReport(printed, header(now), now, false, operatorNumber_);
            return Error::None;
        }
        int lastDocument = now.lastDocument;
        if (!increment(lastDocument)) {
            return Error::CounterOverflow;
        }
        DeviceState& s = draft.state();
        s.lastDocument = lastDocument;
        // Printed from the draft while it still holds the shift's totals and open flag; the lines
        // below clear them.
        printShiftReport(printed, header(s), s, true, operatorNumber_);
        s.shiftOpen = false;
        s.lastClosedShift = s.shiftNumber;
        s.shift = ShiftTotals{};
        return Error::None;
    });
}

Error Device::openReceipt() {
    return run(Needs::Printer, [this](Draft& draft, Lines& printed) {
        const DeviceState& now = draft.now();
        if (!now.shiftOpen) {
            return Error::ShiftClosed;
        }
        if (shiftExpired(now)) {
            return Error::ShiftExpired;
        }
        if (now.receipt) {
            return Error::ReceiptOpen;
        }
        DeviceState& s = draft.state();
        Receipt receipt;
        receipt.number = s.lastDocument;
        // The receipt takes the next document number, but lastDocument does not move until it is
        // closed. With last document 41 the receipt is 42, and if it is cancelled the next one is
        // 42 again. No other document can take the number meanwhile, because shift reports and
        // cash moves are refused while a receipt is open.
        if (!increment(receipt.number)) {
            return Error::CounterOverflow;
        }
        receipt.openedAt = clock_.now();
        s.receipt = std::move(receipt);
        printHeader(printed, header(s), "КАССОВЫЙ ЧЕК");
        return Error::None;
    });
}

Error Device::registerLine(ReceiptKind kind, Draft& draft, Lines& printed) {
    const DeviceState& s = draft.now();
    if (!s.receipt) {
        return Error::ReceiptNotOpen;
    }
    if (shiftExpired(s)) {
        return Error::ShiftExpired;
    }
    // The limit is checked against lines already present, so a limit of 100 accepts the hundredth
    // line and refuses the next.
    if (s.receipt->lines.size() >= receiptLineLimit_) {
        cause_ = "в чеке " + std::to_string(s.receipt->lines.size()) + " позиций; закройте или отмените чек";
        return Error::ReceiptFull;
    }
    const Inputs& in = inputs_;
    if (!isDeviceText(in.goodsName, maxNameLength, true)) {
        return Error::BadGoodsName;
    }
    if (in.quantity <= 0) {
        return Error::BadQuantity;
    }
    if (in.price < 0) {
        return Error::BadPrice;
    }
    if (in.section < 1 || in.section > sectionCount) {
        return Error::BadSection;
    }
    if (in.paymentMethod < 1 || in.paymentMethod > paymentMethodCount) {
        return Error::BadPaymentMethod;
    }
    if (!isFlag(in.settlementSign)) {
        return Error::BadSettlementSign;
    }
    if (!isFlag(in.isMark)) {
        return Error::BadMarkFlag;
    }
    if (in.taxGroup < 0 || in.taxGroup >= taxGroupCount) {
        return Error::BadTaxGroup;
    }
    const Receipt& receipt = *s.receipt;
    // The kind is open until the first line sets it; from then on sales and returns cannot be
    // mixed in one receipt.
    if (receipt.kind != ReceiptKind::Undecided && receipt.kind != kind) {
        return Error::ReceiptKindMixed;
    }
    // Comparing with the first line is enough, since each later line had to pass this same test.
    if (!receipt.lines.empty() && receipt.lines.front().settlementSign != in.settlementSign) {
        return Error::ReceiptDirectionMixed;
    }
    const auto amount = lineAmount(in.quantity, in.price);
    // A missing line amount and a total above the payable limit are refused alike. Checking here
    // means the receipt cannot grow to a sum that no payment could cover.
    if (!amount || !addWithin(openReceiptTotal(), *amount, maxPayable)) {
        cause_ = unpayableCause();
        return Error::AmountOverflow;
    }
    ReceiptChange& change = draft.receipt();
    // The header printed at opening could not name the kind, so the title comes out together with
    // the first line.
    if (receipt.kind == ReceiptKind::Undecided) {
        change.kind = kind;
        printed.push_back(centerLine(receiptKindName(kind, in.settlementSign)));
    }
    ReceiptLine line{in.goodsName,      in.quantity,    in.price,    in.section, in.paymentMethod,
                     in.settlementSign, in.isMark == 1, in.taxGroup, *amount,    0};
    // The line is printed before it is moved into the change, which would leave it empty.
    printReceiptLine(printed, line);
    change.addedLine = std::move(line);
    return Error::None;
}

Error Device::sale() {
    return run(Needs::Printer, [this](Draft& draft, Lines& printed) {
        return registerLine(ReceiptKind::Sale, draft, printed);
    });
}

Error Device::returnSale() {
    return run(Needs::Printer, [this](Draft& draft, Lines& printed) {
        return registerLine(ReceiptKind::Return, draft, printed);
    });
}

Error Device::discount() {
    return run(Needs::Printer, [this](Draft& draft, Lines& printed) {
        const DeviceState& s = draft.now();
        if (!s.receipt) {
            return Error::ReceiptNotOpen;
        }
        if (shiftExpired(s)) {
            return Error::ShiftExpired;
        }
        if (!isFlag(inputs_.discountType)) {
            return Error::BadDiscountType;
        }
        if (!isFlag(inputs_.discountTarget)) {
            return Error::BadDiscountTarget;
        }
        // The rate is in hundredths of a percent: 1250 means 12.50 %. Zero is refused and a full
        // 100 % is accepted.
        if (inputs_.discountRate <= 0 || inputs_.discountRate > fullRate) {
            return Error::BadDiscountRate;
        }
        const Receipt& receipt = *s.receipt;
        if (receipt.lines.empty()) {
            return Error::ReceiptEmpty;
        }
        const bool surcharge = inputs_.discountType == 1;
        const bool onTotal = inputs_.discountTarget == 1;
        const Kopecks total = openReceiptTotal();
        // The base already includes earlier adjustments, so discounts compound. On a line of
        // 100000 kopecks two discounts of 10 % take 10000 and then 9000, leaving 81000.
        const Kopecks base = onTotal ? total : receipt.lines.back().total();
        const Kopecks amount = percentOf(base, inputs_.discountRate);
        const Kopecks before = onTotal ? receipt.totalAdjustment : receipt.lines.back().adjustment;
        // This is the accumulated adjustment, not the step just made: in the example above it goes
        // from -10000 to -19000. The change below carries the whole figure.
        const Kopecks adjustment = before + (surcharge ? amount : -amount);
        // Neither the line nor the receipt may go below zero or above the
        // largest amount.
        const Kopecks lineTotal = receipt.lines.back().total() + (onTotal ? 0 : adjustment - before);
        // Only the difference is added, because the old adjustment is already part of the total.
        const Kopecks newTotal = total + (adjustment - before);
        // A discount down to exactly zero passes. The adjustment has its own bound because
        // discounts and surcharges on one receipt can offset each other in the total.
        if (lineTotal < 0 || newTotal < 0 || adjustment < -maxAmount) {
            return Error::DiscountAboveAmount;
        }
        if (lineTotal > maxAmount || newTotal > maxPayable || adjustment > maxAmount) {
            cause_ = unpayableCause();
            return Error::AmountOverflow;
        }
        auto& changed = onTotal ? draft.receipt().totalAdjustment : draft.receipt().lastLineAdjustment;
        changed = adjustment;
        printAdjustment(printed, surcharge, inputs_.discountRate, amount, onTotal);
        return Error::None;
    });
}

Error Device::closeReceipt() {
    return run(Needs::Printer, [this](Draft& draft, Lines& printed) {
        if (!draft.now().receipt) {
            return Error::ReceiptNotOpen;
        }
        if (shiftExpired(draft.now())) {
            return Error::ShiftExpired;
        }
        const DeviceState& now = draft.now();
        const Receipt& receipt = *now.receipt;
        if (receipt.lines.empty()) {
            return Error::ReceiptEmpty;
        }
        const int type = inputs_.paymentType;
        if (type < 0 || type >= paymentTypeCount) {
            return Error::BadPaymentType;
        }
        // Widened to the money type first, so that comparing with the total and taking the change
        // are not done in 32 bits.
        const Kopecks paid = inputs_.paymentSum;
        const Kopecks total = openReceiptTotal();
        if (total < 0) {
            return Error::NegativeTotal;
        }
        if (paid < 0) {
            return Error::BadPaymentSum;
        }
        if (paid < total) {
            return Error::PaymentBelowTotal;
        }
        // Only cash can give change, so any other payment type must match the total exactly.
        if (type != cashPayment && paid > total) {
            return Error::NonCashAboveTotal;
        }
        // Cash paid out is counted out exactly: no change.
        const bool paysOut = receipt.paysOut();
        if (paysOut && paid > total) {
            return Error::ChangeOnPayout;
        }
        // All new figures are worked out in local copies and written to the draft after the last
        // check, so a refusal halfway leaves no partial totals.
        Kopecks cash = now.cash;
        if (type == cashPayment) {
            if (paysOut && cash < total) {
                return Error::NotEnoughCash;
            }
            // The drawer gains the total, not the sum handed over, since the change goes back out:
            // 100000 paid for 75000 adds 75000. A payout subtracts the total, and the test above
            // has made sure the drawer holds it.
            if (!addTo(cash, paysOut ? -total : total, maxAmount)) {
                return Error::AmountOverflow;
            }
        }
        const auto slot = static_cast<std::size_t>(type);
        // The shift keeps money in and money out apart, as a register does:
        // income and returns of expense in one total, expense and returns
        // of income in the other.
        Kopecks byType = (paysOut ? now.shift.returns : now.shift.sales)[slot];
        Kopecks grand = paysOut ? now.grandReturns : now.grandSales;
        int receipts = paysOut ? now.shift.returnReceipts : now.shift.saleReceipts;
        // Both totals grow by a positive amount even for payouts; the direction is expressed by
        // which pair was picked.
        if (!addTo(byType, total, maxTotal) || !addTo(grand, total, maxTotal)) {
            return Error::AmountOverflow;
        }
        if (!increment(receipts)) {
            return Error::CounterOverflow;
        }
        // The state saved without the receipt takes in its journal.
        DeviceState& s = draft.stateWithoutReceipt();
        s.cash = cash;
        (paysOut ? s.shift.returns : s.shift.sales)[slot] = byType;
        (paysOut ? s.grandReturns : s.grandSales) = grand;
        (paysOut ? s.shift.returnReceipts : s.shift.saleReceipts) = receipts;
        // This is where the number chosen at opening becomes the last document. The receipt
        // reference still reads the current state, where stateWithoutReceipt() has put the receipt
        // back.
        s.lastDocument = receipt.number;
        printReceiptEnd(printed, receipt, {type, paid, paid - total});
        return Error::None;
    });
}

Error Device::cancelReceipt() {
    return run(Needs::Printer, [](Draft& draft, Lines& printed) {
        // An expired shift is not checked, unlike when selling or closing. A receipt left open
        // past the limit could otherwise never be ended, because the report that closes the shift
        // is refused while a receipt is open.
        if (!draft.now().receipt) {
            return Error::ReceiptNotOpen;
        }
        int cancelled = draft.now().shift.cancelledReceipts;
        if (!increment(cancelled)) {
            return Error::CounterOverflow;
        }
        // The receipt's number is not recorded as the last document, and no money total changes;
        // only the count of cancelled receipts does.
        DeviceState& s = draft.stateWithoutReceipt();
        s.shift.cancelledReceipts = cancelled;
        printCancelled(printed);
        return Error::None;
    });
}

// Shared by deposit and payout, which differ in the sign applied to the drawer and in the shift
// totals they add to.
Error Device::moveCash(bool isDeposit, Draft& draft, Lines& printed) {
    const DeviceState& now = draft.now();
    if (!now.shiftOpen) {
        return Error::ShiftClosed;
    }
    if (shiftExpired(now)) {
        return Error::ShiftExpired;
    }
    if (now.receipt) {
        return Error::ReceiptOpen;
    }
    const Kopecks amount = inputs_.cashSum;
    if (amount <= 0) {
        return Error::BadCashSum;
    }
    if (!isDeposit && amount > now.cash) {
        return Error::NotEnoughCash;
    }
    Kopecks cash = now.cash;
    Kopecks moved = isDeposit ? now.shift.deposits : now.shift.payouts;
    int moves = isDeposit ? now.shift.depositCount : now.shift.payoutCount;
    int lastDocument = now.lastDocument;
    // The drawer moves up or down, while the shift's deposit or payout total grows in both cases.
    // A payout of 500 from 2000 leaves 1500 and adds 500 to the payouts.
    if (!addTo(cash, isDeposit ? amount : -amount, maxAmount) || !addTo(moved, amount, maxTotal)) {
        return Error::AmountOverflow;
    }
    if (!increment(moves) || !increment(lastDocument)) {
        return Error::CounterOverflow;
    }
    DeviceState& s = draft.state();
    s.cash = cash;
    (isDeposit ? s.shift.deposits : s.shift.payouts) = moved;
    (isDeposit ? s.shift.depositCount : s.shift.payoutCount) = moves;
    s.lastDocument = lastDocument;
    // Printed from the draft, so the document shows the cash left after the move and its own new
    // number.
    printCashMove(printed, header(s), isDeposit, amount, s.cash, s.lastDocument);
    return Error::None;
}

Error Device::deposit() {
    return run(Needs::Printer,
               [this](Draft& draft, Lines& printed) { return moveCash(true, draft, printed); });
}

Error Device::payout() {
    return run(Needs::Printer,
               [this](Draft& draft, Lines& printed) { return moveCash(false, draft, printed); });
}

Error Device::inputContact() {
    return run(Needs::Printer, [this](Draft& draft, Lines&) {
        if (!draft.now().receipt) {
            return Error::ReceiptNotOpen;
        }
        if (!isFlag(inputs_.contactKind)) {
            return Error::BadContactKind;
        }
        // Kind 0 reads the shared text input as a phone number and kind 1 as an e-mail address.
        const bool phone = inputs_.contactKind == 0;
        if (phone && !isValidPhone(inputs_.text)) {
            return Error::BadPhone;
        }
        if (!phone && !isValidEmail(inputs_.text)) {
            return Error::BadEmail;
        }
        draft.receipt().customerContact = inputs_.text;
        return Error::None;
    });
}

Error Device::inputCustomerInn() {
    return run(Needs::Printer, [this](Draft& draft, Lines&) {
        if (!draft.now().receipt) {
            return Error::ReceiptNotOpen;
        }
        if (!isFlag(inputs_.innFlag)) {
            return Error::BadInnFlag;
        }
        const auto digits = innDigits(inputs_.inn);
        // The check digits are computed only once the number has become a string of valid length.
        // An integer of 9 or 11 digits has regained its leading zero by then.
        if (!digits || !hasValidInnCheckDigits(*digits)) {
            return Error::BadInn;
        }
        const bool withName = inputs_.innFlag == 1;
        // The name is checked only when the flag asks for it; with flag 0 the shared text may
        // still hold something meant for another command, so it is ignored.
        if (withName && !isDeviceText(inputs_.text, maxNameLength, true)) {
            return Error::BadCustomerName;
        }
        draft.receipt().customerInn = *digits;
        draft.receipt().customerName = withName ? inputs_.text : std::string{};
        return Error::None;
    });
}

Error Device::printTextLine() {
    return run(Needs::Printer, [this](Draft& draft, Lines& printed) {
        const DeviceState& s = draft.now();
        const Inputs& in = inputs_;
        if (in.textKind < 0 || in.textKind >= textKindCount) {
            return Error::BadTextKind;
        }
        if (!isFlag(in.font)) {
            return Error::BadFont;
        }
        // The range applies to each kind of text, but only a mark code uses the number further on.
        if (in.lineNumber < 1 || in.lineNumber > lineNumberLimit) {
            return Error::BadLineNumber;
        }
        if (hasControlCharacters(in.text)) {
            return Error::BadText;
        }
        if (in.textKind == markCodeKind) {
            if (!s.receipt) {
                return Error::ReceiptNotOpen;
            }
            // Here the number selects a receipt line counted from 1, so a receipt of three lines
            // accepts 1 to 3. The cast cannot meet a negative value, as the range was tested
            // above.
            if (static_cast<std::size_t>(in.lineNumber) > s.receipt->lines.size()) {
                return Error::BadLineNumber;
            }
            if (in.text.empty()) {
                return Error::BadText;
            }
            printMarkCode(printed, in.lineNumber, in.text);
            return Error::None;
        }
        if (in.textKind == wideCenteredKind) {
            // Wide characters take more room, hence the shorter limit. The font input is checked
            // but has no effect on this kind.
            if (textWidth(in.text) > wideCenteredLimit) {
                return Error::BadText;
            }
            printText(printed, in.text, true, true);
            return Error::None;
        }
        printText(printed, in.text, in.font == 1, false);
        return Error::None;
    });
}

Error Device::printEanCode() {
    // Needs neither a shift nor a receipt and leaves the draft alone. Inside an open receipt the
    // lines join that receipt's printout.
    return run(Needs::Printer, [this](Draft&, Lines& printed) {
        switch (checkEan(inputs_.text)) {
        case EanCheck::BadLength:
            return Error::BadEanLength;
        case EanCheck::NotDigits:
            return Error::BadEanDigits;
        case EanCheck::BadCheckDigit:
            return Error::BadEanCheckDigit;
        case EanCheck::Ok:
            break;
        }
        printEan(printed, inputs_.text);
        return Error::None;
    });
}

Error Device::queryState() {
    // Asks only for the link, so it still answers when the paper is out, the fiscal storage has
    // failed or the state is damaged.
    return run(Needs::Link, [this](Draft& draft, Lines&) {
        const DeviceState& s = draft.now();
        StateSnapshot snap;
        snap.mode = static_cast<int>(mode());
        snap.storageError = settings_.fault == Fault::FiscalStorage ? number(Error::FiscalStorage) : 0;
        // While a receipt is open this is the number it will get on closing: 42 with last document
        // 41, and 41 again after a cancellation.
        snap.currentDocument = s.receipt ? s.receipt->number : s.lastDocument;
        snap.documentState = s.receipt ? 1 : 0;
        snap.time = toCalendar(clock_.now());
        snap.serialNumber = settings_.serialNumber;
        snap.lastClosedShift = s.lastClosedShift;
        snap.inn = settings_.inn;
        // Filled in a local first and then assigned into the same object, which keeps the
        // references held by the member table valid.
        snapshot_ = std::move(snap);
        // The serial number register answers the device's own number after
        // a state query.
        connection_.deviceNumber = settings_.serialNumber;
        return Error::None;
    });
}

} // namespace emulator
