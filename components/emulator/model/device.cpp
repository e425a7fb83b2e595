#include "device.h"

#include "checks.h"

#include <chrono>

namespace emulator {
namespace {

constexpr auto shiftLimit = std::chrono::hours{24};
constexpr std::size_t maxNameLength = 128;
constexpr int sectionCount = 8;
constexpr int taxGroupCount = 6;
constexpr int lineNumberLimit = 24;
constexpr int textKindCount = 7;
constexpr int wideCenteredKind = 5;
constexpr int markCodeKind = 6;
constexpr std::size_t wideCenteredLimit = 9;
constexpr std::int32_t fullRate = 10000; // 100.00 %

bool isFlag(std::int32_t value) {
    return value == 0 || value == 1;
}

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
    explicit Draft(DeviceState& current) : current_(current) {}
    const DeviceState& now() const { return current_; }
    // The whole state to change, copied once.
    DeviceState& state() {
        if (!next_) {
            next_ = current_;
        }
        return *next_;
    }
    // The state with the open receipt ended (closed or cancelled): everything
    // but the receipt is copied.
    DeviceState& stateWithoutReceipt() {
        std::optional<Receipt> open = std::move(current_.receipt);
        current_.receipt.reset();
        next_ = current_;
        current_.receipt = std::move(open);
        return *next_;
    }
    ReceiptChange& receipt() { return receiptChange_; }

    std::optional<DeviceState>& nextState() { return next_; }
    const ReceiptChange& receiptChange() const { return receiptChange_; }

private:
    DeviceState& current_;
    std::optional<DeviceState> next_;
    ReceiptChange receiptChange_;
};

Device::Device(Settings settings, const Clock& clock, StateStore& store, TapeSink& tape)
    : settings_(std::move(settings)), clock_(clock), store_(store), tape_(tape),
      connection_(connectionOf(settings_)) {
    auto loaded = store_.load();
    if (loaded.outcome == StateStore::Outcome::Damaged) {
        damaged_ = true;
        damageProblem_ = std::move(loaded.problem);
    } else if (loaded.outcome == StateStore::Outcome::Loaded) {
        adopt(std::move(loaded.state));
    }
    snapshot_.serialNumber = settings_.serialNumber;
    snapshot_.inn = settings_.inn;
}

void Device::applySettings(const Settings& settings) {
    settings_ = settings;
    connection_ = connectionOf(settings_);
}

bool Device::discardDamagedState() {
    if (!damaged_ || !store_.setAside()) {
        return false;
    }
    adopt(DeviceState{});
    damaged_ = false;
    damageProblem_.clear();
    return true;
}

std::string Device::lastErrorDescription() const {
    std::string text(description(lastError_));
    if (lastError_ == Error::StateDamaged && !damageProblem_.empty()) {
        text += " (" + damageProblem_ + ")";
    }
    return text;
}

Mode Device::mode() const {
    if (settings_.fault == Fault::FiscalStorage || damaged_) {
        return Mode::Blocked;
    }
    if (!state_.shiftOpen) {
        return Mode::ShiftClosed;
    }
    return shiftExpired(state_) ? Mode::ShiftExpired : Mode::ShiftOpen;
}

bool Device::shiftExpired(const DeviceState& s) const {
    return s.shiftOpen && clock_.now() - s.shiftOpenedAt > shiftLimit;
}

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
    return 0;
}

Error Device::deviceFault(Needs needs) const {
    const bool linkOk = isValidPortName(connection_.port) && isStandardSpeed(connection_.speed) &&
                        isValidTimeout(connection_.timeout) &&
                        (connection_.deviceNumber == 0 || connection_.deviceNumber == settings_.serialNumber);
    if (!linkOk || settings_.fault == Fault::NoLink) {
        return Error::NoLink;
    }
    if (damaged_) {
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

Error Device::finish(Error e) {
    lastError_ = e;
    return e;
}

void Device::adopt(DeviceState next) {
    state_ = std::move(next);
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
    if (change.addedLine && !receipt.lines.empty()) {
        earlierLinesTotal_ += receipt.lines.back().total();
    }
    applyChange(change, receipt);
}

Kopecks Device::openReceiptTotal() const {
    const Receipt& receipt = *state_.receipt;
    const Kopecks last = receipt.lines.empty() ? 0 : receipt.lines.back().total();
    return earlierLinesTotal_ + last + receipt.totalAdjustment;
}

Error Device::run(Needs needs, const Body& body) {
    linesPrinted_ = 0;
    if (const Error fault = deviceFault(needs); fault != Error::None) {
        return finish(fault);
    }
    Draft draft(state_);
    Lines printed;
    if (const Error refused = body(draft, printed); refused != Error::None) {
        return finish(refused);
    }
    // The change is durable before anything is printed, so a crash never
    // leaves a printed document that the device does not remember.
    if (auto& next = draft.nextState()) {
        if (*next != state_ && !store_.save(*next)) {
            return finish(Error::StateWrite);
        }
        adopt(std::move(*next));
    } else if (const ReceiptChange& change = draft.receiptChange(); !change.empty()) {
        if (!store_.saveReceiptChange(change)) {
            return finish(Error::StateWrite);
        }
        applyToOpenReceipt(change);
    }
    tape_.print(printed);
    linesPrinted_ = printed.size();
    return finish(Error::None);
}

Error Device::openShift() {
    return run(Needs::Printer, [this](Draft& draft, Lines& printed) {
        if (draft.now().shiftOpen) {
            return Error::ShiftAlreadyOpen;
        }
        DeviceState& s = draft.state();
        s.shiftOpen = true;
        s.shiftNumber = s.lastClosedShift + 1;
        s.shiftOpenedAt = clock_.now();
        s.shift = ShiftTotals{};
        ++s.lastDocument;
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
            printShiftReport(printed, header(now), now, false, operatorNumber_);
            return Error::None;
        }
        DeviceState& s = draft.state();
        ++s.lastDocument;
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
        receipt.number = s.lastDocument + 1;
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
    const Inputs& in = inputs_;
    if (in.goodsName.empty() || textWidth(in.goodsName) > maxNameLength) {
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
    if (in.paymentMethod < 1 || in.paymentMethod > 7) {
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
    if (receipt.kind != ReceiptKind::Undecided && receipt.kind != kind) {
        return Error::ReceiptKindMixed;
    }
    const auto amount = lineAmount(in.quantity, in.price);
    if (!amount || openReceiptTotal() + *amount > maxAmount) {
        return Error::AmountOverflow;
    }
    ReceiptChange& change = draft.receipt();
    if (receipt.kind == ReceiptKind::Undecided) {
        change.kind = kind;
        printed.push_back(centerLine(receiptKindName(kind, in.settlementSign)));
    }
    ReceiptLine line{in.goodsName,      in.quantity,    in.price,    in.section, in.paymentMethod,
                     in.settlementSign, in.isMark == 1, in.taxGroup, *amount,    0};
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
        const Kopecks base = onTotal ? total : receipt.lines.back().total();
        const Kopecks amount = percentOf(base, inputs_.discountRate);
        if (surcharge && total + amount > maxAmount) {
            return Error::AmountOverflow;
        }
        const Kopecks adjustment = onTotal ? receipt.totalAdjustment : receipt.lines.back().adjustment;
        auto& changed = onTotal ? draft.receipt().totalAdjustment : draft.receipt().lastLineAdjustment;
        changed = adjustment + (surcharge ? amount : -amount);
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
        // The state saved without the receipt takes in its journal.
        DeviceState& s = draft.stateWithoutReceipt();
        const Receipt& receipt = *draft.now().receipt;
        if (receipt.lines.empty()) {
            return Error::ReceiptEmpty;
        }
        const int type = inputs_.paymentType;
        if (type < 0 || type >= paymentTypeCount) {
            return Error::BadPaymentType;
        }
        const Kopecks paid = inputs_.paymentSum;
        const Kopecks total = openReceiptTotal();
        if (paid < 0) {
            return Error::BadPaymentSum;
        }
        if (paid < total) {
            return Error::PaymentBelowTotal;
        }
        if (type != cashPayment && paid > total) {
            return Error::NonCashAboveTotal;
        }
        const bool isReturn = receipt.kind == ReceiptKind::Return;
        if (type == cashPayment) {
            if (isReturn && s.cash < total) {
                return Error::NotEnoughCash;
            }
            if (!isReturn && s.cash + total > maxAmount) {
                return Error::AmountOverflow;
            }
            s.cash += isReturn ? -total : total;
        }
        const auto slot = static_cast<std::size_t>(type);
        if (isReturn) {
            s.shift.returns[slot] += total;
            ++s.shift.returnReceipts;
            s.grandReturns += total;
        } else {
            s.shift.sales[slot] += total;
            ++s.shift.saleReceipts;
            s.grandSales += total;
        }
        s.lastDocument = receipt.number;
        printReceiptEnd(printed, receipt, {type, paid, paid - total});
        return Error::None;
    });
}

Error Device::cancelReceipt() {
    return run(Needs::Printer, [](Draft& draft, Lines& printed) {
        if (!draft.now().receipt) {
            return Error::ReceiptNotOpen;
        }
        DeviceState& s = draft.stateWithoutReceipt();
        ++s.shift.cancelledReceipts;
        printCancelled(printed);
        return Error::None;
    });
}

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
    if (isDeposit && now.cash + amount > maxAmount) {
        return Error::AmountOverflow;
    }
    if (!isDeposit && amount > now.cash) {
        return Error::NotEnoughCash;
    }
    DeviceState& s = draft.state();
    s.cash += isDeposit ? amount : -amount;
    (isDeposit ? s.shift.deposits : s.shift.payouts) += amount;
    ++(isDeposit ? s.shift.depositCount : s.shift.payoutCount);
    ++s.lastDocument;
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
        if (!digits || !hasValidInnCheckDigits(*digits)) {
            return Error::BadInn;
        }
        const bool withName = inputs_.innFlag == 1;
        if (withName && (inputs_.text.empty() || textWidth(inputs_.text) > maxNameLength)) {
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
        if (in.lineNumber < 1 || in.lineNumber > lineNumberLimit) {
            return Error::BadLineNumber;
        }
        if (in.textKind == markCodeKind) {
            if (!s.receipt) {
                return Error::ReceiptNotOpen;
            }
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
    return run(Needs::Link, [this](Draft& draft, Lines&) {
        const DeviceState& s = draft.now();
        StateSnapshot snap;
        snap.mode = static_cast<int>(mode());
        snap.storageError = settings_.fault == Fault::FiscalStorage ? number(Error::FiscalStorage) : 0;
        snap.currentDocument = s.receipt ? s.receipt->number : s.lastDocument;
        snap.documentState = s.receipt ? 1 : 0;
        snap.time = toCalendar(clock_.now());
        snap.serialNumber = settings_.serialNumber;
        snap.lastClosedShift = s.lastClosedShift;
        snap.inn = settings_.inn;
        snapshot_ = std::move(snap);
        // The serial number register answers the device's own number after
        // a state query.
        connection_.deviceNumber = settings_.serialNumber;
        return Error::None;
    });
}

} // namespace emulator
