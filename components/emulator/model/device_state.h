#pragma once

#include "clock.h"
#include "money.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace emulator {

// Payment types of a closing payment: cash, card, prepayment (advance),
// postpayment (credit), other.
inline constexpr int paymentTypeCount = 5;
inline constexpr int cashPayment = 0;

// Limits of a receipt line's attributes.
inline constexpr std::size_t maxNameLength = 128; // characters
inline constexpr int sectionCount = 8;            // sections 1..8
inline constexpr int paymentMethodCount = 7;      // methods 1..7
inline constexpr int taxGroupCount = 6;           // groups 0..5
// The lines one receipt holds, as a register's memory for an open receipt
// does. The state file keeps such a receipt, with the longest names, well
// within the size it reads back.
inline constexpr std::size_t maxReceiptLines = 5000;

enum class ReceiptKind { Undecided, Sale, Return };

struct ReceiptLine {
    std::string name;
    std::int64_t quantity = 0; // thousandths
    std::int64_t price = 0;    // kopecks
    int section = 1;
    int paymentMethod = 4;  // 1..7, full settlement by default
    int settlementSign = 0; // 0 income, 1 expense
    bool marked = false;
    int taxGroup = 0;
    Kopecks amount = 0;     // quantity × price
    Kopecks adjustment = 0; // discounts (negative) and surcharges (positive) on this line

    Kopecks total() const { return amount + adjustment; }
    bool operator==(const ReceiptLine&) const = default;
};

struct Receipt {
    int number = 0;
    ReceiptKind kind = ReceiptKind::Undecided;
    LocalTime openedAt{};
    std::vector<ReceiptLine> lines;
    Kopecks totalAdjustment = 0; // discounts and surcharges on the whole receipt
    std::string customerContact; // phone or e-mail
    std::string customerInn;     // digits
    std::string customerName;

    Kopecks total() const;
    // Whether closing it pays cash out of the drawer: an expense receipt
    // and a return of income do; a sale and a return of expense take cash in.
    // The first line fixes the direction.
    bool paysOut() const;
    bool operator==(const Receipt&) const = default;
};

// What one command changes in the open receipt: recorded in the receipt's
// journal instead of saving the whole state, so a command costs the same
// however long the receipt is. Each value, when present, is the new one.
struct ReceiptChange {
    std::optional<ReceiptKind> kind;
    std::optional<ReceiptLine> addedLine;
    std::optional<Kopecks> lastLineAdjustment;
    std::optional<Kopecks> totalAdjustment;
    std::optional<std::string> customerContact;
    std::optional<std::string> customerInn;
    std::optional<std::string> customerName;

    bool empty() const { return *this == ReceiptChange{}; }
    bool operator==(const ReceiptChange&) const = default;
};

// Applies a change to the receipt; false when it does not fit (an adjustment
// of the last line of a receipt without lines).
bool applyChange(const ReceiptChange& change, Receipt& receipt);

// Sums of the current shift, cleared by the shift report with clearing.
// "sales" are the receipts that take money in (income, returns of expense),
// "returns" those that pay it out (expense, returns of income); the grand
// totals are split the same way.
struct ShiftTotals {
    std::array<Kopecks, paymentTypeCount> sales{};
    std::array<Kopecks, paymentTypeCount> returns{};
    int saleReceipts = 0;
    int returnReceipts = 0;
    int cancelledReceipts = 0;
    Kopecks deposits = 0;
    Kopecks payouts = 0;
    int depositCount = 0;
    int payoutCount = 0;

    Kopecks salesTotal() const;
    Kopecks returnsTotal() const;
    bool operator==(const ShiftTotals&) const = default;
};

// Everything the register keeps across power cycles.
struct DeviceState {
    bool shiftOpen = false;
    int shiftNumber = 0; // the open shift, or the last one opened
    LocalTime shiftOpenedAt{};
    int lastClosedShift = 0;
    int lastDocument = 0; // number of the last fiscal document
    Kopecks cash = 0;     // cash in the drawer
    Kopecks grandSales = 0;
    Kopecks grandReturns = 0;
    ShiftTotals shift;
    std::optional<Receipt> receipt;

    bool operator==(const DeviceState&) const = default;
};

} // namespace emulator
