/*
 * Walks a device state from its counters through cash and shift totals to the open receipt and its
 * lines, and stops at the first value that breaks a rule. The checks return a short Russian name
 * of the culprit, an empty string meaning no problem, and the caller passes it up, adding context
 * such as the position number. Nothing is changed or kept between calls. The order matters: the
 * receipt checks build on counters that have already been checked.
 */
#include "state_check.h"

#include "checks.h"
#include "tape.h"

#include <limits>

namespace emulator {
namespace {

constexpr int maxCounter = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t maxInput = std::numeric_limits<std::int32_t>::max();
// Times between 1970 and the end of year 9999: what the calendar prints.
constexpr std::int64_t lastSecond = 253'402'300'799;

// Both ends are included. The 64-bit parameters let int counters and money amounts share one check
// without being narrowed.
bool within(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value >= low && value <= high;
}

bool isTime(LocalTime t) {
    return within(t.time_since_epoch().count(), 0, lastSecond);
}

bool isDeviceText(const std::string& text, std::size_t maxChars) {
    return textWidth(text) <= maxChars && !hasControlCharacters(text);
}

std::string lineProblem(const ReceiptLine& l, int settlementSign) {
    if (l.name.empty() || !isDeviceText(l.name, maxNameLength)) {
        return "наименование";
    }
    if (!within(l.quantity, 1, maxInput) || !within(l.price, 0, maxInput)) {
        return "количество или цена";
    }
    if (!within(l.section, 1, sectionCount) || !within(l.paymentMethod, 1, paymentMethodCount) ||
        !within(l.taxGroup, 0, taxGroupCount - 1)) {
        return "реквизиты";
    }
    // The caller passes the first line's sign, so a receipt cannot mix sales and returns.
    if (l.settlementSign != settlementSign) {
        return "признак расчета";
    }
    // The stored amount is recomputed rather than believed; a product that lineAmount cannot give
    // is refused like a wrong one.
    const auto amount = lineAmount(l.quantity, l.price);
    if (!amount || *amount != l.amount) {
        return "сумма";
    }
    // A discount may take the whole amount but no more: for an amount of 500, -500 passes and -501
    // does not.
    if (!within(l.adjustment, -l.amount, maxAmount) || !within(l.total(), 0, maxAmount)) {
        return "скидка";
    }
    return {};
}

std::string receiptProblem(const DeviceState& s, const Receipt& r) {
    if (!s.shiftOpen) {
        return "чек при закрытой смене";
    }
    // The limit is tested first so that the addition cannot overflow. After document 41 the open
    // receipt must be number 42.
    if (s.lastDocument >= maxCounter || r.number != s.lastDocument + 1) {
        return "номер чека";
    }
    if (!isTime(r.openedAt)) {
        return "время чека";
    }
    // The kind is undecided exactly while the receipt has no lines; either one without the other
    // is refused.
    if ((r.kind == ReceiptKind::Undecided) != r.lines.empty()) {
        return "вид чека";
    }
    const int sign = r.lines.empty() ? 0 : r.lines.front().settlementSign;
    if (sign != 0 && sign != 1) {
        return "признак расчета";
    }
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
        if (const auto problem = lineProblem(r.lines[i], sign); !problem.empty()) {
            return "позиция " + std::to_string(i + 1) + ": " + problem;
        }
    }
    if (!within(r.totalAdjustment, -maxAmount, maxAmount) || !within(r.total(), 0, maxAmount)) {
        return "итог чека";
    }
    // The customer's details are optional, so an empty text skips the format check.
    if (!r.customerContact.empty() && !isValidPhone(r.customerContact) && !isValidEmail(r.customerContact)) {
        return "телефон или e-mail";
    }
    if (!r.customerInn.empty() && !hasValidInnCheckDigits(r.customerInn)) {
        return "ИНН покупателя";
    }
    if (!isDeviceText(r.customerName, maxNameLength)) {
        return "наименование покупателя";
    }
    return {};
}

std::string totalsProblem(const ShiftTotals& t) {
    for (std::size_t i = 0; i < t.sales.size(); ++i) {
        if (!within(t.sales[i], 0, maxTotal) || !within(t.returns[i], 0, maxTotal)) {
            return "итоги смены";
        }
    }
    if (!within(t.deposits, 0, maxTotal) || !within(t.payouts, 0, maxTotal)) {
        return "внесения и выплаты смены";
    }
    for (int count : {t.saleReceipts, t.returnReceipts, t.cancelledReceipts, t.depositCount, t.payoutCount}) {
        if (count < 0) {
            return "счетчики смены";
        }
    }
    return {};
}

std::string problemOf(const DeviceState& s) {
    if (s.lastClosedShift < 0 || s.lastDocument < 0) {
        return "счетчики";
    }
    const int expectedShift = s.shiftOpen ? s.lastClosedShift + 1 : s.lastClosedShift;
    if (s.lastClosedShift >= maxCounter && s.shiftOpen) {
        return "номер смены";
    }
    // After closed shift 7, an open shift must be number 8, while a closed one still shows 7.
    if (s.shiftNumber != expectedShift) {
        return "номер смены";
    }
    if (!isTime(s.shiftOpenedAt)) {
        return "время открытия смены";
    }
    if (!within(s.cash, 0, maxAmount)) {
        return "наличные в кассе";
    }
    if (!within(s.grandSales, 0, maxTotal) || !within(s.grandReturns, 0, maxTotal)) {
        return "необнуляемые суммы";
    }
    if (auto problem = totalsProblem(s.shift); !problem.empty()) {
        return problem;
    }
    if (s.receipt) {
        return receiptProblem(s, *s.receipt);
    }
    return {};
}

} // namespace

std::string stateProblem(const DeviceState& state) {
    if (auto problem = problemOf(state); !problem.empty()) {
        return "значение вне допустимого: " + problem;
    }
    return {};
}

} // namespace emulator
