#pragma once

#include "clock.h"
#include "device_state.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

// The printed forms of the device's documents, as tapeWidth-wide lines.
// Each function appends the lines of one part of a document.
using Lines = std::vector<std::string>;

struct DocumentHeader {
    std::uint32_t serialNumber = 0;
    std::string inn;
    int shiftNumber = 0;
    LocalTime time{};
};

std::string_view paymentTypeName(int type);     // 0..4
std::string_view paymentMethodName(int method); // 1..7
std::string_view receiptKindName(ReceiptKind kind, int settlementSign);

void printHeader(Lines& out, const DocumentHeader& header, std::string_view title);
void printSeparator(Lines& out);
void printReceiptLine(Lines& out, const ReceiptLine& line);
void printAdjustment(Lines& out, bool surcharge, std::int64_t rate, Kopecks amount, bool onTotal);
struct Payment {
    int type = 0;
    Kopecks paid = 0;
    Kopecks change = 0;
};
void printReceiptEnd(Lines& out, const Receipt& receipt, const Payment& payment);
void printCancelled(Lines& out);
void printShiftReport(Lines& out, const DocumentHeader& header, const DeviceState& state, bool closing,
                      int operatorNumber);
void printShiftOpened(Lines& out, const DocumentHeader& header);
void printCashMove(Lines& out, const DocumentHeader& header, bool deposit, Kopecks amount, Kopecks cashAfter,
                   int document);
// Free text: wrapped at the line width; the wide font takes two columns per
// character; centred when asked.
void printText(Lines& out, std::string_view text, bool wide, bool centered);
void printMarkCode(Lines& out, int lineNumber, std::string_view code);
void printEan(Lines& out, std::string_view code);
void printDocumentNumber(Lines& out, int document);

} // namespace emulator
