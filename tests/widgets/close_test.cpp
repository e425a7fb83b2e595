/*
 * Checks the frame that closes a receipt: its layout, what it sends for each payment type, and
 * what survives a second showing. Each test reaches the frame through closeFrame on a fresh Bench,
 * then works on its payment list and sum edit. Pressing the execute button must put CodePay and
 * SumPay and then call CloseCheckExt.
 */
#include "receipt_expectations.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using automation::Variant;
using namespace testing_support;
using namespace receipt_expectations;

namespace {

constexpr int closeButton = 5;
constexpr int discountButton = 3;

// Each call shows the frame anew and so resets its payment type; keep the returned pointer when
// only access is needed. The cast is unchecked and relies on this button leading to a
// CatalogueFrame.
frames::CatalogueFrame* closeFrame(Bench& bench) {
    return static_cast<frames::CatalogueFrame*>(bench.showCommand(closeButton));
}

// The order matters: the position of an item is the number sent as CodePay, from 0 for the first
// to 4 for the last.
const QStringList paymentTypes{QStringLiteral("Наличные"), QStringLiteral("Безналичные"),
                               QStringLiteral("Пред.оплата(аванс)"), QStringLiteral("Послед.оплата(кредит)"),
                               QStringLiteral("Иная форма оплаты")};

} // namespace

class CloseTest : public QObject {
    Q_OBJECT
private slots:
    void theControlsStandWhereTheFormPutsThem() {
        Bench bench;
        auto* frame = closeFrame(bench);
        QCOMPARE(frame->size(), QSize(361, 161));
        QVERIFY(labelsStandAsPlaced(
            frame, {
                       {"Label6", {16, 8}, QStringLiteral("Внимание!")},
                       {"Label7", {16, 20}, QStringLiteral("Значение суммы вводиться через точку.")},
                       {"Label4", {16, 40}, QStringLiteral("Тип оплаты:")},
                       {"Label3", {112, 40}, QStringLiteral("Сумма:")},
                   }));
        // The hint about the decimal point stands out in dark red, so its colour is checked apart
        // from its place and text.
        QCOMPARE(textColour(frame->label("Label7")), QColor(0x80, 0, 0));
        QCOMPARE(frame->pickList("ComboBox1")->geometry(), QRect(16, 56, 89, 21));
        QCOMPARE(itemsOf(frame->pickList("ComboBox1")), paymentTypes);
        QCOMPARE(frame->pickList("ComboBox1")->currentIndex(), 0);
        QCOMPARE(frame->edit("Edit3")->geometry(), QRect(112, 56, 105, 21));
        QCOMPARE(frame->edit("Edit3")->text(), QStringLiteral("100.00"));
        QCOMPARE(frame->executeButton()->geometry(), QRect(184, 134, 169, 25));
        // The tab order is read starting from the sum edit, so the payment list comes second
        // although it stands to the left.
        QCOMPARE(tabOrderFrom(frame, frame->edit("Edit3")), (QStringList{"Edit3", "ComboBox1", "Button1"}));
    }

    // Sums arrive in hundredths with further digits cut, so 12.345 becomes 1234 and 0,5 becomes
    // 50. Zero and negative sums go through too: -1 is sent as -100.
    void everyPaymentTypeGoesWithTheSum_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<int>("sumPay");
        QTest::newRow("cash, the default sum") << 0 << QStringLiteral("100.00") << 10000;
        QTest::newRow("card") << 1 << QStringLiteral("0,5") << 50;
        QTest::newRow("advance") << 2 << QStringLiteral("12.345") << 1234;
        QTest::newRow("credit") << 3 << QStringLiteral("0") << 0;
        QTest::newRow("other form") << 4 << QStringLiteral("-1") << -100;
    }
    void everyPaymentTypeGoesWithTheSum() {
        QFETCH(int, type);
        QFETCH(QString, sum);
        QFETCH(int, sumPay);
        Bench bench;
        auto* frame = closeFrame(bench);
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), type));
        frame->edit("Edit3")->setText(sum);
        click(frame->executeButton());
        // The two puts differ in how they pass their value: the type goes by value, the sum by
        // reference.
        QVERIFY(receivedPutsThenCall({{"CodePay", vtI4, Variant(std::int32_t{type})},
                                      {"SumPay", vtI4 | byRef, Variant(std::int32_t{sumPay})}},
                                     "CloseCheckExt"));
        QCOMPARE(bench.log(),
                 (QStringList{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")}));
    }

    void showingAgainResetsThePaymentTypeAndKeepsTheSum() {
        Bench bench;
        auto* frame = closeFrame(bench);
        QVERIFY(pickWithKeys(frame->pickList("ComboBox1"), 1));
        frame->edit("Edit3")->setText(QStringLiteral("250.75"));
        // Showing another command in between makes the next closeFrame a real return to the frame.
        bench.showCommand(discountButton);
        // This call is itself the second showing, and it must give back the same frame object, or
        // the kept sum would be lost with the old one.
        QCOMPARE(closeFrame(bench), frame);
        QCOMPARE(itemsOf(frame->pickList("ComboBox1")), paymentTypes);
        QCOMPARE(frame->pickList("ComboBox1")->currentText(), QStringLiteral("Наличные"));
        // The sum keeps 250.75 instead of going back to 100.00, unlike the payment type, which
        // returns to its first item.
        QCOMPARE(frame->edit("Edit3")->text(), QStringLiteral("250.75"));
    }
};

QTEST_MAIN(CloseTest)
#include "close_test.moc"
