#pragma once

#include <span>
#include <string_view>

namespace emulator {

// The device's error numbers. A command returns one of them (0 on success);
// the numbers stay below 256 so that the low byte of a result carries them.
enum class Error : int {
    None = 0,
    NoLink = 1,
    PaperOut = 2,
    FiscalStorage = 3,
    StateDamaged = 4,
    StateWrite = 5,
    DeviceBusy = 6,
    ShiftAlreadyOpen = 10,
    ShiftClosed = 11,
    ShiftExpired = 12,
    ReceiptOpen = 13,
    ReceiptNotOpen = 14,
    ReceiptKindMixed = 15,
    ReceiptEmpty = 16,
    AmountOverflow = 17,
    CounterOverflow = 18,
    ReceiptDirectionMixed = 19,
    BadGoodsName = 20,
    BadQuantity = 21,
    BadPrice = 22,
    BadSection = 23,
    BadPaymentMethod = 24,
    BadSettlementSign = 25,
    BadMarkFlag = 26,
    BadTaxGroup = 27,
    ReceiptFull = 28,
    BadDiscountType = 30,
    BadDiscountTarget = 31,
    BadDiscountRate = 32,
    DiscountAboveAmount = 33,
    BadPaymentType = 40,
    BadPaymentSum = 41,
    PaymentBelowTotal = 42,
    NonCashAboveTotal = 43,
    NegativeTotal = 44,
    ChangeOnPayout = 45,
    BadCashSum = 50,
    NotEnoughCash = 51,
    BadPassword = 60,
    BadReportType = 61,
    BadContactKind = 70,
    BadPhone = 71,
    BadEmail = 72,
    BadInnFlag = 73,
    BadInn = 74,
    BadCustomerName = 75,
    BadTextKind = 80,
    BadFont = 81,
    BadLineNumber = 82,
    BadText = 83,
    BadEanLength = 90,
    BadEanDigits = 91,
    BadEanCheckDigit = 92,
};

inline int number(Error e) {
    return static_cast<int>(e);
}

// The Russian description of an error (UTF-8).
std::string_view description(Error e);

struct ErrorInfo {
    Error code;
    std::string_view text;
};

// Every error the device knows, in rising order of number.
std::span<const ErrorInfo> errorTable();

} // namespace emulator
