/*
 * Checks the deposit and payout frames, which share one set of controls and differ in label, focus
 * order and the method they call. Each test builds its own Bench, shows a frame by its button
 * number and reads the controls by object name. The amount test also presses the execute button,
 * then inspects the calls recorded by the bench's component: the amount is put into Sum first, and
 * the frame's method follows.
 */
#include "widget_support.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using automation::Variant;
using namespace testing_support;

namespace {

// Flag combined with the value type: 3 | 0x4000 is 0x4003, a 32-bit integer passed by reference.
constexpr std::uint16_t byRef = 0x4000;
constexpr int depositButton = 10;
constexpr int payoutButton = 11;

// Call this before adding further columns: rows stream their values in column order, so button and
// method come first in each row.
void addFrameColumns() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("method");
}

// Each row once for the deposit and once for the payout frame.
template <typename AddRow> void forBothFrames(AddRow addRow) {
    addRow("deposit", depositButton, QStringLiteral("Deposit"));
    addRow("payout", payoutButton, QStringLiteral("Payment"));
}

} // namespace

class CashTest : public QObject {
    Q_OBJECT
private slots:
    void theFramesShowTheirControls_data() {
        addFrameColumns();
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("amountFirst");
        QTest::newRow("deposit") << depositButton << QStringLiteral("Deposit")
                                 << QStringLiteral("Сумма внесения:") << false;
        // The method value is not fetched by this test, but the shared columns require it in the
        // row.
        QTest::newRow("payout") << payoutButton << QStringLiteral("Payment")
                                << QStringLiteral("Сумма выплаты:") << true;
    }
    void theFramesShowTheirControls() {
        QFETCH(int, button);
        QFETCH(QString, label);
        QFETCH(bool, amountFirst);
        Bench bench;
        auto* frame = bench.showCommand(button);
        QCOMPARE(frame->size(), QSize(361, 161));
        auto* label1 = child<QLabel>(frame, "Label1");
        QCOMPARE(label1->text(), label);
        QCOMPARE(label1->pos(), QPoint(16, 16));
        // The label must have no text colour of its own, only the frame's.
        QCOMPARE(label1->palette().color(QPalette::WindowText), frame->palette().color(QPalette::WindowText));
        auto* sum = child<QLineEdit>(frame, "SumEdit");
        QCOMPARE(sum->geometry(), QRect(16, 35, 97, 21));
        QCOMPARE(sum->maxLength(), 13);
        QCOMPARE(sum->text(), QStringLiteral("0.00"));
        auto* execute = child<QPushButton>(frame, "Button1");
        QCOMPARE(execute->geometry(), QRect(184, 128, 169, 25));
        QCOMPARE(execute->text(), QStringLiteral("Выполнить"));
        // The two frames hold the same controls but differ in which one takes the focus first.
        const QWidgetList order = amountFirst ? QWidgetList{sum, execute} : QWidgetList{execute, sum};
        QCOMPARE(focusOrder(frame), order);
    }

    void theAmountGoesByReferenceInHundredths_data() {
        addFrameColumns();
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hundredths");
        // Digits past the second decimal are cut, not rounded, so 1.239 gives 123. A comma works
        // as a point, and a leading $ reads the digits as hexadecimal: $10 is 16, hence 1600.
        // 21474836.47 gives 2147483647, the largest signed 32-bit value.
        const std::pair<const char*, int> amounts[] = {
            {"0.00", 0},  {"1.239", 123},  {"5", 500},
            {"5,5", 550}, {"12.34", 1234}, {"-1.5", -150},
            {" .5", 50},  {"$10", 1600},   {"21474836.47", 2147483647},
            {"-0", 0}};
        forBothFrames([&](const char* frame, int button, const QString& method) {
            for (const auto& [text, hundredths] : amounts) {
                // Frame and text together make the row name, as in "payout 5,5", so the ten
                // amounts give twenty distinct rows.
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(frame), QLatin1String(text))))
                    << button << method << QString::fromLatin1(text) << hundredths;
            }
        });
    }
    void theAmountGoesByReferenceInHundredths() {
        QFETCH(int, button);
        QFETCH(QString, method);
        QFETCH(QString, text);
        QFETCH(int, hundredths);
        Bench bench;
        auto* frame = bench.showCommand(button);
        // The 0.00 row types nothing, so it covers the text the frame starts with.
        if (text != QStringLiteral("0.00"))
            retype(child<QLineEdit>(frame, "SumEdit"), text);
        click(child<QPushButton>(frame, "Button1"));

        QCOMPARE(bench.log(),
                 (QStringList{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")}));
        // This check has to come before the indexed access below: on a mismatch QCOMPARE leaves
        // the test, so the fixed position 4 is read only when the sequence is the expected one.
        QCOMPARE(memberSequence(), afterTheConnection({QStringLiteral("Sum"), method}));
        const auto sum = bench.component().calls()[4];
        QVERIFY(sum.isPut);
        QCOMPARE(sum.args.size(), std::size_t{1});
        QCOMPARE(sum.args[0].vt, std::uint16_t{3 | byRef});
        QVERIFY(sum.args[0].value == Variant(std::int32_t{hundredths}));
        QVERIFY(bench.boxes().boxes().empty());
        // The conversion must not write back into the edit: "5,5" stays as typed although 550 was
        // sent.
        QCOMPARE(child<QLineEdit>(frame, "SumEdit")->text(), text);
    }
};

QTEST_MAIN(CashTest)
#include "cash_test.moc"
