/*
 * Lays out receipts, shift reports, cash movements and free text as lines appended to the caller's
 * vector. The functions keep no state and check no order, so the caller decides which parts follow
 * one another. Amounts and names arrive already settled, and the code here formats them, the shift
 * report also adding up each group's payment types. Receipt ends, cash movements and closing
 * reports finish through the same document number block.
 */
#include "printout.h"

#include "money.h"
#include "tape.h"

#include <array>
#include <cstdio>
#include <numeric>

namespace emulator {
namespace {

// Indexed directly by payment type, so the order of the names is the numbering; the shift report
// walks the same indexes.
constexpr std::array<std::string_view, paymentTypeCount> paymentTypes{
    "НАЛИЧНЫМИ", "БЕЗНАЛИЧНЫМИ", "ПРЕДОПЛАТА (АВАНС)", "ПОСТОПЛАТА (КРЕДИТ)", "ИНАЯ ФОРМА ОПЛАТЫ"};

// Payment methods count from 1, so method 4 takes entry 3.
constexpr std::array<std::string_view, 7> paymentMethods{
    "ПРЕДОПЛАТА 100%",  "ПРЕДОПЛАТА",        "АВАНС",         "ПОЛНЫЙ РАСЧЕТ",
    "ЧАСТИЧНЫЙ РАСЧЕТ", "ПЕРЕДАЧА В КРЕДИТ", "ОПЛАТА КРЕДИТА"};

std::string two(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::string dateTime(LocalTime t) {
    const CalendarTime c = toCalendar(t);
    return two(c.day) + "." + two(c.month) + "." + std::to_string(c.year) + " " + two(c.hour) + ":" +
           two(c.minute);
}

// Ten digits hold the largest 32-bit number, 4294967295, so every serial has the same width: 42
// becomes "0000000042".
std::string serialText(std::uint32_t serial) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%010u", serial);
    return buffer;
}

std::string sum(Kopecks amount) {
    return "=" + formatMoney(amount);
}

// Cuts the text into pieces of at most the given width and lays out each one. The loop tests at
// its end, so empty text still prints one blank line. The width must be above zero: the loop ends
// only because each piece shortens the rest.
void wrap(Lines& out, std::string_view text, std::size_t width, bool wide, bool centered) {
    std::string rest(text);
    do {
        const std::string piece = leftChars(rest, width);
        // The piece is counted in characters but removed by its size in bytes, which differ for
        // Cyrillic text in UTF-8.
        rest.erase(0, piece.size());
        const std::string shown = wide ? widen(piece) : piece;
        out.push_back(centered ? centerLine(shown) : padLine(shown));
    } while (!rest.empty());
}

} // namespace

// A type outside the table gives an empty name instead of reading past its end.
std::string_view paymentTypeName(int type) {
    return type >= 0 && type < paymentTypeCount ? paymentTypes[static_cast<std::size_t>(type)] : "";
}

std::string_view paymentMethodName(int method) {
    return method >= 1 && method <= 7 ? paymentMethods[static_cast<std::size_t>(method - 1)] : "";
}

// Settlement sign 1 alone selects expense; any other value reads as income.
std::string_view receiptKindName(ReceiptKind kind, int settlementSign) {
    const bool expense = settlementSign == 1;
    if (kind == ReceiptKind::Return) {
        return expense ? "ВОЗВРАТ РАСХОДА" : "ВОЗВРАТ ПРИХОДА";
    }
    return expense ? "РАСХОД" : "ПРИХОД";
}

void printSeparator(Lines& out) {
    out.push_back(std::string(tapeWidth, '-'));
}

void printHeader(Lines& out, const DocumentHeader& header, std::string_view title) {
    out.push_back(std::string(tapeWidth, '='));
    out.push_back(splitLine("ЗН ККТ", serialText(header.serialNumber)));
    out.push_back(splitLine("ИНН", header.inn));
    out.push_back(splitLine("СМЕНА " + std::to_string(header.shiftNumber), dateTime(header.time)));
    out.push_back(centerLine(title));
}

void printReceiptLine(Lines& out, const ReceiptLine& line) {
    wrap(out, line.name, tapeWidth, false, false);
    // The amount is the one stored in the line and is not worked out again here. Quantity 1500 at
    // price 1050 with amount 1575 gives "1.500 X 10.50" and "=15.75".
    out.push_back(
        splitLine(formatQuantity(line.quantity) + " X " + formatMoney(line.price), sum(line.amount)));
    std::string details =
        "СЕКЦИЯ " + std::to_string(line.section) + " " + std::string(paymentMethodName(line.paymentMethod));
    out.push_back(padLine(details));
    if (line.marked) {
        out.push_back(padLine("[М] ТОВАР С МАРКИРОВКОЙ"));
    }
}

// The rate has two decimals just as money does, so formatMoney serves both: 1050 prints as
// "10.50%". The amount comes in as a magnitude and a discount gets its minus here, so 500 prints
// as "=-5.00".
void printAdjustment(Lines& out, bool surcharge, std::int64_t rate, Kopecks amount, bool onTotal) {
    const std::string what = std::string(surcharge ? "НАДБАВКА " : "СКИДКА ") + (onTotal ? "НА ИТОГ " : "") +
                             formatMoney(rate) + "%";
    out.push_back(splitLine(what, sum(surcharge ? amount : -amount)));
}

void printReceiptEnd(Lines& out, const Receipt& receipt, const Payment& payment) {
    printSeparator(out);
    out.push_back(splitLine("ИТОГ", sum(receipt.total())));
    out.push_back(splitLine(std::string(paymentTypeName(payment.type)), sum(payment.paid)));
    if (payment.change > 0) {
        out.push_back(splitLine("СДАЧА", sum(payment.change)));
    }
    if (!receipt.customerContact.empty()) {
        out.push_back(splitLine("ПОКУПАТЕЛЬ", receipt.customerContact));
    }
    if (!receipt.customerInn.empty()) {
        out.push_back(splitLine("ИНН ПОКУПАТЕЛЯ", receipt.customerInn));
    }
    if (!receipt.customerName.empty()) {
        // The name may run over several lines, whereas the contact and the INN above take one line
        // each.
        wrap(out, receipt.customerName, tapeWidth, false, false);
    }
    printDocumentNumber(out, receipt.number);
}

// A cancelled receipt ends with its own rule and prints no document number.
void printCancelled(Lines& out) {
    printSeparator(out);
    out.push_back(centerLine("ЧЕК АННУЛИРОВАН"));
    out.push_back(std::string(tapeWidth, '='));
}

// Both reports share one body and differ in title and ending. For a closing report the state must
// still hold the shift's totals and already carry the closing document's number in lastDocument,
// which is printed last.
void printShiftReport(Lines& out, const DocumentHeader& header, const DeviceState& state, bool closing,
                      int operatorNumber) {
    printHeader(out, header, closing ? "ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ" : "ОТЧЕТ БЕЗ ГАШЕНИЯ");
    const ShiftTotals& t = state.shift;
    out.push_back(splitLine("КАССИР", std::to_string(operatorNumber)));
    // Money in and money out apart: income with returns of expense, expense
    // with returns of income.
    const auto printGroup = [&](std::string_view title, int receipts,
                                const std::array<Kopecks, paymentTypeCount>& byType, std::string_view total) {
        out.push_back(padLine(title));
        out.push_back(splitLine(" ЧЕКОВ", std::to_string(receipts)));
        for (int type = 0; type < paymentTypeCount; ++type) {
            out.push_back(splitLine(" " + std::string(paymentTypeName(type)),
                                    sum(byType[static_cast<std::size_t>(type)])));
        }
        // The total is added up from the very figures printed above it, so it cannot disagree with
        // them. The Kopecks starting value keeps the sum in 64 bits; a plain 0 would make it an
        // int.
        out.push_back(splitLine(total, sum(std::accumulate(byType.begin(), byType.end(), Kopecks{0}))));
    };
    printGroup("ПРИХОД И ВОЗВРАТ РАСХОДА", t.saleReceipts, t.sales, "ИТОГ ПРИХОДА");
    printGroup("РАСХОД И ВОЗВРАТ ПРИХОДА", t.returnReceipts, t.returns, "ИТОГ РАСХОДА");
    out.push_back(splitLine("АННУЛИРОВАНО ЧЕКОВ", std::to_string(t.cancelledReceipts)));
    out.push_back(splitLine("ВНЕСЕНИЙ " + std::to_string(t.depositCount), sum(t.deposits)));
    out.push_back(splitLine("ВЫПЛАТ " + std::to_string(t.payoutCount), sum(t.payouts)));
    // These three figures belong to the device and not to the shift, so they are read from the
    // state itself.
    out.push_back(splitLine("НАЛИЧНЫХ В КАССЕ", sum(state.cash)));
    out.push_back(splitLine("НЕОБНУЛ. СУММА ПРИХОДА", sum(state.grandSales)));
    out.push_back(splitLine("НЕОБНУЛ. СУММА РАСХОДА", sum(state.grandReturns)));
    if (closing) {
        out.push_back(centerLine("СМЕНА ЗАКРЫТА"));
        printDocumentNumber(out, state.lastDocument);
    } else {
        out.push_back(std::string(tapeWidth, '='));
    }
}

void printShiftOpened(Lines& out, const DocumentHeader& header) {
    printHeader(out, header, "ОТЧЕТ ОБ ОТКРЫТИИ СМЕНЫ");
}

// The balance is passed in as it stands after the move; nothing is added or subtracted here.
void printCashMove(Lines& out, const DocumentHeader& header, bool deposit, Kopecks amount, Kopecks cashAfter,
                   int document) {
    printHeader(out, header, deposit ? "ВНЕСЕНИЕ" : "ВЫПЛАТА");
    out.push_back(splitLine("СУММА", sum(amount)));
    out.push_back(splitLine("НАЛИЧНЫХ В КАССЕ", sum(cashAfter)));
    printDocumentNumber(out, document);
}

void printText(Lines& out, std::string_view text, bool wide, bool centered) {
    // The text is cut at half the tape before widening, so a widened piece still fits the line.
    wrap(out, text, wide ? tapeWidth / 2 : tapeWidth, wide, centered);
}

void printMarkCode(Lines& out, int lineNumber, std::string_view code) {
    out.push_back(padLine("[КМ] ПОЗИЦИЯ " + std::to_string(lineNumber)));
    wrap(out, code, tapeWidth, false, false);
}

// Any length but 8 is labelled EAN-13, so the caller must have settled the length before. The row
// of strokes stands for the bars, four wider than the code: 12 for 8 digits, 17 for 13.
void printEan(Lines& out, std::string_view code) {
    out.push_back(centerLine(code.size() == 8 ? "EAN-8" : "EAN-13"));
    out.push_back(centerLine(std::string(code.size() + 4, '|')));
    out.push_back(centerLine(code));
}

// The double rule matches the one that opens printHeader and marks the end of the document.
void printDocumentNumber(Lines& out, int document) {
    out.push_back(splitLine("ФД", std::to_string(document)));
    out.push_back(std::string(tapeWidth, '='));
}

} // namespace emulator
