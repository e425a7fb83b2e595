/*
 * Adds up receipt and shift amounts in kopecks and applies one recorded change to a receipt,
 * without touching files or the clock.
 */
#include "device_state.h"

#include <numeric>

namespace emulator {

Kopecks Receipt::total() const {
    // The sum starts from totalAdjustment: lines of 1000 and 500 with -100 on the receipt give
    // 1400.
    return std::accumulate(lines.begin(), lines.end(), totalAdjustment,
                           [](Kopecks sum, const ReceiptLine& line) { return sum + line.total(); });
}

bool applyChange(const ReceiptChange& change, Receipt& receipt) {
    // Checked before anything is assigned, so a refused change leaves the receipt untouched. A
    // change that brings its own line passes, as the line is added before its adjustment is set.
    if (change.lastLineAdjustment && receipt.lines.empty() && !change.addedLine) {
        return false;
    }
    if (change.kind) {
        receipt.kind = *change.kind;
    }
    if (change.addedLine) {
        receipt.lines.push_back(*change.addedLine);
    }
    if (change.lastLineAdjustment) {
        receipt.lines.back().adjustment = *change.lastLineAdjustment;
    }
    if (change.totalAdjustment) {
        receipt.totalAdjustment = *change.totalAdjustment;
    }
    if (change.customerContact) {
        receipt.customerContact = *change.customerContact;
    }
    if (change.customerInn) {
        receipt.customerInn = *change.customerInn;
    }
    if (change.customerName) {
        receipt.customerName = *change.customerName;
    }
    return true;
}

bool Receipt::paysOut() const {
    const bool expense = !lines.empty() && lines.front().settlementSign == 1;
    // Works as an exclusive or: a return of income pays out, a return of expense does not.
    return (kind == ReceiptKind::Return) != expense;
}

Kopecks ShiftTotals::salesTotal() const {
    return std::accumulate(sales.begin(), sales.end(), Kopecks{0});
}

Kopecks ShiftTotals::returnsTotal() const {
    return std::accumulate(returns.begin(), returns.end(), Kopecks{0});
}

} // namespace emulator
