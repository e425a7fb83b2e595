// The operator's keys and clicks start a fiscal command only where the
// operator means to: Enter in a one-line text field or on the execute button,
// one run per click however the click arrives. ctest runs this test twice,
// with and without the session being recorded, and the window must act the
// same both ways.
#include "widget_support.h"

#include "automation/error.h"
#include "frames/catalogue_frame.h"
#include "session/scenario/scenario.h"
#include "shell/drv_frame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <optional>

using namespace testing_support;

namespace {

constexpr int saleButton = 1;
constexpr int textButton = 2;
constexpr int discountButton = 3;
constexpr int closeButton = 5;
constexpr int openShiftButton = 6;
constexpr int shiftReportButton = 7;
constexpr int depositButton = 10;
constexpr int payoutButton = 11;
constexpr int returnButton = 12;
constexpr int innButton = 14;
constexpr int eanButton = 15;
constexpr int openReceiptButton = 16;

void activate(QWidget* window) {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// The control `name` of the shown frame, or a command button of the panel
// ("column N").
QWidget* target(Bench& bench, QWidget* frame, const QString& name) {
    if (name.startsWith(QStringLiteral("column ")))
        return bench.panel().button(name.mid(7).toInt());
    return child(frame, name.toLatin1().constData());
}

// Mouse input as the window system delivers it, through the window, so that Qt
// itself tells a double click from two clicks.
QPoint inWindow(QWidget* widget) {
    return widget->mapTo(widget->window(), widget->rect().center());
}

void doubleClick(QWidget* button) {
    QTest::mouseDClick(button->window()->windowHandle(), Qt::LeftButton, {}, inWindow(button));
    QCoreApplication::processEvents();
}

void twoSeparateClicks(QWidget* button) {
    // QTest keeps consecutive clicks further apart than the double-click
    // interval, as two deliberate clicks are.
    QTest::mouseClick(button->window()->windowHandle(), Qt::LeftButton, {}, inWindow(button));
    QTest::mouseClick(button->window()->windowHandle(), Qt::LeftButton, {}, inWindow(button));
    QCoreApplication::processEvents();
}

// A key held down as the window system reports it: one fresh press, then
// the keyboard's repeats (a release and a press of the same moment each),
// then the one real release. The repeats come marked as such, or, as X11 on
// a busy machine sometimes gives them, unmarked. Sent through the window, so
// that the key goes where the window system's keys go.
enum class Repeats { Marked, Unmarked };
void holdKey(QWindow* window, Qt::Key key, int repeats, Repeats kind = Repeats::Marked) {
    static ulong clock = 1000;
    const auto send = [&](QEvent::Type type, bool repeat, ulong time) {
        QKeyEvent event(type, key, Qt::NoModifier, QStringLiteral("\r"), repeat && kind == Repeats::Marked);
        event.setTimestamp(time);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QCoreApplication::sendEvent(window, &event);
    };
    send(QEvent::KeyPress, false, clock += 40);
    for (int i = 0; i < repeats; ++i) {
        clock += 40;
        send(QEvent::KeyRelease, true, clock);
        send(QEvent::KeyPress, true, clock);
    }
    send(QEvent::KeyRelease, false, clock += 40);
    QCoreApplication::processEvents();
}

// Closes the next message box with Enter, as the operator does, once it is
// open (the command lets the window repaint before it shows one); `closed`
// tells whether one was.
class BoxCloser : public QObject {
public:
    BoxCloser() {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            timer_.stop();
            closed = true;
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        });
        timer_.start();
    }
    bool closed = false;

private:
    QTimer timer_;
};

int callsOf(const QString& method) {
    return static_cast<int>(scripted::callsTo(method.toStdString()).size());
}

// With recording on, the steps the session file holds.
std::optional<std::size_t> recordedSteps(const Bench& bench) {
    if (!Bench::recording())
        return std::nullopt;
    return runner::loadScenario(bench.sessionFile().toStdString()).steps.size();
}

} // namespace

class OperatorInputTest : public QObject {
    Q_OBJECT
private slots:
    void enterInAOneLineFieldRunsTheFramesCommand_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("method");
        QTest::newRow("sale price") << saleButton << QStringLiteral("Edit3") << QStringLiteral("Sale");
        QTest::newRow("return name") << returnButton << QStringLiteral("Edit1") << QStringLiteral("CashBack");
        QTest::newRow("text") << textButton << QStringLiteral("Edit1") << QStringLiteral("PrintText");
        QTest::newRow("deposit") << depositButton << QStringLiteral("SumEdit") << QStringLiteral("Deposit");
        QTest::newRow("shift report password")
            << shiftReportButton << QStringLiteral("Edit1") << QStringLiteral("Reports");
        QTest::newRow("open receipt, execute button")
            << openReceiptButton << QStringLiteral("Button1") << QStringLiteral("OpenCheck");
    }
    void enterInAOneLineFieldRunsTheFramesCommand() {
        QFETCH(int, command);
        QFETCH(QString, field);
        QFETCH(QString, method);
        Bench bench;
        activate(&bench.form());
        auto* frame = bench.showCommand(command);
        auto* focused = child(frame, field.toLatin1().constData());
        QVERIFY(focused);
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Return);
        QVERIFY2(memberSequence().contains(method), qPrintable(memberSequence().join(QLatin1Char(' '))));
        QCOMPARE(bench.log().last(), QStringLiteral("Ок..."));
        // Enter on the keypad does the same.
        scripted::control().reset();
        QTest::keyClick(focused, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(callsOf(method), 1);
        if (const auto steps = recordedSteps(bench))
            QCOMPARE(*steps, std::size_t{2});
    }

    // Enter there picks an item, ticks or confirms: the command, which may
    // close the shift or register a sale with half its fields unset, does not
    // run.
    void enterElsewhereRunsNothing_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("method");
        QTest::newRow("sale section list")
            << saleButton << QStringLiteral("ComboBox1") << QStringLiteral("Sale");
        QTest::newRow("sale payment list")
            << saleButton << QStringLiteral("ComboBox3") << QStringLiteral("Sale");
        QTest::newRow("sale marking box")
            << saleButton << QStringLiteral("CheckBox2") << QStringLiteral("Sale");
        QTest::newRow("wide font box")
            << textButton << QStringLiteral("CheckBox1") << QStringLiteral("PrintText");
        QTest::newRow("closing payment list")
            << closeButton << QStringLiteral("ComboBox1") << QStringLiteral("CloseCheckExt");
        QTest::newRow("shift report kind list")
            << shiftReportButton << QStringLiteral("ComboBox1") << QStringLiteral("Reports");
        QTest::newRow("a column button")
            << saleButton << QStringLiteral("column 2") << QStringLiteral("Sale");
    }
    void enterElsewhereRunsNothing() {
        QFETCH(int, command);
        QFETCH(QString, control);
        QFETCH(QString, method);
        Bench bench;
        activate(&bench.form());
        auto* frame = bench.showCommand(command);
        auto* focused = target(bench, frame, control);
        QVERIFY(focused);
        focused->setFocus();
        QCOMPARE(QApplication::focusWidget(), focused);
        QTest::keyClick(focused, Qt::Key_Return);
        QTest::keyClick(focused, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(callsOf(method), 0);
        QVERIFY(bench.component().calls().empty());
        QCOMPARE(bench.form().currentFrame(), frame);
    }

    // The shift report's list: Down picks "С гашением", Return on the closed
    // list must not print the report with clearing; nor must Return in the
    // opened list.
    void enterOnTheReportKindListDoesNotCloseTheShift() {
        Bench bench;
        activate(&bench.form());
        auto* list = child<QComboBox>(bench.showCommand(shiftReportButton), "ComboBox1");
        QVERIFY(list);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentText(), QStringLiteral("С гашением"));
        QTest::keyClick(list, Qt::Key_Return);
        QTest::keyClick(list, Qt::Key_Return);

        list->setCurrentIndex(0);
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        QTest::keyClick(list->view(), Qt::Key_Down);
        QTest::keyClick(list->view(), Qt::Key_Return);
        QTRY_VERIFY(!list->view()->isVisible());
        QCOMPARE(list->currentText(), QStringLiteral("С гашением"));
        QTest::keyClick(list, Qt::Key_Return);

        QCOMPARE(callsOf(QStringLiteral("Reports")), 0);
        QVERIFY(bench.component().calls().empty());
    }

    // A held Enter acts once: the keyboard's repeats run no further command,
    // on the execute button and in a field alike.
    void aHeldEnterRunsTheCommandOnce_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("method");
        QTest::newRow("open shift, execute button")
            << openShiftButton << QStringLiteral("Button1") << QStringLiteral("OpenSmen");
        QTest::newRow("open receipt, execute button")
            << openReceiptButton << QStringLiteral("Button1") << QStringLiteral("OpenCheck");
        QTest::newRow("deposit sum") << depositButton << QStringLiteral("SumEdit")
                                     << QStringLiteral("Deposit");
        QTest::newRow("sale price") << saleButton << QStringLiteral("Edit3") << QStringLiteral("Sale");
    }
    void aHeldEnterRunsTheCommandOnce() {
        QFETCH(int, command);
        QFETCH(QString, control);
        QFETCH(QString, method);
        Bench bench;
        activate(&bench.form());
        auto* focused = child(bench.showCommand(command), control.toLatin1().constData());
        QVERIFY(focused);
        focused->setFocus();
        holdKey(bench.form().windowHandle(), Qt::Key_Return, 50);
        QCOMPARE(callsOf(method), 1);
        holdKey(bench.form().windowHandle(), Qt::Key_Enter, 50);
        QCOMPARE(callsOf(method), 2);
        holdKey(bench.form().windowHandle(), Qt::Key_Return, 50, Repeats::Unmarked);
        QCOMPARE(callsOf(method), 3);
    }

    // After a refused field's box, however it was closed, Enter runs the
    // frame's command again, as after a click into the field.
    void enterAfterARefusalsBoxRunsTheCommand_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("good");
        QTest::addColumn<QString>("method");
        QTest::newRow("sale price") << saleButton << QStringLiteral("Edit3") << QStringLiteral("1.00")
                                    << QStringLiteral("Sale");
        QTest::newRow("sale quantity")
            << saleButton << QStringLiteral("Edit2") << QStringLiteral("1.000") << QStringLiteral("Sale");
        QTest::newRow("return price") << returnButton << QStringLiteral("Edit3") << QStringLiteral("1.00")
                                      << QStringLiteral("CashBack");
        QTest::newRow("discount rate") << discountButton << QStringLiteral("Edit2") << QStringLiteral("5.00")
                                       << QStringLiteral("Discount");
        QTest::newRow("closing sum") << closeButton << QStringLiteral("Edit3") << QStringLiteral("100.00")
                                     << QStringLiteral("CloseCheckExt");
        QTest::newRow("deposit") << depositButton << QStringLiteral("SumEdit") << QStringLiteral("5")
                                 << QStringLiteral("Deposit");
        QTest::newRow("payout") << payoutButton << QStringLiteral("SumEdit") << QStringLiteral("5")
                                << QStringLiteral("Payment");
        QTest::newRow("customer INN") << innButton << QStringLiteral("Edit2")
                                      << QStringLiteral("123456789012") << QStringLiteral("InputInnClient");
        QTest::newRow("EAN") << eanButton << QStringLiteral("Edit1") << QStringLiteral("4601234567893")
                             << QStringLiteral("PrintEan");
        QTest::newRow("shift report password") << shiftReportButton << QStringLiteral("Edit1")
                                               << QStringLiteral("1") << QStringLiteral("Reports");
    }
    void enterAfterARefusalsBoxRunsTheCommand() {
        QFETCH(int, command);
        QFETCH(QString, field);
        QFETCH(QString, good);
        QFETCH(QString, method);
        Bench bench;
        // The box is the real one, closed with the operator's Enter.
        shell::MessageBoxes::setAnswer({});
        activate(&bench.form());
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(command));
        auto* edit = child<QLineEdit>(frame, field.toLatin1().constData());
        QVERIFY(edit);
        edit->setText(QStringLiteral("x"));
        BoxCloser closer;
        click(frame->executeButton());
        QVERIFY(closer.closed);
        QCOMPARE(callsOf(method), 0);
        // The window the keys go to is the bench's, as the operator sees it.
        QTRY_COMPARE(QApplication::activeWindow(), &bench.form());

        edit->setFocus();
        edit->selectAll();
        for (const QChar character : good)
            QTest::sendKeyEvent(QTest::Click, bench.form().windowHandle(), Qt::Key(character.unicode()),
                                QString(character), Qt::NoModifier);
        QCOMPARE(edit->text(), good);
        QTest::keyClick(bench.form().windowHandle(), Qt::Key_Return);
        QCOMPARE(callsOf(method), 1);
    }

    void aDoubleClickCountsAsOneClick_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("method");
        QTest::newRow("sale") << saleButton << QStringLiteral("Sale");
        QTest::newRow("return") << returnButton << QStringLiteral("CashBack");
        QTest::newRow("open receipt") << openReceiptButton << QStringLiteral("OpenCheck");
    }
    void aDoubleClickCountsAsOneClick() {
        QFETCH(int, command);
        QFETCH(QString, method);
        Bench bench;
        activate(&bench.form());
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(command));

        doubleClick(frame->executeButton());
        QCOMPARE(callsOf(method), 1);
        if (const auto steps = recordedSteps(bench))
            QCOMPARE(*steps, std::size_t{1});

        twoSeparateClicks(frame->executeButton());
        QCOMPARE(callsOf(method), 3);
        if (const auto steps = recordedSteps(bench))
            QCOMPARE(*steps, std::size_t{3});
    }

    void aDoubleClickOnACommandButtonChoosesOnce() {
        Bench bench;
        activate(&bench.form());
        QSignalSpy chosen(&bench.panel(), &TDrvFrame::commandChosen);
        doubleClick(bench.panel().button(textButton));
        QCOMPARE(chosen.count(), 1);
        twoSeparateClicks(bench.panel().button(saleButton));
        QCOMPARE(chosen.count(), 3);
    }

    // A failure outside a command shows the component's description with the
    // technical account behind the details button and on standard error.
    void aFailingWideFontSwitchIsReportedInFull() {
        Bench bench;
        bench.component().failInvoke("AttrFont", automation::status::exception, u"Порт занят");
        StandardErrorCapture standardError;
        click(child<QCheckBox>(bench.showCommand(textButton), "CheckBox1"));
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        const auto& box = bench.boxes().boxes()[0];
        QCOMPARE(box.kind, shell::MessageBoxes::Kind::Error);
        QCOMPARE(box.text, QStringLiteral("Порт занят"));
        QVERIFY2(box.details.contains(QStringLiteral("AttrFont")), qPrintable(box.details));
        QVERIFY2(standardError.text().contains(QStringLiteral("AttrFont")), qPrintable(standardError.text()));
    }
};

QTEST_MAIN(OperatorInputTest)
#include "operator_input_test.moc"
