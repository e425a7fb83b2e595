/*
 * Exercises the device's commands one by one and in whole working days, on a real state file in a
 * temporary folder, an in-memory tape and a clock moved by hand. A test fills the inputs, gives a
 * command and then checks four things: the error returned, the state in memory, the printed lines
 * and, after a restart, what the file kept. Inputs stay set between commands, so a test sets again
 * whatever an earlier step changed. The rule behind most refusals here is that state and tape stay
 * as they were. Sums are in kopecks, quantities in thousandths and rates in hundredths of a
 * percent.
 */
#include "device.h"

#include "platform/files/atomic_file.h"
#include "temp_folder.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace emulator {
namespace {

using namespace std::chrono_literals;

const LocalTime start = fromCalendar({2024, 3, 5, 9, 30, 0});

// The device works through the clock, store and tape held here, so they are declared before it and
// outlive it. Replacing the device alone therefore acts as a restart: the file and the tape carry
// on.
class DeviceTest : public ::testing::Test {
protected:
    TempFolder folder;
    ManualClock clock{start};
    StateFile store{folder / "emulator-state.txt"};
    MemoryTape tape;
    Settings settings;
    std::unique_ptr<Device> device = std::make_unique<Device>(settings, clock, store, tape);

    Device& d() { return *device; }
    Inputs& in() { return device->inputs(); }

    // A new device on the same state file, as after a restart.
    void restart() { device = std::make_unique<Device>(settings, clock, store, tape); }

    void openShift() { ASSERT_EQ(d().openShift(), Error::None); }
    void openReceipt() { ASSERT_EQ(d().openReceipt(), Error::None); }
    // Fills each input a line needs with an accepted value, so that a test can spoil one of them
    // and know which one was refused. With quantity 1000 the line's amount equals its price.
    void putItem(std::int32_t quantity, std::int32_t price, const char* name = "ТОВАР") {
        in().goodsName = name;
        in().quantity = quantity;
        in().price = price;
        in().section = 1;
        in().paymentMethod = 4;
        in().settlementSign = 0;
        in().isMark = 0;
        in().taxGroup = 0;
    }
    // For lines that must succeed. A failed ASSERT leaves only this helper, so the test goes on
    // with the failure recorded.
    void sell(std::int32_t quantity, std::int32_t price) {
        putItem(quantity, price);
        ASSERT_EQ(d().sale(), Error::None);
    }
    void giveBack(std::int32_t quantity, std::int32_t price) {
        putItem(quantity, price);
        ASSERT_EQ(d().returnSale(), Error::None);
    }
    // Hands the error back, unlike sell(), because many tests expect the payment to be refused.
    Error close(int type, std::int32_t sum) {
        in().paymentType = type;
        in().paymentSum = sum;
        return d().closeReceipt();
    }
    Error report(int type, std::int32_t password = defaultOperatorPassword) {
        in().reportType = type;
        in().password = password;
        return d().shiftReport();
    }
    Error moveCash(bool deposit, std::int32_t sum) {
        in().cashSum = sum;
        return deposit ? d().deposit() : d().payout();
    }
    // Puts the lines into one text so that a test can search it without knowing on which line a
    // phrase was printed.
    std::string tapeText() const {
        std::string all;
        for (const auto& line : tape.lines()) {
            all += line + "\n";
        }
        return all;
    }
};

// ---- Shift -----------------------------------------------------------------

TEST_F(DeviceTest, OpensAShiftOnceAndCountsItsOpeningReport) {
    EXPECT_EQ(d().mode(), Mode::ShiftClosed);
    openShift();
    EXPECT_TRUE(d().state().shiftOpen);
    EXPECT_EQ(d().state().shiftNumber, 1);
    EXPECT_EQ(d().state().shiftOpenedAt, start);
    EXPECT_EQ(d().state().lastDocument, 1);
    EXPECT_EQ(d().mode(), Mode::ShiftOpen);
    EXPECT_NE(tapeText().find("ОТЧЕТ ОБ ОТКРЫТИИ СМЕНЫ"), std::string::npos);

    // The second attempt must print and count nothing: the document number stays at the 1 that the
    // opening report took.
    EXPECT_EQ(d().openShift(), Error::ShiftAlreadyOpen);
    EXPECT_EQ(d().state().lastDocument, 1);
}

TEST_F(DeviceTest, AShiftOlderThanADayRefusesReceiptsAndCashUntilClosed) {
    openShift();
    // A valid sum, so the cash refusals below come from the shift's age. Age is checked before the
    // drawer: a payout from this empty drawer answers ShiftExpired, not NotEnoughCash.
    in().cashSum = 100;
    clock.advance(24h);
    EXPECT_EQ(d().openReceipt(), Error::None) << "exactly 24 hours is still within the shift";
    // The receipt has to go before the reports below, which are refused while one is open.
    ASSERT_EQ(d().cancelReceipt(), Error::None);

    clock.advance(1s);
    EXPECT_EQ(d().mode(), Mode::ShiftExpired);
    EXPECT_EQ(d().openReceipt(), Error::ShiftExpired);
    EXPECT_EQ(d().deposit(), Error::ShiftExpired);
    EXPECT_EQ(d().payout(), Error::ShiftExpired);
    EXPECT_EQ(report(0), Error::None) << "reports still print";
    // The clearing report is the way out of an expired shift. The shift opened next counts its 24
    // hours from the present time, so receipts work again.
    EXPECT_EQ(report(1), Error::None);
    EXPECT_EQ(d().openShift(), Error::None);
    EXPECT_EQ(d().openReceipt(), Error::None);
}

TEST_F(DeviceTest, AReceiptOpenWhenTheShiftExpiresCanOnlyBeCancelled) {
    openShift();
    openReceipt();
    sell(1000, 100);
    clock.advance(25h);
    // The line itself is valid, as are the discount and the payment after it, so the expired shift
    // is the one reason left to refuse them.
    putItem(1000, 100);
    EXPECT_EQ(d().sale(), Error::ShiftExpired);
    in().discountRate = 100;
    EXPECT_EQ(d().discount(), Error::ShiftExpired);
    EXPECT_EQ(close(0, 100), Error::ShiftExpired);
    EXPECT_EQ(d().cancelReceipt(), Error::None);
}

TEST_F(DeviceTest, ReportWithoutClearingPrintsTotalsAndKeepsThem) {
    openShift();
    openReceipt();
    // 2.000 pieces at 15.00 make the 30.00 that the report must show as its income total.
    sell(2000, 1500);
    ASSERT_EQ(close(0, 3000), Error::None);
    const auto before = d().state();
    ASSERT_EQ(report(0), Error::None);
    EXPECT_EQ(d().operatorNumber(), 1);
    EXPECT_EQ(d().state(), before) << "an X report changes nothing and is no fiscal document";
    EXPECT_NE(tapeText().find("ОТЧЕТ БЕЗ ГАШЕНИЯ"), std::string::npos);
    EXPECT_NE(tapeText().find(splitLine("ИТОГ ПРИХОДА", "=30.00")), std::string::npos) << tapeText();
}

TEST_F(DeviceTest, ReportWithClearingClosesTheShiftAndResetsItsTotals) {
    openShift();
    openReceipt();
    sell(1000, 5000);
    // Paid by type 1 for the exact total, since a non-cash payment may not exceed it.
    ASSERT_EQ(close(1, 5000), Error::None);
    const int documents = d().state().lastDocument;
    ASSERT_EQ(report(1), Error::None);
    EXPECT_FALSE(d().state().shiftOpen);
    EXPECT_EQ(d().state().lastClosedShift, 1);
    EXPECT_EQ(d().state().shift, ShiftTotals{});
    EXPECT_EQ(d().state().grandSales, 5000) << "the grand total is never cleared";
    // The closing report is a fiscal document and takes a number, unlike the report without
    // clearing above.
    EXPECT_EQ(d().state().lastDocument, documents + 1);
    EXPECT_NE(tapeText().find("ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ"), std::string::npos);

    openShift();
    EXPECT_EQ(d().state().shiftNumber, 2);
}

TEST_F(DeviceTest, ReportRefusals) {
    EXPECT_EQ(report(0), Error::ShiftClosed);
    EXPECT_EQ(report(1), Error::ShiftClosed);
    openShift();
    // The type is tested with the shift open, because with a closed shift the answer would be
    // ShiftClosed, as just seen.
    EXPECT_EQ(report(2), Error::BadReportType);
    EXPECT_EQ(report(-1), Error::BadReportType);
    openReceipt();
    EXPECT_EQ(report(0), Error::ReceiptOpen);
    EXPECT_EQ(report(1), Error::ReceiptOpen);
    EXPECT_TRUE(d().state().shiftOpen);
}

TEST_F(DeviceTest, ReportChecksThePasswordAgainstTheOperatorTable) {
    openShift();
    EXPECT_EQ(report(0, 1112), Error::BadPassword);
    // No operator is known after a wrong password; the number becomes 1 once a report is accepted.
    EXPECT_EQ(d().operatorNumber(), 0);
    EXPECT_EQ(report(1, 0), Error::BadPassword);
    EXPECT_TRUE(d().state().shiftOpen);
    EXPECT_EQ(report(0, 1111), Error::None);
    EXPECT_EQ(d().operatorNumber(), 1);

    Settings changed = settings;
    changed.operatorPassword = 4321;
    // New settings count from the next command on, without a restart, so the former password stops
    // working at once.
    d().applySettings(changed);
    EXPECT_EQ(report(0, 1111), Error::BadPassword);
    EXPECT_EQ(report(0, 4321), Error::None);
}

// ---- Receipt ---------------------------------------------------------------

TEST_F(DeviceTest, OpeningAReceiptNeedsAnOpenShiftAndNoOpenReceipt) {
    EXPECT_EQ(d().openReceipt(), Error::ShiftClosed);
    openShift();
    openReceipt();
    // The opening report was document 1, so the receipt is shown as 2. That number is used up only
    // when the receipt closes; until then lastDocument stays 1.
    EXPECT_EQ(d().state().receipt->number, 2);
    EXPECT_EQ(d().openReceipt(), Error::ReceiptOpen);
    // An open receipt does not change this answer: the open shift is what refuses a second
    // opening.
    EXPECT_EQ(d().openShift(), Error::ShiftAlreadyOpen);
}

TEST_F(DeviceTest, LinesNeedAnOpenReceipt) {
    openShift();
    putItem(1000, 100);
    EXPECT_EQ(d().sale(), Error::ReceiptNotOpen);
    EXPECT_EQ(d().returnSale(), Error::ReceiptNotOpen);
}

TEST_F(DeviceTest, LineAmountIsQuantityTimesPriceRoundedHalfUp) {
    openShift();
    openReceipt();
    sell(1500, 999); // 14.985
    sell(333, 1);    // 0.333 kopeck → 0
    sell(1, 500);    // 0.5 kopeck → 1
    const auto& lines = d().state().receipt->lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].amount, 1499);
    EXPECT_EQ(lines[1].amount, 0);
    EXPECT_EQ(lines[2].amount, 1);
    // The total adds lines that are already rounded, 1499 + 0 + 1. Rounding the exact sum of
    // 1499.333 kopecks once would give 1499 instead.
    EXPECT_EQ(d().state().receipt->total(), 1500);
}

TEST_F(DeviceTest, KeepsEveryAttributeOfALine) {
    openShift();
    openReceipt();
    putItem(2000, 4550, "МОЛОКО");
    in().section = 8;
    in().paymentMethod = 7;
    in().settlementSign = 1;
    in().isMark = 1;
    in().taxGroup = 5;
    ASSERT_EQ(d().sale(), Error::None);
    // The values are positional, so they follow the field order of ReceiptLine. 9100 is the one
    // the device works out itself: 2.000 at 45.50.
    const ReceiptLine expected{"МОЛОКО", 2000, 4550, 8, 7, 1, true, 5, 9100, 0};
    EXPECT_EQ(d().state().receipt->lines.at(0), expected);
    EXPECT_NE(tapeText().find("РАСХОД"), std::string::npos);
    EXPECT_NE(tapeText().find("ОПЛАТА КРЕДИТА"), std::string::npos);
}

// One bad value: how to spoil the good inputs, and the error that must name it.
struct LineRefusal {
    const char* what;
    std::function<void(Inputs&)> change;
    Error expected;
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const LineRefusal& value, std::ostream* out) {
    *out << value.what;
}

// Joins the fixture's device with a table of cases; WithParamInterface is used because the fixture
// is a plain test class without parameters.
class LineChecks : public DeviceTest, public ::testing::WithParamInterface<LineRefusal> {};

// The inputs start valid and the case spoils them, then the line is tried as a sale and as a
// return. A refused first line must not settle the receipt's kind either, or the next good line
// could be refused for mixing.
TEST_P(LineChecks, RefusesABadValueAndAddsNothing) {
    openShift();
    openReceipt();
    putItem(1000, 100);
    GetParam().change(in());
    EXPECT_EQ(d().sale(), GetParam().expected) << GetParam().what;
    EXPECT_EQ(d().returnSale(), GetParam().expected) << GetParam().what;
    EXPECT_TRUE(d().state().receipt->lines.empty());
    EXPECT_EQ(d().state().receipt->kind, ReceiptKind::Undecided);
}

// The upper limits are met from both sides: section 8, method 7 and tax group 5 are accepted in
// KeepsEveryAttributeOfALine, and the next number up is refused here.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineChecks,
    ::testing::Values(
        LineRefusal{"empty name", [](Inputs& i) { i.goodsName.clear(); }, Error::BadGoodsName},
        LineRefusal{"long name", [](Inputs& i) { i.goodsName = std::string(129, 'X'); }, Error::BadGoodsName},
        LineRefusal{"zero quantity", [](Inputs& i) { i.quantity = 0; }, Error::BadQuantity},
        LineRefusal{"negative quantity", [](Inputs& i) { i.quantity = -1000; }, Error::BadQuantity},
        LineRefusal{"negative price", [](Inputs& i) { i.price = -1; }, Error::BadPrice},
        LineRefusal{"section 0", [](Inputs& i) { i.section = 0; }, Error::BadSection},
        LineRefusal{"section 9", [](Inputs& i) { i.section = 9; }, Error::BadSection},
        LineRefusal{"method 0", [](Inputs& i) { i.paymentMethod = 0; }, Error::BadPaymentMethod},
        LineRefusal{"method 8", [](Inputs& i) { i.paymentMethod = 8; }, Error::BadPaymentMethod},
        LineRefusal{"sign 2", [](Inputs& i) { i.settlementSign = 2; }, Error::BadSettlementSign},
        LineRefusal{"mark 2", [](Inputs& i) { i.isMark = 2; }, Error::BadMarkFlag},
        LineRefusal{"tax group -1", [](Inputs& i) { i.taxGroup = -1; }, Error::BadTaxGroup},
        LineRefusal{"tax group 6", [](Inputs& i) { i.taxGroup = 6; }, Error::BadTaxGroup},
        LineRefusal{"amount overflow",
                    [](Inputs& i) {
                        // The product, about 4.6e18, still fits in 64 bits. Divided by 1000 it is
                        // about 4.6e15 kopecks, which is refused as an amount.
                        i.quantity = 2147483647;
                        i.price = 2147483647;
                    },
                    Error::AmountOverflow}));

TEST_F(DeviceTest, TheFirstLineDecidesTheKindAndMixingIsRefused) {
    openShift();
    openReceipt();
    sell(1000, 100);
    putItem(1000, 100);
    // The receipt stays a sale after the refusal, so it can still be paid with the 1.00 of its one
    // line.
    EXPECT_EQ(d().returnSale(), Error::ReceiptKindMixed);
    ASSERT_EQ(close(0, 100), Error::None);

    openReceipt();
    giveBack(1000, 100);
    EXPECT_EQ(d().state().receipt->kind, ReceiptKind::Return);
    putItem(1000, 100);
    EXPECT_EQ(d().sale(), Error::ReceiptKindMixed);
    EXPECT_EQ(d().state().receipt->lines.size(), 1u);
}

// ---- Discount and surcharge ------------------------------------------------

TEST_F(DeviceTest, DiscountAndSurchargeReadTheRateAsHundredthsOfAPercent) {
    openShift();
    openReceipt();
    // Two lines of 100.00 and 20.00, so that a discount on the last line and one on the total give
    // different sums.
    sell(1000, 10000);
    sell(1000, 2000);
    in().discountType = 0;
    in().discountTarget = 0; // last line: 5 % of 20.00
    in().discountRate = 500;
    ASSERT_EQ(d().discount(), Error::None);
    EXPECT_EQ(d().state().receipt->lines.back().adjustment, -100);
    // 5 % of the last line's 20.00 is 1.00, so 120.00 becomes 119.00.
    EXPECT_EQ(d().state().receipt->total(), 11900);

    in().discountType = 1;
    in().discountTarget = 1; // total: 10 % of 119.00
    in().discountRate = 1000;
    ASSERT_EQ(d().discount(), Error::None);
    EXPECT_EQ(d().state().receipt->totalAdjustment, 1190);
    // The surcharge is taken from the total as already discounted: 10 % of 119.00 is 11.90, which
    // makes 130.90.
    EXPECT_EQ(d().state().receipt->total(), 13090);
    EXPECT_NE(tapeText().find("СКИДКА 5.00%"), std::string::npos) << tapeText();
    EXPECT_NE(tapeText().find("НАДБАВКА НА ИТОГ 10.00%"), std::string::npos) << tapeText();

    in().discountType = 0;
    // The rate applies to the current 130.90, surcharge included. Taken from the lines' 119.00
    // alone, it would leave 11.90 to pay.
    in().discountRate = 10000; // 100 % off the total leaves nothing to pay
    ASSERT_EQ(d().discount(), Error::None);
    EXPECT_EQ(d().state().receipt->total(), 0);
}

TEST_F(DeviceTest, DiscountRefusals) {
    openShift();
    in().discountRate = 500;
    EXPECT_EQ(d().discount(), Error::ReceiptNotOpen);
    openReceipt();
    // The receipt's state is checked in steps: none open, then open without lines, and only with a
    // line do the values themselves count.
    EXPECT_EQ(d().discount(), Error::ReceiptEmpty);
    sell(1000, 100);
    // Each row has one bad value among good ones. 10001 is just above the highest accepted rate,
    // 10000 or 100 %, and it is refused for a surcharge too.
    const struct {
        std::int32_t type, target, rate;
        Error expected;
    } cases[] = {
        {2, 1, 500, Error::BadDiscountType},   {-1, 1, 500, Error::BadDiscountType},
        {0, 2, 500, Error::BadDiscountTarget}, {0, 1, 0, Error::BadDiscountRate},
        {0, 1, -5, Error::BadDiscountRate},    {1, 0, 10001, Error::BadDiscountRate},
    };
    for (const auto& c : cases) {
        in().discountType = c.type;
        in().discountTarget = c.target;
        in().discountRate = c.rate;
        EXPECT_EQ(d().discount(), c.expected) << c.type << " " << c.target << " " << c.rate;
    }
    EXPECT_EQ(d().state().receipt->total(), 100);
}

// ---- Closing ---------------------------------------------------------------

TEST_F(DeviceTest, CashMayExceedTheTotalAndGivesChange) {
    openShift();
    openReceipt();
    sell(1000, 9550);
    ASSERT_EQ(close(0, 10000), Error::None);
    EXPECT_FALSE(d().state().receipt.has_value());
    // The drawer gains the total and not the sum handed over: 100.00 came in and 4.50 went back as
    // change.
    EXPECT_EQ(d().state().cash, 9550);
    EXPECT_EQ(d().state().shift.sales[0], 9550);
    EXPECT_EQ(d().state().shift.saleReceipts, 1);
    EXPECT_EQ(d().state().lastDocument, 2);
    EXPECT_NE(tapeText().find(splitLine("НАЛИЧНЫМИ", "=100.00")), std::string::npos) << tapeText();
    EXPECT_NE(tapeText().find(splitLine("СДАЧА", "=4.50")), std::string::npos) << tapeText();
}

TEST_F(DeviceTest, PaymentRules) {
    openShift();
    openReceipt();
    EXPECT_EQ(close(0, 100), Error::ReceiptEmpty);
    sell(1000, 5000);
    // One receipt is used for the whole chain of refusals, so each must leave it open and
    // unchanged for the next. One kopeck below and one above the 50.00 show that a non-cash
    // payment has to match exactly.
    EXPECT_EQ(close(0, 4999), Error::PaymentBelowTotal);
    EXPECT_EQ(close(1, 4999), Error::PaymentBelowTotal);
    EXPECT_EQ(close(1, 5001), Error::NonCashAboveTotal);
    EXPECT_EQ(close(4, 5001), Error::NonCashAboveTotal);
    EXPECT_EQ(close(5, 5000), Error::BadPaymentType);
    EXPECT_EQ(close(-1, 5000), Error::BadPaymentType);
    EXPECT_EQ(close(0, -1), Error::BadPaymentSum);
    EXPECT_TRUE(d().state().receipt.has_value()) << "a refused payment leaves the receipt open";
    EXPECT_EQ(close(1, 5000), Error::None);
    EXPECT_EQ(d().state().cash, 0) << "non-cash payments leave the drawer alone";
    // The successful payment above ended the receipt, so the same payment cannot be taken twice.
    EXPECT_EQ(close(0, 5000), Error::ReceiptNotOpen);
}

TEST_F(DeviceTest, TotalsAddUpPerPaymentType) {
    openShift();
    for (int type = 0; type < paymentTypeCount; ++type) {
        openReceipt();
        // A different sum for each payment type, 10.00 to 50.00, so that a payment booked under
        // the wrong type shows in the array below.
        sell(1000, 1000 * (type + 1));
        ASSERT_EQ(close(type, 1000 * (type + 1)), Error::None);
    }
    const ShiftTotals& t = d().state().shift;
    // The array's size is written out here, so a change of paymentTypeCount has to be followed in
    // this line.
    EXPECT_EQ(t.sales, (std::array<Kopecks, 5>{1000, 2000, 3000, 4000, 5000}));
    EXPECT_EQ(t.saleReceipts, 5);
    // Type 0 is cash, so of the five receipts just the first one's 10.00 is in the drawer. The
    // document number below is the opening report plus five receipts.
    EXPECT_EQ(d().state().cash, 1000);
    EXPECT_EQ(d().state().lastDocument, 6);
}

TEST_F(DeviceTest, ACashReturnPaysOutOfTheDrawerAndNeedsTheCash) {
    openShift();
    openReceipt();
    giveBack(1000, 3000);
    // The drawer is empty, so 30.00 cannot be handed back. Cash cannot be put in while the receipt
    // is open either, which is why it is cancelled and entered again.
    EXPECT_EQ(close(0, 3000), Error::NotEnoughCash);
    ASSERT_EQ(moveCash(true, 5000), Error::ReceiptOpen);
    ASSERT_EQ(d().cancelReceipt(), Error::None);
    ASSERT_EQ(moveCash(true, 5000), Error::None);
    openReceipt();
    giveBack(1000, 3000);
    ASSERT_EQ(close(0, 3000), Error::None);
    EXPECT_EQ(d().state().cash, 2000);
    EXPECT_EQ(d().state().shift.returns[0], 3000);
    EXPECT_EQ(d().state().shift.returnReceipts, 1);
    EXPECT_EQ(d().state().grandReturns, 3000);
    EXPECT_NE(tapeText().find("ВОЗВРАТ ПРИХОДА"), std::string::npos);
}

TEST_F(DeviceTest, CancellingDropsTheReceiptWithoutUsingADocumentNumber) {
    openShift();
    EXPECT_EQ(d().cancelReceipt(), Error::ReceiptNotOpen);
    openReceipt();
    sell(1000, 100);
    ASSERT_EQ(d().cancelReceipt(), Error::None);
    EXPECT_FALSE(d().state().receipt.has_value());
    EXPECT_EQ(d().state().shift.cancelledReceipts, 1);
    // The number is still the opening report's 1, and the next receipt below is again number 2, so
    // cancelling leaves no gap in the numbering.
    EXPECT_EQ(d().state().lastDocument, 1);
    EXPECT_EQ(d().state().cash, 0);
    EXPECT_NE(tapeText().find("ЧЕК АННУЛИРОВАН"), std::string::npos);
    openReceipt();
    EXPECT_EQ(d().state().receipt->number, 2);
}

// ---- Cash ------------------------------------------------------------------

TEST_F(DeviceTest, DepositAndPayoutMoveTheDrawer) {
    EXPECT_EQ(moveCash(true, 100), Error::ShiftClosed);
    EXPECT_EQ(moveCash(false, 100), Error::ShiftClosed);
    openShift();
    EXPECT_EQ(moveCash(true, 0), Error::BadCashSum);
    EXPECT_EQ(moveCash(true, -5), Error::BadCashSum);
    EXPECT_EQ(moveCash(false, 0), Error::BadCashSum);
    ASSERT_EQ(moveCash(true, 10000), Error::None);
    // One kopeck more than the drawer holds is refused; 25.00 then leaves 75.00, and paying out
    // exactly that is allowed.
    EXPECT_EQ(moveCash(false, 10001), Error::NotEnoughCash);
    ASSERT_EQ(moveCash(false, 2500), Error::None);
    EXPECT_EQ(d().state().cash, 7500);
    EXPECT_EQ(d().state().shift.deposits, 10000);
    EXPECT_EQ(d().state().shift.payouts, 2500);
    EXPECT_EQ(d().state().shift.depositCount, 1);
    EXPECT_EQ(d().state().shift.payoutCount, 1);
    // The opening report, one deposit and one payout; the refused moves took no numbers.
    EXPECT_EQ(d().state().lastDocument, 3);
    ASSERT_EQ(moveCash(false, 7500), Error::None) << "the whole drawer may be paid out";
    EXPECT_EQ(d().state().cash, 0);
    EXPECT_NE(tapeText().find("ВНЕСЕНИЕ"), std::string::npos);
    EXPECT_NE(tapeText().find("ВЫПЛАТА"), std::string::npos);
}

// ---- Customer data ---------------------------------------------------------

TEST_F(DeviceTest, ContactAttachesToTheOpenReceipt) {
    openShift();
    in().contactKind = 0;
    // The same text input serves contacts, customer names, printed lines and EAN codes, so it is
    // set just before the command that reads it.
    in().text = "+79161234567";
    EXPECT_EQ(d().inputContact(), Error::ReceiptNotOpen);
    openReceipt();
    // The kind decides how the text is checked: an e-mail is refused as a phone and a phone as an
    // e-mail, though each would be accepted under its own kind.
    const struct {
        std::int32_t kind;
        const char* text;
        Error expected;
    } cases[] = {
        {0, "ТЕКСТ", Error::BadPhone},
        {0, "user@example.ru", Error::BadPhone},
        {1, "+79161234567", Error::BadEmail},
        {1, "a@@b.ru", Error::BadEmail},
        {2, "+79161234567", Error::BadContactKind},
    };
    for (const auto& c : cases) {
        in().contactKind = c.kind;
        in().text = c.text;
        EXPECT_EQ(d().inputContact(), c.expected) << c.text;
    }
    // None of the refused values may have been stored on the way; the first contact kept is the
    // one accepted below.
    EXPECT_TRUE(d().state().receipt->customerContact.empty());
    in().contactKind = 1;
    in().text = "user@example.ru";
    ASSERT_EQ(d().inputContact(), Error::None);
    EXPECT_EQ(d().state().receipt->customerContact, "user@example.ru");
    sell(1000, 100);
    ASSERT_EQ(close(0, 100), Error::None);
    EXPECT_NE(tapeText().find("user@example.ru"), std::string::npos);
}

TEST_F(DeviceTest, CustomerInnIsCheckedAsTheRegisterWould) {
    openShift();
    in().innFlag = 1;
    in().text = "ИП ИВАНОВ";
    // This number is valid, so the refusal comes from the missing receipt.
    in().inn = 500100732259;
    EXPECT_EQ(d().inputCustomerInn(), Error::ReceiptNotOpen);
    openReceipt();
    // Each row has one fault. Its name or number is otherwise good, so the expected error can come
    // from that fault alone.
    const struct {
        std::int32_t flag;
        std::int64_t inn;
        const char* name;
        Error expected;
    } cases[] = {
        {1, 123456789012, "ИП", Error::BadInn},
        {1, 500100732250, "ИП", Error::BadInn},
        {1, 0, "ИП", Error::BadInn},
        {1, -1234567894, "ИП", Error::BadInn},
        {1, 12345, "ИП", Error::BadInn},
        {2, 1234567894, "ИП", Error::BadInnFlag},
        {1, 1234567894, "", Error::BadCustomerName},
    };
    for (const auto& c : cases) {
        in().innFlag = c.flag;
        in().inn = c.inn;
        in().text = c.name;
        EXPECT_EQ(d().inputCustomerInn(), c.expected) << c.inn;
    }
    in().innFlag = 0;
    // A valid ten-digit number: the weights 2, 4, 10, 3, 5, 9, 4, 6, 8 on its first nine digits
    // give 279, the remainder by 11 is 4, and 4 is the last digit.
    in().inn = 1234567894;
    in().text = "ignored without the flag";
    ASSERT_EQ(d().inputCustomerInn(), Error::None);
    EXPECT_EQ(d().state().receipt->customerInn, "1234567894");
    // With the flag at 0 the name is not stored even though the input holds a text.
    EXPECT_EQ(d().state().receipt->customerName, "");
    in().innFlag = 1;
    in().inn = 500100732259;
    in().text = "ИП ИВАНОВ";
    ASSERT_EQ(d().inputCustomerInn(), Error::None);
    EXPECT_EQ(d().state().receipt->customerName, "ИП ИВАНОВ");
}

// ---- Text and EAN ----------------------------------------------------------

TEST_F(DeviceTest, PrintsTextInsideAndOutsideAReceipt) {
    in().textKind = 0;
    in().font = 0;
    in().lineNumber = 1;
    in().text = "ТЕКСТ НА ПЕЧАТЬ";
    ASSERT_EQ(d().printTextLine(), Error::None) << "free text needs no shift";
    EXPECT_EQ(tape.lines().back(), padLine("ТЕКСТ НА ПЕЧАТЬ"));
    EXPECT_EQ(d().linesPrintedByLastCommand(), 1u);

    in().font = 1;
    in().text = "ШИРОКИЙ";
    ASSERT_EQ(d().printTextLine(), Error::None);
    // A space follows each character, the last included, so seven letters take fourteen columns.
    EXPECT_EQ(tape.lines().back(), padLine("Ш И Р О К И Й "));

    // The font stays as last set, so it is put back to 0; in the wide font the 40 characters below
    // would need more lines.
    in().font = 0;
    in().text = std::string(40, 'A'); // wraps, nothing is lost
    ASSERT_EQ(d().printTextLine(), Error::None);
    EXPECT_EQ(d().linesPrintedByLastCommand(), 2u);

    openShift();
    openReceipt();
    in().text = "ВНУТРИ ЧЕКА";
    ASSERT_EQ(d().printTextLine(), Error::None);
    EXPECT_TRUE(d().state().receipt.has_value());
}

TEST_F(DeviceTest, TextRefusals) {
    // The seven rows start from otherwise accepted values. The text for kind 5 has ten characters
    // where nine are accepted in the next test, and kind 6 is refused because no receipt is open.
    const struct {
        std::int32_t kind, font, line;
        const char* text;
        Error expected;
    } cases[] = {
        {-1, 0, 1, "X", Error::BadTextKind},
        {7, 0, 1, "X", Error::BadTextKind},
        {0, 2, 1, "X", Error::BadFont},
        {0, 0, 0, "X", Error::BadLineNumber},
        {0, 0, 25, "X", Error::BadLineNumber},
        {5, 0, 1, "ДЕСЯТЬ СИМ", Error::BadText},
        {6, 0, 1, "010460", Error::ReceiptNotOpen},
    };
    for (const auto& c : cases) {
        in().textKind = c.kind;
        in().font = c.font;
        in().lineNumber = c.line;
        in().text = c.text;
        EXPECT_EQ(d().printTextLine(), c.expected) << c.kind << " " << c.font << " " << c.line;
    }
    EXPECT_TRUE(tape.lines().empty());
}

TEST_F(DeviceTest, WideCentredAndMarkCodeLines) {
    in().textKind = 5;
    in().lineNumber = 1;
    in().text = "ДЕВЯТЬСИМ";
    ASSERT_EQ(d().printTextLine(), Error::None);
    // Kind 5 prints wide and centred by itself: nine characters become eighteen columns, with the
    // font input left alone.
    EXPECT_EQ(tape.lines().back(), centerLine(widen("ДЕВЯТЬСИМ")));

    openShift();
    openReceipt();
    sell(1000, 100);
    in().textKind = 6;
    // For kind 6 the line number names a position in the receipt, so 2 has nothing to refer to
    // after a single sale.
    in().lineNumber = 2;
    in().text = "0104600000000003";
    EXPECT_EQ(d().printTextLine(), Error::BadLineNumber) << "the receipt has one line";
    in().lineNumber = 1;
    in().text = "";
    EXPECT_EQ(d().printTextLine(), Error::BadText);
    in().text = "0104600000000003";
    ASSERT_EQ(d().printTextLine(), Error::None);
    EXPECT_NE(tapeText().find("[КМ] ПОЗИЦИЯ 1"), std::string::npos);
}

TEST_F(DeviceTest, PrintsEanAndRefusesAWrongCheckDigit) {
    // The last digit is right: with the weights 1 and 3 in turn, the first twelve digits give 20 +
    // 3 × 23 = 89, and 1 more makes 90. The code ending in 2 below fails this rule.
    in().text = "4006381333931";
    ASSERT_EQ(d().printEanCode(), Error::None);
    EXPECT_NE(tapeText().find("EAN-13"), std::string::npos);
    in().text = "96385074";
    ASSERT_EQ(d().printEanCode(), Error::None);
    EXPECT_NE(tapeText().find("EAN-8"), std::string::npos);
    in().text = "4006381333932";
    EXPECT_EQ(d().printEanCode(), Error::BadEanCheckDigit);
    // Twelve digits are neither of the two lengths, so the length is refused before a check digit
    // is looked at.
    in().text = "400638133393";
    EXPECT_EQ(d().printEanCode(), Error::BadEanLength);
    in().text = "-9638507";
    EXPECT_EQ(d().printEanCode(), Error::BadEanDigits);
}

// ---- The last document's lines ---------------------------------------------

// The lines the tape got since `mark` lines were on it.
std::vector<std::string> printedSince(const MemoryTape& tape, std::size_t mark) {
    // The mark must be a line count taken earlier from the same tape, which only grows. The cast
    // is there because iterator offsets are signed.
    return {tape.lines().begin() + static_cast<std::ptrdiff_t>(mark), tape.lines().end()};
}

TEST_F(DeviceTest, TheLastDocumentIsAWholeReceiptOrTheLastCommandThatPrinted) {
    EXPECT_TRUE(d().lastDocumentLines().empty()) << "nothing printed yet";
    ASSERT_EQ(d().queryState(), Error::None);
    EXPECT_TRUE(d().lastDocumentLines().empty()) << "a state query prints nothing";

    // The mark is the tape's length before a document starts, so the expected text comes from what
    // was really printed and not from a fixed layout.
    std::size_t mark = tape.lines().size();
    openShift();
    EXPECT_EQ(d().lastDocumentLines(), printedSince(tape, mark)) << "the shift's opening report";
    EXPECT_FALSE(d().lastDocumentLines().empty());

    // A receipt: its opening, a sale, a text line inside it and the payment.
    mark = tape.lines().size();
    openReceipt();
    sell(2000, 1500);
    in().textKind = 0;
    in().font = 1;
    in().text = "СПАСИБО";
    ASSERT_EQ(d().printTextLine(), Error::None);
    // The document grows while the receipt is open: its opening, the sale and the text line so
    // far, with the payment still to come.
    EXPECT_EQ(d().lastDocumentLines(), printedSince(tape, mark)) << "an open receipt so far";
    ASSERT_EQ(close(0, 5000), Error::None);
    const auto receipt = printedSince(tape, mark);
    EXPECT_EQ(d().lastDocumentLines(), receipt);
    EXPECT_NE(std::find(receipt.begin(), receipt.end(), padLine(widen("СПАСИБО"))), receipt.end())
        << "the wide line as printed";
    // The document must begin with the receipt's own opening, so the payment did not start a new
    // one.
    EXPECT_EQ(receipt.front(), tape.lines()[mark]);

    // Refused commands and queries print nothing and keep the last document.
    EXPECT_EQ(report(0, defaultOperatorPassword + 1), Error::BadPassword);
    // A query succeeds but prints nothing, so it replaces the last document as little as the
    // refused report does.
    ASSERT_EQ(d().queryState(), Error::None);
    EXPECT_EQ(d().lastDocumentLines(), receipt);

    // A text line outside a receipt is a document of its own.
    in().font = 0;
    in().text = "ОДНА СТРОКА";
    ASSERT_EQ(d().printTextLine(), Error::None);
    EXPECT_EQ(d().lastDocumentLines(), std::vector<std::string>{padLine("ОДНА СТРОКА")});
    in().font = 1;
    in().text = "ШИРОКИЙ";
    ASSERT_EQ(d().printTextLine(), Error::None);
    EXPECT_EQ(d().lastDocumentLines(), std::vector<std::string>{padLine("Ш И Р О К И Й ")});

    // A report, cash in, an EAN code: each the lines of its own command.
    for (const auto& print : std::vector<std::function<Error()>>{
             [this] { return report(0); },
             [this] { return moveCash(true, 10000); },
             [this] {
                 in().text = "4006381333931";
                 return d().printEanCode();
             },
         }) {
        // The mark is renewed before each command, so lines left over from the previous document
        // would make the comparison fail.
        mark = tape.lines().size();
        ASSERT_EQ(print(), Error::None);
        EXPECT_EQ(d().lastDocumentLines(), printedSince(tape, mark));
        EXPECT_FALSE(d().lastDocumentLines().empty());
    }

    // A cancelled receipt: from its opening to the cancellation.
    mark = tape.lines().size();
    openReceipt();
    sell(1000, 100);
    ASSERT_EQ(d().cancelReceipt(), Error::None);
    EXPECT_EQ(d().lastDocumentLines(), printedSince(tape, mark));

    // The lines are kept in the device object and not in the state file, so a restart forgets them
    // while the tape still has them.
    restart();
    EXPECT_TRUE(d().lastDocumentLines().empty()) << "a new object printed nothing yet";
}

// ---- State, errors, connection and faults ----------------------------------

TEST_F(DeviceTest, StateQueryReflectsTheDevice) {
    ASSERT_EQ(d().queryState(), Error::None);
    StateSnapshot s = d().snapshot();
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.documentState, 0);
    // No document exists yet. With a receipt open this is the receipt's number, and otherwise the
    // last document's, as the steps below show.
    EXPECT_EQ(s.currentDocument, 0);
    EXPECT_EQ(s.time.day, 5);
    EXPECT_EQ(s.time.month, 3);
    EXPECT_EQ(s.time.year, 2024);
    EXPECT_EQ(s.time.hour, 9);
    EXPECT_EQ(s.time.minute, 30);
    EXPECT_EQ(s.serialNumber, defaultSerialNumber);
    EXPECT_EQ(s.inn, defaultDeviceInn);
    EXPECT_EQ(s.storageError, 0);
    EXPECT_EQ(s.battery, 0);
    EXPECT_EQ(d().connection().deviceNumber, defaultSerialNumber) << "the serial register answers the device";

    openShift();
    openReceipt();
    // 9:30 plus 90 minutes is 11:00. The snapshot holds the time of its query, so a new query is
    // needed to see it.
    clock.advance(90min);
    ASSERT_EQ(d().queryState(), Error::None);
    s = d().snapshot();
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.documentState, 1);
    EXPECT_EQ(s.currentDocument, 2);
    EXPECT_EQ(s.time.hour, 11);
    EXPECT_EQ(s.time.minute, 0);

    ASSERT_EQ(d().cancelReceipt(), Error::None);
    ASSERT_EQ(report(1), Error::None);
    ASSERT_EQ(d().queryState(), Error::None);
    EXPECT_EQ(d().snapshot().lastClosedShift, 1);
    // The opening report was 1 and the cancelled receipt gave up its claim to 2, so the closing
    // report took that number.
    EXPECT_EQ(d().snapshot().currentDocument, 2);
    EXPECT_EQ(d().snapshot().mode, 0);
}

TEST_F(DeviceTest, EveryRefusalBecomesTheLastErrorAndSuccessClearsIt) {
    EXPECT_EQ(d().openReceipt(), Error::ShiftClosed);
    EXPECT_EQ(d().lastError(), Error::ShiftClosed);
    EXPECT_EQ(d().lastErrorDescription(), "Смена не открыта");
    openShift();
    // The accepted command alone resets the error; nothing has to be cleared by hand.
    EXPECT_EQ(d().lastError(), Error::None);
}

TEST_F(DeviceTest, ABadConnectionValueMeansNoLink) {
    const struct {
        const char* what;
        std::function<void(Connection&)> change;
    } cases[] = {
        {"port", [](Connection& c) { c.port = "LPT1"; }},
        {"empty port", [](Connection& c) { c.port = ""; }},
        {"speed", [](Connection& c) { c.speed = 14400; }},
        {"timeout", [](Connection& c) { c.timeout = 0; }},
        {"other device", [](Connection& c) { c.deviceNumber = 5; }},
    };
    for (const auto& c : cases) {
        // A copy of the good values is put back after each case, so one value at a time is wrong.
        // Unlike with a paper fault, the state query fails too.
        const Connection good = d().connection();
        c.change(d().connection());
        EXPECT_EQ(d().openShift(), Error::NoLink) << c.what;
        EXPECT_EQ(d().queryState(), Error::NoLink) << c.what;
        d().connection() = good;
    }
    EXPECT_FALSE(d().state().shiftOpen);
    d().connection().deviceNumber = defaultSerialNumber;
    EXPECT_EQ(d().openShift(), Error::None) << "its own serial number connects";
}

TEST_F(DeviceTest, InjectedFaultsFailCommandsWithTheirOwnNumber) {
    openShift();
    // The faults differ in what the query still answers. Without a link there is none; without
    // paper it is normal; a storage fault lets it through but reports 3 and the blocked mode,
    // although the shift is open.
    const struct {
        Fault fault;
        Error command;
        Error query;
        int storageError;
        Mode mode;
    } cases[] = {
        {Fault::NoLink, Error::NoLink, Error::NoLink, 0, Mode::ShiftOpen},
        {Fault::PaperOut, Error::PaperOut, Error::None, 0, Mode::ShiftOpen},
        {Fault::FiscalStorage, Error::FiscalStorage, Error::None, 3, Mode::Blocked},
    };
    for (const auto& c : cases) {
        Settings faulty = settings;
        faulty.fault = c.fault;
        d().applySettings(faulty);
        EXPECT_EQ(d().openReceipt(), c.command) << faultKey(c.fault);
        in().text = "X";
        EXPECT_EQ(d().printTextLine(), c.command) << faultKey(c.fault);
        EXPECT_EQ(report(0), c.command) << faultKey(c.fault);
        EXPECT_EQ(d().queryState(), c.query) << faultKey(c.fault);
        // The row without a link has no answer to compare, so the snapshot is looked at only when
        // the query must succeed.
        if (c.query == Error::None) {
            EXPECT_EQ(d().snapshot().storageError, c.storageError);
            EXPECT_EQ(d().snapshot().mode, static_cast<int>(c.mode));
        }
    }
    d().applySettings(settings);
    // Removing the fault is enough: the refused openings left no receipt behind that would block
    // this one.
    EXPECT_EQ(d().openReceipt(), Error::None);
}

// ---- Persistence -----------------------------------------------------------

TEST_F(DeviceTest, StateSurvivesARestartIncludingTheOpenReceipt) {
    openShift();
    ASSERT_EQ(moveCash(true, 10000), Error::None);
    openReceipt();
    sell(1000, 2500);
    ASSERT_EQ(close(0, 2500), Error::None);
    openReceipt();
    sell(2000, 300);
    // A copy, because the restart replaces the device whose state is compared.
    const DeviceState before = d().state();

    restart();
    // Compared before any command is given: a device has its stored state as soon as it is made.
    EXPECT_EQ(d().state(), before);
    ASSERT_EQ(close(1, 600), Error::None) << "the open receipt goes on after the restart";
    EXPECT_EQ(d().state().shift.sales[1], 600);
}

// The device keeps the open receipt's total as lines and discounts come;
// it must be the receipt's own sum at every step, after a restart too.
TEST_F(DeviceTest, TheRunningTotalOfTheOpenReceiptIsItsSum) {
    openShift();
    openReceipt();
    const auto discount = [this](int type, int target, int rate) {
        in().discountType = type;
        in().discountTarget = target;
        in().discountRate = rate;
        ASSERT_EQ(d().discount(), Error::None);
    };
    // Uses the device as its own witness: a card sum one kopeck below or above the receipt's own
    // total must be refused for the right reason. If the kept total were off by one, one of the
    // two would be accepted. Both are refused, so the receipt stays open for further steps.
    const auto payExactlyByCard = [this] {
        // A card payment must match the total to the kopeck.
        const Kopecks total = d().state().receipt->total();
        in().paymentType = 1;
        in().paymentSum = static_cast<std::int32_t>(total - 1);
        EXPECT_EQ(d().closeReceipt(), Error::PaymentBelowTotal);
        in().paymentSum = static_cast<std::int32_t>(total + 1);
        EXPECT_EQ(d().closeReceipt(), Error::NonCashAboveTotal);
    };
    // 1.500 at 9.99 is rounded to 14.99, and 5 % of that is 0.7495, not a whole kopeck. A running
    // total rounded differently from the lines would show at the first check.
    sell(1500, 999);
    discount(0, 0, 500); // the last line
    sell(2000, 4500);
    payExactlyByCard();
    discount(1, 1, 250); // the total
    sell(1000, 1);
    discount(0, 0, 10000);
    payExactlyByCard();
    restart();
    // The total now comes from the lines read back from disk and no longer from the running sum,
    // and both must agree.
    payExactlyByCard();
    sell(3000, 777);
    discount(0, 1, 1234);
    payExactlyByCard();
    const Kopecks total = d().state().receipt->total();
    EXPECT_EQ(close(1, static_cast<std::int32_t>(total)), Error::None);
    EXPECT_EQ(d().state().shift.sales[1], total);
}

// A change to the open receipt is appended to its journal; the state file
// is written whole only when a document opens or ends, and a command that
// changes nothing writes nothing.
TEST_F(DeviceTest, ReceiptLinesGoToTheJournalAndQueriesWriteNothing) {
    openShift();
    openReceipt();
    // Taken with the receipt still empty. Finding the same text after two sales and a contact
    // shows that those went elsewhere.
    const auto stateText = files::readWholeFile(store.path());
    sell(1000, 100);
    in().contactKind = 0;
    in().text = "+79161234567";
    ASSERT_EQ(d().inputContact(), Error::None);
    sell(1000, 200);
    // Taken after the last change to the receipt, so the query, the text line and the refused
    // report below must leave the journal byte for byte the same.
    const auto journal = files::readWholeFile(store.journalPath());
    ASSERT_TRUE(journal);
    ASSERT_EQ(d().queryState(), Error::None);
    in().text = "ТЕКСТ";
    ASSERT_EQ(d().printTextLine(), Error::None);
    EXPECT_EQ(report(0), Error::ReceiptOpen);
    EXPECT_EQ(files::readWholeFile(store.path()), stateText);
    EXPECT_EQ(files::readWholeFile(store.journalPath()), journal);

    ASSERT_EQ(close(0, 300), Error::None);
    EXPECT_FALSE(std::filesystem::exists(store.journalPath())) << "the closed receipt is in the state file";
    // With the journal gone, the new device has just the state file to go by, and must find the
    // receipt closed and its 1.00 + 2.00 among the cash sales.
    restart();
    EXPECT_FALSE(d().state().receipt);
    EXPECT_EQ(d().state().shift.sales[0], 300);
}

TEST_F(DeviceTest, AFailedJournalWriteRefusesTheLineAndChangesNothing) {
    openShift();
    openReceipt();
    std::filesystem::create_directories(store.journalPath()); // a folder where the journal should be
    // Counted after the receipt's opening was printed, so the comparison below covers the refused
    // sale alone.
    const std::size_t printed = tape.lines().size();
    putItem(1000, 100);
    EXPECT_EQ(d().sale(), Error::StateWrite);
    EXPECT_TRUE(d().state().receipt->lines.empty());
    EXPECT_EQ(d().state().receipt->kind, ReceiptKind::Undecided);
    EXPECT_EQ(tape.lines().size(), printed) << "a line the device could not keep is not printed";
    // Once the folder is gone the same device can write again; the refused line is not kept for
    // later, so the restart finds one line and not two.
    std::filesystem::remove(store.journalPath());
    sell(1000, 100);
    restart();
    EXPECT_EQ(d().state().receipt->lines.size(), 1u);
}

TEST_F(DeviceTest, AFailedSaveRefusesTheCommandAndChangesNothing) {
    // A folder in the state file's place, which no file is renamed over:
    // the device holds its state and cannot write it.
    std::filesystem::remove(store.path());
    // The store already holds the device at this point, so the failure is met when saving and not
    // when loading.
    std::filesystem::create_directory(store.path());
    EXPECT_EQ(d().openShift(), Error::StateWrite);
    EXPECT_FALSE(d().state().shiftOpen);
    EXPECT_TRUE(tape.lines().empty()) << "nothing is printed for a document the device could not keep";
    in().text = "X";
    EXPECT_EQ(d().printTextLine(), Error::None) << "printing alone changes no state";
}

// Nothing was read, so nothing is known to be damaged: a write error with
// its cause, and never a new device.
TEST_F(DeviceTest, AStateFolderThatCannotBeMadeIsAWriteErrorNotANewDevice) {
    // The temporary stream is closed at the end of this statement, leaving a regular file; a path
    // through it can never become a folder.
    std::ofstream(folder / "blocker") << "a file where the state folder should be";
    StateFile blocked(folder / "blocker/emulator-state.txt");
    Device device(settings, clock, blocked, tape);
    // Unavailable and damaged are kept apart because a damaged state can be discarded, while here
    // there is no file that could be set aside.
    EXPECT_FALSE(device.isDamaged());
    EXPECT_TRUE(device.isUnavailable());
    EXPECT_EQ(device.queryState(), Error::StateWrite);
    EXPECT_NE(device.lastErrorDescription().find("папка данных ККТ не создается"), std::string::npos)
        << device.lastErrorDescription();
    EXPECT_EQ(device.openShift(), Error::StateWrite);
    EXPECT_FALSE(device.state().shiftOpen);
    EXPECT_TRUE(tape.lines().empty());
}

TEST_F(DeviceTest, ADamagedStateFileIsReportedNeverReset) {
    openShift();
    {
        // Appending keeps the valid state and adds a tail that it must not have. The braces close
        // the stream, so the tail is on disk before the restart reads the file.
        std::ofstream file(store.path(), std::ios::app);
        file << "tail";
    }
    restart();
    EXPECT_TRUE(d().isDamaged());
    EXPECT_FALSE(d().damageProblem().empty());
    // The state query shows the blocked mode; every other command answers
    // with the cause.
    EXPECT_EQ(d().queryState(), Error::None);
    EXPECT_EQ(d().snapshot().mode, static_cast<int>(Mode::Blocked));
    EXPECT_EQ(d().openShift(), Error::StateDamaged);
    EXPECT_EQ(d().lastError(), Error::StateDamaged);
    // The error's fixed text is followed by the problem found in the file, so the user sees the
    // cause and not just that the state is unusable.
    EXPECT_EQ(d().lastErrorDescription(),
              std::string(description(Error::StateDamaged)) + " (" + d().damageProblem() + ")");
    EXPECT_EQ(d().mode(), Mode::Blocked);
    EXPECT_TRUE(std::filesystem::exists(store.path())) << "the damaged file stays for inspection";

    // Discarding is a separate, explicit call. It moves the file aside and starts a new state, so
    // the shift that was open before is gone and a new one can be opened.
    ASSERT_TRUE(d().discardDamagedState());
    EXPECT_FALSE(d().isDamaged());
    EXPECT_TRUE(std::filesystem::exists(store.setAsidePath()));
    EXPECT_EQ(d().openShift(), Error::None);
}

// ---- The books add up ---------------------------------------------------

// The operator's hands on the device, for the tables below.
struct Till {
    // A reference to the present device: restart() destroys that device, so a Till made earlier
    // must not be used afterwards.
    Device& d;
    Error firstFailure = Error::None; // of the steps so far

    // Keeps the first error and passes each one on, so preparing steps may ignore their results
    // and be checked together at the end.
    Error note(Error e) {
        if (firstFailure == Error::None) {
            firstFailure = e;
        }
        return e;
    }
    // The quantity is always one piece, so the amount is the price. The sign and isReturn together
    // choose among income, expense and the return of either.
    Error line(bool isReturn, int sign, std::int32_t price, const char* name = "ТОВАР") {
        Inputs& in = d.inputs();
        in.goodsName = name;
        in.quantity = 1000;
        in.price = price;
        in.section = 1;
        in.paymentMethod = 4;
        in.settlementSign = sign;
        in.isMark = 0;
        in.taxGroup = 0;
        return note(isReturn ? d.returnSale() : d.sale());
    }
    Error sell(std::int32_t price, int sign = 0) { return line(false, sign, price); }
    Error giveBack(std::int32_t price, int sign = 0) { return line(true, sign, price); }
    Error discount(bool onTotal, std::int32_t rate, bool surcharge = false) {
        d.inputs().discountType = surcharge ? 1 : 0;
        d.inputs().discountTarget = onTotal ? 1 : 0;
        d.inputs().discountRate = rate;
        return note(d.discount());
    }
    Error close(int type, std::int32_t sum) {
        d.inputs().paymentType = type;
        d.inputs().paymentSum = sum;
        return note(d.closeReceipt());
    }
    // Font and line number are set to accepted values each time, so a refusal is about the text or
    // its kind.
    Error text(const std::string& text, int kind = 0) {
        d.inputs().textKind = kind;
        d.inputs().font = 0;
        d.inputs().lineNumber = 1;
        d.inputs().text = text;
        return note(d.printTextLine());
    }
};

// A receipt the device must refuse: what is done first (each step must
// succeed), then the refused step and its error.
struct ReceiptRefusal {
    const char* what;
    std::function<void(Till&)> before;
    std::function<Error(Till&)> refused;
    Error expected;
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const ReceiptRefusal& value, std::ostream* out) {
    *out << value.what;
}

// Each case gets a fresh folder and device from the fixture, so what one case does cannot reach
// the next.
class RefusedReceipts : public DeviceTest, public ::testing::WithParamInterface<ReceiptRefusal> {};

// Every case starts with 100.00 in the drawer and an open receipt.
TEST_P(RefusedReceipts, AreRefusedAndChangeNothing) {
    // The receipt opened below takes no number or money yet, so a case sees exactly 100.00 in the
    // drawer whatever it does with the receipt.
    openShift();
    ASSERT_EQ(moveCash(true, 10000), Error::None);
    openReceipt();
    Till till{d()};
    GetParam().before(till);
    // Read before the refused step, which records its error in the same field. Without this check
    // a failed preparation could pass for the expected refusal.
    ASSERT_EQ(till.firstFailure, Error::None) << GetParam().what << ": a step before the refusal failed";
    const DeviceState before = d().state();
    const auto printed = tape.lines().size();
    EXPECT_EQ(GetParam().refused(till), GetParam().expected) << GetParam().what;
    // The whole state is compared, so a line, a total or a counter changed before the refusal
    // would be found.
    EXPECT_EQ(d().state(), before) << GetParam().what;
    EXPECT_EQ(tape.lines().size(), printed) << GetParam().what << ": nothing printed";
    EXPECT_GE(d().state().cash, 0);
}

// For the cases that need no step between the opening of the receipt and the refusal.
void nothing(Till&) {}

// Sums are chosen against the 100.00 in the drawer: 10001 is one kopeck too much to pay out. Where
// money goes out the cash must equal the total, so 60.00 on a 50.00 expense or return is refused,
// while a sale would give change.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedReceipts,
    ::testing::Values(
        ReceiptRefusal{"line discount after a total discount takes the receipt below zero",
                       [](Till& t) {
                           // 60 % off the total takes 60.00 as a fixed sum and is not worked out
                           // again. The line's own 50 % still counts from 100.00, so the two
                           // together exceed the receipt.
                           t.sell(10000);
                           t.discount(true, 6000); // total 40.00
                       },
                       [](Till& t) { return t.discount(false, 5000); }, // line -50.00: total -10.00
                       Error::DiscountAboveAmount},
        ReceiptRefusal{"total discount on a receipt already at zero",
                       [](Till& t) {
                           t.sell(10000);
                           t.sell(5000);
                           t.discount(true, 10000);
                           t.discount(false, 5000, true); // surcharge 25.00 on the last line
                       },
                       [](Till& t) { return t.discount(false, 10000); }, // line 0, total -75.00
                       Error::DiscountAboveAmount},
        ReceiptRefusal{"an expense line in an income receipt", [](Till& t) { t.sell(1000); },
                       [](Till& t) { return t.sell(1000, 1); }, Error::ReceiptDirectionMixed},
        ReceiptRefusal{"an income line in an expense receipt", [](Till& t) { t.sell(1000, 1); },
                       [](Till& t) { return t.sell(1000, 0); }, Error::ReceiptDirectionMixed},
        ReceiptRefusal{"an income line in a return of expense", [](Till& t) { t.giveBack(1000, 1); },
                       [](Till& t) { return t.giveBack(1000, 0); }, Error::ReceiptDirectionMixed},
        ReceiptRefusal{"a return line in a sale", [](Till& t) { t.sell(1000); },
                       [](Till& t) { return t.giveBack(1000); }, Error::ReceiptKindMixed},
        ReceiptRefusal{"an expense receipt above the drawer", [](Till& t) { t.sell(10001, 1); },
                       [](Till& t) { return t.close(0, 10001); }, Error::NotEnoughCash},
        ReceiptRefusal{"a return above the drawer", [](Till& t) { t.giveBack(10001); },
                       [](Till& t) { return t.close(0, 10001); }, Error::NotEnoughCash},
        ReceiptRefusal{"change on an expense receipt", [](Till& t) { t.sell(5000, 1); },
                       [](Till& t) { return t.close(0, 6000); }, Error::ChangeOnPayout},
        ReceiptRefusal{"change on a return", [](Till& t) { t.giveBack(5000); },
                       [](Till& t) { return t.close(0, 6000); }, Error::ChangeOnPayout},
        ReceiptRefusal{"a name with a line break", nothing,
                       [](Till& t) { return t.line(false, 0, 100, "ХЛЕБ\nФД 999"); }, Error::BadGoodsName},
        ReceiptRefusal{"a name with a tab", nothing, [](Till& t) { return t.line(false, 0, 100, "A\tB"); },
                       Error::BadGoodsName},
        ReceiptRefusal{"a text line that forges a document line", nothing,
                       [](Till& t) { return t.text("x\nФД 999"); }, Error::BadText},
        ReceiptRefusal{"a wide text with a carriage return", nothing,
                       [](Till& t) { return t.text("A\rB", 5); }, Error::BadText},
        ReceiptRefusal{"a marking code with an escape", [](Till& t) { t.sell(100); },
                       [](Till& t) { return t.text("010\x1b[2J", 6); }, Error::BadText},
        ReceiptRefusal{"a customer name with a line break", nothing,
                       [](Till& t) {
                           // The flag makes the name count and the number is valid, so the line
                           // break is what gets refused.
                           t.d.inputs().innFlag = 1;
                           t.d.inputs().inn = 1234567894;
                           t.d.inputs().text = "ООО\nФД 1";
                           return t.d.inputCustomerInn();
                       },
                       Error::BadCustomerName},
        ReceiptRefusal{"an e-mail with a control character", nothing,
                       [](Till& t) {
                           // Kind 1 is an e-mail, and the address is well formed up to the control
                           // character at its end.
                           t.d.inputs().contactKind = 1;
                           t.d.inputs().text = "a@b.ru\x01";
                           return t.d.inputContact();
                       },
                       Error::BadEmail},
        // Unicode's other controls and separators, each with its field's error.
        ReceiptRefusal{"a name with NEL (U+0085)", nothing,
                       [](Till& t) { return t.line(false, 0, 100, "ХЛЕБ\xC2\x85ФД 999"); }, Error::BadGoodsName},
        ReceiptRefusal{"a name with CSI (U+009B)", nothing,
                       [](Till& t) { return t.line(false, 0, 100, "ХЛЕБ\xC2\x9B" "2J"); }, Error::BadGoodsName},
        ReceiptRefusal{"a name with a line separator", nothing,
                       [](Till& t) { return t.line(false, 0, 100, "ХЛЕБ\xE2\x80\xA8ФД 999"); },
                       Error::BadGoodsName},
        ReceiptRefusal{"a text with a paragraph separator", nothing,
                       [](Till& t) { return t.text("x\xE2\x80\xA9ФД 999"); }, Error::BadText},
        ReceiptRefusal{"a text with NEL", nothing, [](Till& t) { return t.text("x\xC2\x85ФД 999"); },
                       Error::BadText},
        ReceiptRefusal{"a customer name with a line separator", nothing,
                       [](Till& t) {
                           // The separator is a three-byte UTF-8 character with no ASCII control
                           // byte in it, so a check for bytes below 0x20 alone would let it
                           // through.
                           t.d.inputs().innFlag = 1;
                           t.d.inputs().inn = 1234567894;
                           t.d.inputs().text = "ООО\xE2\x80\xA8ФД 1";
                           return t.d.inputCustomerInn();
                       },
                       Error::BadCustomerName},
        ReceiptRefusal{"an e-mail with CSI", nothing,
                       [](Till& t) {
                           // The same address with a two-byte control at its end; the error stays
                           // that of the e-mail field.
                           t.d.inputs().contactKind = 1;
                           t.d.inputs().text = "a@b.ru\xC2\x9B";
                           return t.d.inputContact();
                       },
                       Error::BadEmail}));

// Money in and money out apart: income with returns of expense, expense with
// returns of income.
TEST_F(DeviceTest, TheShiftReportKeepsIncomeAndExpenseApart) {
    openShift();
    ASSERT_EQ(moveCash(true, 10000), Error::None);
    Till till{d()};
    struct OneLine {
        bool isReturn;
        int sign;
        std::int32_t price;
    };
    // Income is 30.00 and 7.00 sold plus 5.00 returned expense, three receipts and 42.00. Expense
    // is 10.00 plus 2.00 returned income, two receipts and 12.00.
    for (const OneLine r : {OneLine{false, 0, 3000}, OneLine{false, 1, 1000}, OneLine{true, 1, 500},
                            OneLine{true, 0, 200}, OneLine{false, 0, 700}}) {
        openReceipt();
        ASSERT_EQ(till.line(r.isReturn, r.sign, r.price), Error::None);
        ASSERT_EQ(till.close(0, r.price), Error::None);
    }
    ASSERT_EQ(report(0), Error::None);
    const std::string text = tapeText();
    const auto income = text.find("ПРИХОД И ВОЗВРАТ РАСХОДА");
    const auto expense = text.find("РАСХОД И ВОЗВРАТ ПРИХОДА");
    ASSERT_NE(income, std::string::npos) << text;
    ASSERT_NE(expense, std::string::npos) << text;
    // Searching from the income heading finds the same place as searching from the top, so the
    // count of 3 does not stand before that heading.
    EXPECT_EQ(text.find(splitLine(" ЧЕКОВ", "3"), income), text.find(splitLine(" ЧЕКОВ", "3"))) << text;
    EXPECT_NE(text.find(splitLine(" ЧЕКОВ", "2"), expense), std::string::npos) << text;
    EXPECT_NE(text.find(splitLine("ИТОГ ПРИХОДА", "=42.00")), std::string::npos) << text;
    EXPECT_NE(text.find(splitLine("ИТОГ РАСХОДА", "=12.00")), std::string::npos) << text;
    // The 100.00 put in, plus 42.00 of income, less 12.00 of expense.
    EXPECT_NE(text.find(splitLine("НАЛИЧНЫХ В КАССЕ", "=130.00")), std::string::npos) << text;
    EXPECT_EQ(d().state().grandSales, 4200);
    // The grand totals follow the direction of the money and not the command: the returned expense
    // is counted in the first, the returned income in this one.
    EXPECT_EQ(d().state().grandReturns, 1200);
}

TEST_F(DeviceTest, AnExpenseReceiptPaysOutExactlyAndAReturnOfExpenseTakesIn) {
    openShift();
    ASSERT_EQ(moveCash(true, 10000), Error::None);
    Till till{d()};
    openReceipt();
    ASSERT_EQ(till.sell(3000, 1), Error::None);
    ASSERT_EQ(till.sell(1000, 1), Error::None);
    // An expense is paid from the drawer: 100.00 less 30.00 and 10.00 leaves 60.00. The sum equals
    // the total, so no change line may be printed.
    ASSERT_EQ(till.close(0, 4000), Error::None);
    EXPECT_EQ(d().state().cash, 6000);
    EXPECT_NE(tapeText().find("РАСХОД"), std::string::npos);
    EXPECT_EQ(tapeText().find("СДАЧА"), std::string::npos) << tapeText();

    openReceipt();
    ASSERT_EQ(till.giveBack(2500, 1), Error::None);
    // Returning an expense brings money in, so the drawer rises by 25.00 to 85.00.
    ASSERT_EQ(till.close(0, 2500), Error::None);
    EXPECT_EQ(d().state().cash, 8500);
    EXPECT_NE(tapeText().find("ВОЗВРАТ РАСХОДА"), std::string::npos);

    openReceipt();
    ASSERT_EQ(till.sell(5000, 1), Error::None);
    ASSERT_EQ(till.close(1, 5000), Error::None) << "a card payout leaves the drawer alone";
    EXPECT_EQ(d().state().cash, 8500);
}

TEST_F(DeviceTest, ADiscountMayBringALineOrTheTotalToZeroButNotBelow) {
    openShift();
    openReceipt();
    Till till{d()};
    ASSERT_EQ(till.sell(10000), Error::None);
    ASSERT_EQ(till.discount(false, 10000), Error::None);
    EXPECT_EQ(d().state().receipt->total(), 0);
    // A receipt that comes to nothing can still be closed, with a payment of 0; it has a line, so
    // it does not count as empty.
    ASSERT_EQ(till.close(0, 0), Error::None);
    EXPECT_EQ(d().state().cash, 0);
    EXPECT_NE(tapeText().find(splitLine("ИТОГ", "=0.00")), std::string::npos) << tapeText();
    EXPECT_EQ(tapeText().find("СДАЧА"), std::string::npos) << tapeText();
}

TEST_F(DeviceTest, AReceiptWithANegativeTotalDoesNotClose) {
    openShift();
    openReceipt();
    Till till{d()};
    ASSERT_EQ(till.sell(10000), Error::None);
    DeviceState broken = d().state();
    // 100.00 less 150.00 makes a total of -50.00. The store writes this without complaint, and the
    // check comes when the file is read.
    broken.receipt->totalAdjustment = -15000; // as no command can leave it
    ASSERT_TRUE(store.save(broken));
    restart();
    ASSERT_TRUE(d().isDamaged()) << "a state file with a negative total is refused when read";

    // The same receipt in memory, as a store that hands it over unchecked.
    struct Unchecked : StateStore {
        // Keeps the state in memory and reports it as loaded without looking at it, so the broken
        // receipt reaches the device and its own check at closing is tested.
        DeviceState state;
        LoadResult load() override { return {Outcome::Loaded, state, {}}; }
        bool save(const DeviceState& s) override {
            state = s;
            return true;
        }
        bool saveReceiptChange(const ReceiptChange& change) override {
            // Answers false when there is no receipt to change or the change does not apply, as a
            // failed write would.
            return state.receipt && applyChange(change, *state.receipt);
        }
        bool setAside() override { return true; }
    } unchecked;
    // Has to be set before the device is made, since a device takes its state from the store at
    // that time.
    unchecked.state = broken;
    Device device(settings, clock, unchecked, tape);
    device.inputs().paymentType = 0;
    // A payment of 0 is not below a total of -50.00, so the comparison with the total alone would
    // not stop this receipt.
    device.inputs().paymentSum = 0;
    EXPECT_EQ(device.closeReceipt(), Error::NegativeTotal);
    EXPECT_EQ(device.state(), broken);
}

// Counters and sums at their limits: the command is refused, nothing wraps.
TEST_F(DeviceTest, CountersAndSumsNeverWrap) {
    openShift();
    DeviceState full = d().state();
    // The largest 32-bit value: the next document would need a number that does not fit. The file
    // is still valid and is read without damage.
    full.lastDocument = 2147483647;
    ASSERT_TRUE(store.save(full));
    restart();
    ASSERT_FALSE(d().isDamaged()) << d().damageProblem();
    EXPECT_EQ(moveCash(true, 100), Error::CounterOverflow);
    // An open receipt already shows the number it will get, so the opening is refused and not just
    // the closing.
    EXPECT_EQ(d().openReceipt(), Error::CounterOverflow);
    EXPECT_EQ(report(1), Error::CounterOverflow);
    EXPECT_EQ(d().state(), full);
    // A number that had wrapped would be printed with a minus sign.
    EXPECT_EQ(tapeText().find("ФД -"), std::string::npos) << tapeText();

    full.lastDocument = 10;
    // The drawer has room for 50 kopecks and the grand total for 10, so the deposit of 51 is one
    // kopeck too much.
    full.cash = maxAmount - 50;
    full.grandSales = maxTotal - 10;
    ASSERT_TRUE(store.save(full));
    restart();
    EXPECT_EQ(moveCash(true, 51), Error::AmountOverflow);
    openReceipt();
    Till till{d()};
    ASSERT_EQ(till.sell(100), Error::None);
    // The cash sale of 1.00 fits neither limit. The card payment after it does not touch the
    // drawer, so it meets the grand total alone.
    EXPECT_EQ(till.close(0, 100), Error::AmountOverflow) << "the drawer is full";
    EXPECT_EQ(till.close(1, 100), Error::AmountOverflow) << "the grand total is full";
    EXPECT_EQ(d().state().cash, maxAmount - 50);
    EXPECT_EQ(d().state().grandSales, maxTotal - 10);

    // Without a receipt and with the last shift closed, opening a shift is the next valid step,
    // and its number would be one above the largest.
    full.receipt.reset();
    full.shiftOpen = false;
    full.shiftNumber = full.lastClosedShift = 2147483647;
    ASSERT_TRUE(store.save(full));
    restart();
    EXPECT_EQ(d().openShift(), Error::CounterOverflow);
    EXPECT_FALSE(d().state().shiftOpen);
}

TEST_F(DeviceTest, ThePortNameTakesNoControlCharacters) {
    d().connection().port = "COM1\nspeed=1200";
    EXPECT_EQ(d().queryState(), Error::NoLink);
    // A single control character at the end is enough; the same name without it connects below.
    d().connection().port = "/dev/ttyS0\r";
    EXPECT_EQ(d().queryState(), Error::NoLink);
    d().connection().port = "/dev/ttyS0";
    EXPECT_EQ(d().queryState(), Error::None);
}

TEST_F(DeviceTest, ThePasswordRuleIsWhatTheBenchCanSend) {
    openShift();
    // Zero is a password like the others, and the last value is the largest that fits the 32-bit
    // input.
    for (std::int32_t password : {0, 7, 123456789, 2147483647}) {
        settings.operatorPassword = password;
        d().applySettings(settings);
        EXPECT_EQ(report(0, password), Error::None) << password;
        EXPECT_EQ(d().operatorNumber(), 1);
        // The wrong password must differ from the right one, so 1 is tried when the right one is
        // 0.
        EXPECT_EQ(report(0, password == 0 ? 1 : 0), Error::BadPassword) << password;
    }
    EXPECT_TRUE(isValidOperatorPassword(2147483647));
    // One above the 32-bit limit. The check takes a wider number, so the value arrives whole and
    // is not wrapped into the accepted range.
    EXPECT_FALSE(isValidOperatorPassword(2147483648));
    EXPECT_FALSE(isValidOperatorPassword(-1));
}

// ---- One device, one holder ------------------------------------------------

TEST_F(DeviceTest, ASecondObjectOnTheSameStateIsRefusedUntilTheFirstLetsGo) {
    const auto path = folder / "shared-state.txt";
    // Held by pointers so that the first holder can be ended in the middle of the test.
    auto firstStore = std::make_unique<StateFile>(path);
    auto first = std::make_unique<Device>(settings, clock, *firstStore, tape);
    ASSERT_EQ(first->openShift(), Error::None);

    // Another store object on the same path. The hold belongs to the store and not to the process,
    // so two objects in one program exclude each other too.
    StateFile otherStore(path);
    Device other(settings, clock, otherStore, tape);
    EXPECT_TRUE(other.isBusy());
    EXPECT_EQ(other.queryState(), Error::DeviceBusy);
    other.inputs().cashSum = 100;
    EXPECT_EQ(other.deposit(), Error::DeviceBusy);
    EXPECT_EQ(other.lastErrorDescription(), "ККТ занята другим приложением");

    first->inputs().cashSum = 500;
    ASSERT_EQ(first->deposit(), Error::None) << "the holder goes on undisturbed";
    // The device goes first, as it works through the store; the hold is released when the store is
    // destroyed.
    first.reset();
    firstStore.reset(); // the first holder lets go

    // The refused device tries again on its next command and needs no rebuilding. It reads the
    // state only then, so it sees the deposit made while it was waiting.
    EXPECT_EQ(other.queryState(), Error::None);
    EXPECT_FALSE(other.isBusy());
    EXPECT_TRUE(other.state().shiftOpen) << "it reads the state the first holder left";
    EXPECT_EQ(other.state().cash, 500);
    // The sum of 1.00 is still set from the refused attempt, which took no money and no number.
    EXPECT_EQ(other.deposit(), Error::None);
    EXPECT_EQ(other.state().lastDocument, 3) << "the document numbers go on";
}

} // namespace
} // namespace emulator
