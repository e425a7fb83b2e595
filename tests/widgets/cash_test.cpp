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

constexpr std::uint16_t byRef = 0x4000;
constexpr int depositButton = 10;
constexpr int payoutButton = 11;

// The frame's controls that take the focus, in tab order.
QWidgetList focusOrder(QWidget* frame) {
    QWidgetList order;
    for (QWidget* widget = frame->nextInFocusChain(); widget != frame; widget = widget->nextInFocusChain()) {
        if (widget->parentWidget() == frame && (widget->focusPolicy() & Qt::TabFocus))
            order << widget;
    }
    return order;
}

void addFrameColumns() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("method");
}

// Each row once for the deposit and once for the payout frame.
template <typename AddRow> void forBothFrames(AddRow addRow) {
    addRow("deposit", depositButton, QStringLiteral("Deposit"));
    addRow("payout", payoutButton, QStringLiteral("Payment"));
}

void setAmount(QWidget* frame, const QString& text) {
    auto* edit = child<QLineEdit>(frame, "SumEdit");
    edit->clear();
    edit->setFocus();
    typeText(edit, text);
    QCOMPARE(edit->text(), text);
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
        QCOMPARE(label1->palette().color(QPalette::WindowText), frame->palette().color(QPalette::WindowText));
        auto* sum = child<QLineEdit>(frame, "SumEdit");
        QCOMPARE(sum->geometry(), QRect(16, 35, 97, 21));
        QCOMPARE(sum->maxLength(), 13);
        QCOMPARE(sum->text(), QStringLiteral("0.00"));
        auto* execute = child<QPushButton>(frame, "Button1");
        QCOMPARE(execute->geometry(), QRect(184, 128, 169, 25));
        QCOMPARE(execute->text(), QStringLiteral("Выполнить"));
        const QWidgetList order = amountFirst ? QWidgetList{sum, execute} : QWidgetList{execute, sum};
        QCOMPARE(focusOrder(frame), order);
    }

    void theAmountGoesByReferenceInHundredths_data() {
        addFrameColumns();
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hundredths");
        const std::pair<const char*, int> amounts[] = {
            {"0.00", 0},  {"1.239", 123},  {"5", 500},
            {"5,5", 550}, {"12.34", 1234}, {"-1.5", -150},
            {" .5", 50},  {"$10", 1600},   {"21474836.47", 2147483647},
            {"-0", 0}};
        forBothFrames([&](const char* frame, int button, const QString& method) {
            for (const auto& [text, hundredths] : amounts) {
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
        if (text != QStringLiteral("0.00"))
            setAmount(frame, text);
        click(child<QPushButton>(frame, "Button1"));

        QCOMPARE(bench.log(),
                 (QStringList{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")}));
        QCOMPARE(memberSequence(), (QStringList{QStringLiteral("NamePort"), QStringLiteral("SpeedPort"),
                                                QStringLiteral("TimeOut"), QStringLiteral("NumKKM"),
                                                QStringLiteral("Sum"), method}));
        const auto sum = bench.component().calls()[4];
        QVERIFY(sum.isPut);
        QCOMPARE(sum.args.size(), std::size_t{1});
        QCOMPARE(sum.args[0].vt, std::uint16_t{3 | byRef});
        QVERIFY(sum.args[0].value == Variant(std::int32_t{hundredths}));
        QVERIFY(bench.boxes().boxes().empty());
        QCOMPARE(child<QLineEdit>(frame, "SumEdit")->text(), text);
    }

    void aRejectedAmountSendsNothing_data() {
        addFrameColumns();
        QTest::addColumn<QString>("text");
        const char* rejected[] = {"", "abc", "1.5 ", "1.2.3", "-", "21474836.48", "1. 5"};
        forBothFrames([&](const char* frame, int button, const QString& method) {
            for (const char* text : rejected) {
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 '%2'").arg(QLatin1String(frame), QLatin1String(text))))
                    << button << method << QString::fromLatin1(text);
            }
        });
    }
    void aRejectedAmountSendsNothing() {
        QFETCH(int, button);
        QFETCH(QString, text);
        Bench bench;
        auto* frame = bench.showCommand(button);
        bench.logMemo()->appendPlainText(QStringLiteral("Ок..."));
        setAmount(frame, text);
        auto* execute = child<QPushButton>(frame, "Button1");
        execute->setFocus();
        click(execute);

        const QString message = QStringLiteral("Неккоректное значение суммы!");
        QCOMPARE(bench.log(), QStringList{message});
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
        QCOMPARE(bench.boxes().texts()[0], message);
        QVERIFY(bench.component().calls().empty());
        auto* sum = child<QLineEdit>(frame, "SumEdit");
        QCOMPARE(sum->text(), text);
        QVERIFY(sum->hasFocus());
        for (int number : {1, depositButton, payoutButton, 15})
            QVERIFY(bench.panel().button(number)->isEnabled());
    }

    void onlyTheResultCodeIsReported_data() {
        addFrameColumns();
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("line");
        forBothFrames([](const char* frame, int button, const QString& method) {
            const auto name = QLatin1String(frame);
            QTest::newRow(qPrintable(name + QLatin1String(" 256")))
                << button << method << 256 << QStringLiteral("Ок...");
            QTest::newRow(qPrintable(name + QLatin1String(" 300")))
                << button << method << 300 << QStringLiteral("Ошибка: (44) ");
            QTest::newRow(qPrintable(name + QLatin1String(" 255")))
                << button << method << 255 << QStringLiteral("Ошибка: (255) ");
            QTest::newRow(qPrintable(name + QLatin1String(" -1")))
                << button << method << -1 << QStringLiteral("Ошибка: (255) ");
        });
    }
    void onlyTheResultCodeIsReported() {
        QFETCH(int, button);
        QFETCH(QString, method);
        QFETCH(int, value);
        QFETCH(QString, line);
        Bench bench;
        bench.component().setResult(method.toStdString(), Variant(std::int32_t{value}));
        click(child<QPushButton>(bench.showCommand(button), "Button1"));

        QCOMPARE(bench.log(), (QStringList{QStringLiteral("Выполняем... Ждите..."), line}));
        QCOMPARE(memberSequence(method), QStringList{method});
        QVERIFY(bench.boxes().boxes().empty());
    }

    // The panel is locked while the driver works; the frame's own button is not.
    void theExecuteButtonStaysUsableDuringTheRun_data() {
        addFrameColumns();
        forBothFrames([](const char* frame, int button, const QString& method) {
            QTest::newRow(frame) << button << method;
        });
    }
    void theExecuteButtonStaysUsableDuringTheRun() {
        QFETCH(int, button);
        Bench bench;
        auto* execute = child<QPushButton>(bench.showCommand(button), "Button1");
        const auto seen = clickAndWatchTheLock(bench, execute);
        QVERIFY(!seen.columnEnabled);
        QVERIFY(seen.executeEnabled);
        QVERIFY(bench.panel().button(button)->isEnabled());
    }

    void aFailedPutOfTheAmountEndsTheProgram() {
        Bench bench;
        bench.component().failInvoke("Sum", automation::status::exception, u"нет связи");
        click(child<QPushButton>(bench.showCommand(payoutButton), "Button1"));
        QCOMPARE(bench.log(), QStringList{QStringLiteral("Внутрення ошибка драйвера!")});
        QCOMPARE(bench.boxes().texts(), QStringList{QStringLiteral("Внутрення ошибка драйвера!")});
        QVERIFY(!memberSequence().contains(QStringLiteral("Payment")));
        QTRY_VERIFY(!bench.form().isVisible());
    }
};

QTEST_MAIN(CashTest)
#include "cash_test.moc"
