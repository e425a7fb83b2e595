// What an operator expects of a desktop program besides the commands: where
// the window opens, Russian boxes, the keyboard, feedback while a command
// runs, and controls that show their whole text.
#include "widget_support.h"

#include "automation/error.h"
#include "automation/registry.h"
#include "frames/catalogue_frame.h"
#include "frames/frame_hooks.h"
#include "shell/drv_frame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using automation::Variant;
using namespace testing_support;

namespace {

// The exact sentence expected when the component fails without a description of its own. The test
// that compares against it also checks it for Latin letters, so a new wording has to stay wholly
// Russian.
const QString noDescriptionText = QStringLiteral("Внешняя компонента не смогла выполнить запрос.");

// One ASCII letter anywhere is enough. Digits and punctuation do not count, and neither do
// Cyrillic letters that look Latin, such as those in "СОМ".
bool hasLatinLetters(const QString& text) {
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

// Keyboard tests need this first: QApplication::focusWidget() is null while no window of the
// program is active. A failed QVERIFY returns from this helper only, so the failure is recorded
// but the calling slot runs on.
void activate(QWidget* window) {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Hears every paint of a widget, as it happens.
class PaintWatch : public QObject {
public:
    // The target is not owned and must outlive the watch, because the destructor reaches into it
    // again to take the filter off. Declare the watch after the bench that holds the widget, so
    // that it is destroyed first.
    PaintWatch(QWidget* target, std::function<void()> onPaint)
        : target_(target), onPaint_(std::move(onPaint)) {
        target_->installEventFilter(this);
    }
    ~PaintWatch() override { target_->removeEventFilter(this); }
    // The filter runs before the widget handles the event, so the callback sees the program's
    // state at the moment of painting. Returning false passes the event on; returning true would
    // swallow the paint.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            onPaint_();
        return false;
    }

private:
    QWidget* target_;
    std::function<void()> onPaint_;
};

// Where each failing access is made from.
enum class Place { SettingsMenu, VersionMenu, WideFontTick };

// Makes the access that has been set up to fail, so failInvoke or failLookup must come first. The
// tick box sits on the frame of command 2, and the data rows therefore pair WideFontTick with an
// unlocked bench, while the two menu entries are tried on a settings-only one.
void reach(Bench& bench, Place place) {
    switch (place) {
    case Place::SettingsMenu:
        bench.form().settingsAction->trigger();
        break;
    case Place::VersionMenu:
        bench.form().versionAction->trigger();
        break;
    case Place::WideFontTick:
        click(child<QCheckBox>(bench.showCommand(2), "CheckBox1"));
        break;
    }
}

// Gives what a screen reader is told as the widget's value. A widget without an accessible
// interface yields an empty string, so a comparison with an item's text fails instead of crashing.
// Qt keeps the interface in its own cache, and it must not be deleted here.
QString accessibleValue(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Value) : QString();
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows for it from the slot of the same
// name ending in _data, so a helper placed among these slots would be run as a test too. The class
// has no fields: each test builds its own bench or form, and the order of the tests does not
// matter.
class DesktopConveniencesTest : public QObject {
    Q_OBJECT
private slots:
    // The available geometry leaves out task bars, and the frame geometry counts the title bar and
    // borders. Centres are whole pixels, so halving may round by one in each direction: an offset
    // of 1 across and 1 down adds up to 2 and passes, 2 and 1 does not.
    void theWindowOpensCentredOnTheScreen() {
        Bench bench(Bench::Start::SettingsOnly);
        const QPoint screenCentre = bench.form().screen()->availableGeometry().center();
        const QPoint windowCentre = bench.form().frameGeometry().center();
        QVERIFY2((screenCentre - windowCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("window centre %1,%2, screen centre %3,%4")
                                .arg(windowCentre.x())
                                .arg(windowCentre.y())
                                .arg(screenCentre.x())
                                .arg(screenCentre.y())));
    }

    // Shape and shadow are separate properties of a QFrame, and the bevel looks lowered only when
    // both are right: a Panel shape with a raised or plain shadow would fail the second
    // comparison.
    void theClientPanelHasALoweredBevel() {
        Bench bench;
        for (const QFrame* panel :
             {bench.form().clientPanel, bench.panel().buttonColumn, bench.panel().frameHostPanel,
              bench.panel().logoPanel, bench.panel().logPanel}) {
            QCOMPARE(panel->frameShape(), QFrame::Panel);
            QCOMPARE(panel->frameShadow(), QFrame::Sunken);
        }
    }

    // The version entry has two rows because it depends on two members. Each row makes just one of
    // them fail, and either failure alone has to produce the box.
    void aFailingAccessShowsTheComponentsDescription_data() {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("settings page") << Place::SettingsMenu << QStringLiteral("ShowPropPage") << false;
        QTest::newRow("driver path") << Place::VersionMenu << QStringLiteral("NameFileServer") << false;
        QTest::newRow("driver version") << Place::VersionMenu << QStringLiteral("VersionFileServer") << false;
        QTest::newRow("wide font") << Place::WideFontTick << QStringLiteral("AttrFont") << true;
    }
    void aFailingAccessShowsTheComponentsDescription() {
        QFETCH(Place, place);
        QFETCH(QString, member);
        QFETCH(bool, unlocked);
        Bench bench(unlocked ? Bench::Start::Unlocked : Bench::Start::SettingsOnly);
        bench.component().failInvoke(member.toStdString(), automation::status::exception, u"Порт занят");
        reach(bench, place);
        // Exactly one box: a failure must not be reported twice or be followed by a second
        // message. The comparison also guards the next line, since it leaves the test before
        // element 0 of an empty list could be read.
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        const auto& box = bench.boxes().boxes()[0];
        QCOMPARE(box.kind, shell::MessageBoxes::Kind::Error);
        QCOMPARE(box.text, QStringLiteral("Порт занят"));
        // The technical account is behind the details button.
        QVERIFY2(box.details.contains(member) && box.details.contains(QStringLiteral("0x80020009")),
                 qPrintable(box.details));
    }

    // Two kinds of failure are covered: the name cannot be looked up at all (unknownName), or the
    // call is made and fails with no text. The operator must see the same sentence for both.
    void aFailureWithoutDescriptionShowsARussianSentence_data() {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("unknownName");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("settings page fails")
            << Place::SettingsMenu << QStringLiteral("ShowPropPage") << false << false;
        QTest::newRow("settings page missing")
            << Place::SettingsMenu << QStringLiteral("ShowPropPage") << true << false;
        QTest::newRow("version missing")
            << Place::VersionMenu << QStringLiteral("VersionFileServer") << true << false;
        QTest::newRow("wide font fails")
            << Place::WideFontTick << QStringLiteral("AttrFont") << false << true;
        QTest::newRow("wide font missing")
            << Place::WideFontTick << QStringLiteral("AttrFont") << true << true;
    }
    void aFailureWithoutDescriptionShowsARussianSentence() {
        QFETCH(Place, place);
        QFETCH(QString, member);
        QFETCH(bool, unknownName);
        QFETCH(bool, unlocked);
        Bench bench(unlocked ? Bench::Start::Unlocked : Bench::Start::SettingsOnly);
        // Only one of the two is set up. This failInvoke passes no description, unlike the one in
        // the test above, and that is what makes the program fall back on its own sentence.
        if (unknownName)
            bench.component().failLookup(member.toStdString());
        else
            bench.component().failInvoke(member.toStdString(), automation::status::fail);
        reach(bench, place);
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        const auto& box = bench.boxes().boxes()[0];
        QCOMPARE(box.text, noDescriptionText);
        // The text has just been found equal to noDescriptionText, so this really checks the
        // constant. The member's name is in Latin letters and therefore belongs in the details,
        // not in the text.
        QVERIFY(!hasLatinLetters(box.text));
        QVERIFY2(box.details.contains(member), qPrintable(box.details));
    }

    // The start-up failure's box says its four lines only; the cause goes
    // to standard error, for whoever started the bench from a terminal.
    void theStartUpFailureTellsItsCauseOnStandardError() {
        // The recorder and the capture must exist before the form, because the failure happens
        // while the form is being built or shown. Locals are destroyed in reverse order, so the
        // form also goes before the factory it was given by reference.
        BoxRecorder boxes;
        MissingComponentFactory factory;
        StandardErrorCapture standardError;
        TForm1 form(factory);
        form.show();
        QCOMPARE(boxes.boxes().size(), std::size_t{1});
        const auto& box = boxes.boxes()[0];
        QVERIFY(
            box.text.startsWith(QStringLiteral("         Не удалось создать объект внешней компоненты!")));
        QVERIFY2(box.details.isEmpty(), qPrintable(box.details));
        const QString cause = standardError.text();
        QVERIFY2(cause.contains(QStringLiteral("no module serves AddIn.tarvik_v2019y")), qPrintable(cause));
#ifdef Q_OS_WIN
        QVERIFY2(cause.contains(QStringLiteral("HKEY_CLASSES_ROOT\\AddIn.tarvik_v2019y\\CLSID")),
                 qPrintable(cause));
        QVERIFY(cause.contains(QStringLiteral("regsvr32")));
#else
        // Away from Windows there is no system registry to name, so the message has to list every
        // place on the search path, and each one is looked for in the captured text.
        for (const auto& registry : automation::registrySearchPath())
            QVERIFY2(cause.contains(QString::fromStdString(registry.string())), qPrintable(cause));
#endif
        QVERIFY(cause.contains(QStringLiteral("--register")));
        // QTRY_VERIFY keeps the event loop running while it waits, which gives a close that was
        // queued during start-up the chance to happen.
        QTRY_VERIFY(!form.isVisible());
    }

    // The box itself, as the operator sees it: its four lines whole (none
    // wrapped), one OK button and no details button.
    void theStartUpFailureBoxShowsItsFourLinesWhole() {
        // No BoxRecorder here, on purpose: the real QMessageBox has to open so that its label and
        // buttons can be measured.
        MissingComponentFactory factory;
        StandardErrorCapture standardError;
        QStringList labelLines;
        // The starting values are chosen so that a label that was never found cannot pass:
        // labelLines stays empty and fails the count of four, and wrapped stays true.
        bool wrapped = true;
        int labelRoom = 0;
        int widestLine = 0;
        QStringList buttons;
        QTimer watcher;
        watcher.setInterval(10);
        // A modal box runs its own event loop, so the code after form.show() cannot look at it
        // while it is open. The timer still fires inside that loop, copies what is needed into the
        // locals and closes the box.
        connect(&watcher, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A tick that comes before the box is on the screen does nothing, and the next one
            // looks again 10 ms later. Measuring earlier could read a label that has not been laid
            // out yet.
            if (!box || !box->isVisible())
                return;
            // Stopped before anything else, so that no later tick can add the buttons to the list
            // a second time.
            watcher.stop();
            // Qt itself gives this object name to the text label inside a QMessageBox.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (label) {
                wrapped = label->wordWrap();
                labelRoom = label->contentsRect().width();
                labelLines = label->text().split(QLatin1Char('\n'));
                // Each line is measured by itself, because horizontalAdvance does not break at
                // newlines and would add the four widths together.
                for (const QString& line : labelLines)
                    widestLine = qMax(widestLine, label->fontMetrics().horizontalAdvance(line));
            }
            for (auto* button : box->findChildren<QAbstractButton*>())
                buttons << button->text();
            // Without this click the modal loop would not end and the test would hang.
            box->button(QMessageBox::Ok)->click();
        });
        // Must be running before the form is created, since the box may open at any point from
        // then on.
        watcher.start();
        TForm1 form(factory);
        form.show();
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(labelLines.size(), 4);
        QVERIFY(!wrapped);
        QVERIFY2(widestLine <= labelRoom,
                 qPrintable(QStringLiteral("%1 > %2").arg(widestLine).arg(labelRoom)));
        QCOMPARE(buttons.size(), 1);
    }

    void tabNeverEntersTheOperationLog_data() {
        QTest::addColumn<int>("command");
        // The test casts the frame to CatalogueFrame without a check, so a number may be added
        // here only if its command shows such a frame.
        for (int command : {1, 2, 3, 4, 5, 8, 10, 12, 13, 14, 15, 16})
            QTest::newRow(qPrintable(QStringLiteral("button %1").arg(command))) << command;
    }
    void tabNeverEntersTheOperationLog() {
        QFETCH(int, command);
        Bench bench;
        activate(&bench.form());
        auto* frame = bench.showCommand(command);
        static_cast<frames::CatalogueFrame*>(frame)->executeButton()->setFocus();
        // Each press goes to whichever widget the previous press moved the focus to, so the loop
        // follows the real tab order from the execute button instead of testing one fixed widget.
        for (int press = 0; press < 40; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != bench.logMemo());
        }
        // Clicked into, the log lets Tab move on instead of typing it.
        bench.logMemo()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(bench.logMemo(), Qt::Key_Tab);
        QVERIFY(!bench.logMemo()->toPlainText().contains(QLatin1Char('\t')));
        QVERIFY(QApplication::focusWidget() != bench.logMemo());
    }

    void theStateReportIsShownFromItsFirstLine() {
        Bench bench;
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(8));
        click(frame->executeButton());
        // The report has to be long enough to scroll. If the whole text fitted, the position would
        // be 0 in any case and the next check would prove nothing.
        QVERIFY(frame->control<QPlainTextEdit>("Memo1")->verticalScrollBar()->maximum() >
                0); // longer than the memo
        QCOMPARE(frame->control<QPlainTextEdit>("Memo1")->verticalScrollBar()->value(), 0);
        QCOMPARE(frame->control<QPlainTextEdit>("Memo1")->horizontalScrollBar()->value(), 0);
    }

    // Takes a snapshot at every repaint of the log and then looks for one that shows the working
    // line. Checking after the click would be too late, as the call is over by then and the log
    // already ends with "Ок...".
    void theWorkingLineIsPaintedAndThePointerBusyBeforeTheCall() {
        Bench bench;
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(16));
        struct Paint {
            QString text;
            bool methodCalled;
            bool busyPointer;
        };
        std::vector<Paint> paints;
        // The viewport is watched, not the memo, because a scroll area paints its contents on its
        // viewport and that is where the paint events arrive.
        PaintWatch watch(bench.logMemo()->viewport(), [&] {
            const auto* cursor = QApplication::overrideCursor();
            paints.push_back({bench.logMemo()->toPlainText(),
                              memberSequence().contains(QStringLiteral("OpenCheck")),
                              cursor && cursor->shape() == Qt::WaitCursor});
        });
        frame->executeButton()->click();
        // The whole log is compared, so this finds the first paint at which the working line stood
        // there alone. Reaching the end of the list means the operator never saw the line, even if
        // the text had been set.
        const auto working = std::find_if(paints.begin(), paints.end(), [](const Paint& paint) {
            return paint.text == QStringLiteral("Выполняем... Ждите...");
        });
        QVERIFY(working != paints.end());
        QVERIFY(!working->methodCalled);
        QVERIFY(working->busyPointer);
        QCOMPARE(bench.log().last(), QStringLiteral("Ок..."));
        // The override cursor belongs to the whole application, so one left behind would keep the
        // pointer busy over every window.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void noBusyPointerOverABox() {
        Bench bench;
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(16));
        bench.component().failInvoke("OpenCheck", automation::status::exception, u"обрыв");
        // Starts as true, so the test also fails when no box is shown and the handler never runs.
        bool busyAtTheBox = true;
        shell::MessageBoxes::setAnswer([&](shell::MessageBoxes::Kind, const QString&, const QString&) {
            busyAtTheBox = QApplication::overrideCursor() != nullptr;
        });
        frame->executeButton()->click();
        // The handler is set through a static function and holds a reference to the local
        // busyAtTheBox. It is taken off before the checks, which may leave the test early, so that
        // no later box can call it.
        shell::MessageBoxes::setAnswer({});
        QVERIFY(!busyAtTheBox);
        QTRY_VERIFY(!bench.form().isVisible());
    }

    // Walks the menu by keys alone: F10 enters it, Return triggers the entry, Escape leaves it.
    // The scripted results let the settings be accepted and give the version box a known text.
    void theMenuIsReachedFromTheKeyboard() {
        Bench bench(Bench::Start::SettingsOnly, [](scripted::Control& component) {
            component.setResult("ShowPropPage", Variant(std::int32_t{0}));
            component.setResult("VersionFileServer", Variant(std::u16string(u"1.0")));
        });
        activate(&bench.form());
        QTest::keyClick(&bench.form(), Qt::Key_F10);
        QCOMPARE(bench.form().menuBar()->activeAction(), bench.form().settingsAction);
        QTest::keyClick(bench.form().menuBar(), Qt::Key_Return);
        QVERIFY(bench.form().componentAction->isEnabled()); // the settings were accepted
        QVERIFY(bench.panel().isVisible());

        // Accepting the settings has brought up the panel and may have moved the focus, so the key
        // is sent to whatever holds it now. F10 must open the menu from there too, not just from
        // the bare form.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
        QTest::keyClick(bench.form().menuBar(), Qt::Key_Right);
        QTest::keyClick(bench.form().menuBar(), Qt::Key_Right);
        QCOMPARE(bench.form().menuBar()->activeAction(), bench.form().versionAction);
        QTest::keyClick(bench.form().menuBar(), Qt::Key_Return);
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QVERIFY(bench.boxes().texts()[0].contains(QStringLiteral("Текущая версия драйвера: 1.0")));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
        QTest::keyClick(bench.form().menuBar(), Qt::Key_Escape);
        QVERIFY(bench.form().menuBar()->activeAction() == nullptr);
        // Still the one box from the version entry: Escape closed the menu without triggering
        // anything.
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
    }

    void theStatusBarShowsALongPortNameWhole() {
        Bench bench(Bench::Start::SettingsOnly, [](scripted::Control& component) {
            component.setResult("NamePort", Variant(std::u16string(u"/dev/ttyUSB0")));
            // 4294967295 is the largest unsigned 32-bit number. It does not fit a signed 32-bit
            // value, which is why the variant carries 64 bits.
            component.setResult("NumKKM", Variant(std::int64_t{4294967295LL}));
        });
        for (const char* name : {"StatusPanel0", "StatusPanel1", "StatusPanel2", "StatusPanel3"}) {
            auto* panel = child<QLabel>(&bench.form(), name);
            QVERIFY(panel);
            // The contents rectangle leaves out the label's frame, so only the room really left
            // for text counts. The check is repeated for a while because the layout may settle
            // only after events have been handled.
            QTRY_VERIFY2(panel->contentsRect().width() >=
                             panel->fontMetrics().horizontalAdvance(panel->text()),
                         qPrintable(panel->text()));
        }
        // The widths alone would also be satisfied by a shortened text, so the full name is
        // compared as well.
        QCOMPARE(bench.form().statusPanelText(0), QStringLiteral("СОМ порт: /dev/ttyUSB0"));
    }

    void statusPanelsShowTheLargestNumbersWhole_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("shown");
        // 3000000000 is above 2147483647, the signed 32-bit maximum, so a value squeezed through a
        // signed int would show as negative. The row of eights further down tries a text that can
        // be wider than the largest number where digits differ in width.
        QTest::newRow("speed") << QStringLiteral("SpeedPort") << qint64{3000000000LL}
                               << QStringLiteral("StatusPanel1") << QStringLiteral("Скорость: 3000000000");
        QTest::newRow("largest speed")
            << QStringLiteral("SpeedPort") << qint64{4294967295LL} << QStringLiteral("StatusPanel1")
            << QStringLiteral("Скорость: 4294967295");
        QTest::newRow("largest time-out")
            << QStringLiteral("TimeOut") << qint64{4294967295LL} << QStringLiteral("StatusPanel2")
            << QStringLiteral("Тайм-аут: 4294967295");
        QTest::newRow("time-out of eights")
            << QStringLiteral("TimeOut") << qint64{3888888888LL} << QStringLiteral("StatusPanel2")
            << QStringLiteral("Тайм-аут: 3888888888");
    }
    void statusPanelsShowTheLargestNumbersWhole() {
        QFETCH(QString, member);
        QFETCH(qint64, value);
        QFETCH(QString, panel);
        QFETCH(QString, shown);
        Bench bench(Bench::Start::SettingsOnly, [&](scripted::Control& component) {
            component.setResult(member.toStdString(), Variant(std::int64_t{value}));
        });
        auto* label = child<QLabel>(&bench.form(), panel.toLatin1().constData());
        QVERIFY(label);
        QCOMPARE(label->text(), shown);
        // The panels keep their fixed widths, so a long number has to fit the space there is and
        // may not stretch its panel.
        const int designedWidth = panel == QStringLiteral("StatusPanel1") ? 115 : 125;
        QCOMPARE(label->width(), designedWidth);
        // A framed label without an indent of its own keeps half an x clear.
        const int indent = label->indent() >= 0 ? label->indent()
                           : label->frameWidth() > 0
                               ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                               : 0;
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                     label->contentsRect().width() - indent,
                 qPrintable(label->text()));
        // Pictures are saved only when the variable names a folder; unset, it reads as an empty
        // string and the step is skipped.
        const QString folder = qEnvironmentVariable("DRVTEST_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            bench.form().statusBarWidget->grab().save(folder +
                                                      QStringLiteral("/StatusBar-%1.png").arg(member));
    }

    // The closed list shows its chosen item in the list's edit field, one
    // pixel in from each side: every item, once chosen, fits there, its
    // letters narrowed no further than they stay apart on the screen; an item
    // that cannot shows its start, and its whole text in the tooltip and to
    // screen readers.
    void closedPickListsShowEachItemLegibly_data() {
        QTest::addColumn<int>("command");
        // Every frame with pick lists.
        for (int command : {1, 12, 13, 14, 2, 3, 5, 7})
            QTest::newRow(qPrintable(QStringLiteral("button %1").arg(command))) << command;
    }
    void closedPickListsShowEachItemLegibly() {
        QFETCH(int, command);
        Bench bench;
        auto* frame = bench.showCommand(command);
        const auto lists = frame->findChildren<QComboBox*>();
        QVERIFY(!lists.isEmpty());
        const QString folder = qEnvironmentVariable("DRVTEST_SCREENSHOT_DIR");
        for (auto* list : lists) {
            QStyleOptionComboBox option;
            // initFrom copies the list's rectangle, font and state into the option. The style then
            // works out the edit field from it, so the room is measured for the style in use and
            // not assumed.
            option.initFrom(list);
            const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, list);
            for (int row = 0; row < list->count(); ++row) {
                // Choosing the row is what makes the list adapt its font and tooltip, so both have
                // to be read again for every item.
                list->setCurrentIndex(row);
                const QString item = list->currentText();
                const QString where =
                    frame->objectName() + QLatin1Char(' ') + list->objectName() + QLatin1Char(' ') + item;
                // Narrowed no further than the letters stay apart.
                QVERIFY2(list->font().stretch() >= 80, qPrintable(where));
                QString shown = item;
                // A tooltip marks an item that does not fit, and the two must agree. With a field
                // 123 pixels wide there is room for 121: an item of 121 must have no tooltip, one
                // of 122 must have it. The shortened text must keep at least one character before
                // the ellipsis.
                if (!list->toolTip().isEmpty()) {
                    QCOMPARE(list->toolTip(), item);
                    shown = list->fontMetrics().elidedText(item, Qt::ElideRight, field.width() - 2);
                    QVERIFY2(shown.size() > 1 && shown.endsWith(QChar(0x2026)), qPrintable(where));
                    QVERIFY2(list->fontMetrics().horizontalAdvance(item) > field.width() - 2,
                             qPrintable(where));
                }
                QVERIFY2(list->fontMetrics().horizontalAdvance(shown) <= field.width() - 2,
                         qPrintable(where));
                QCOMPARE(accessibleValue(list), item);
                if (!folder.isEmpty())
                    bench.form().grab().save(folder + QStringLiteral("/closed-%1-%2-%3.png")
                                                          .arg(frame->objectName(), list->objectName())
                                                          .arg(row));
            }
        }
    }

    // The text frame's longest line kind would need its letters narrowed to
    // three fifths to fit its 145-pixel list, where they run together: the
    // closed list shows its start instead, the whole text in the tooltip.
    void aLineKindTooLongToShowLegiblyShowsItsStart() {
        Bench bench;
        auto* list = child<QComboBox>(bench.showCommand(2), "ComboBox1");
        QVERIFY(list);
        const QString longest = QStringLiteral("5 - широкий шрифт по центру (до 9 символов)");
        // findText gives -1 for a text that is not in the list, which would clear the choice; the
        // next comparison catches that.
        list->setCurrentIndex(list->findText(longest));
        QCOMPARE(list->currentText(), longest);
        QCOMPARE(list->toolTip(), longest);
        // Exactly 80, the lower limit the test above allows: the letters are narrowed as far as
        // permitted before the text is cut.
        QCOMPARE(list->font().stretch(), 80);
        QCOMPARE(accessibleValue(list), longest);
        // A shorter one fits again, whole and without a tooltip.
        list->setCurrentIndex(0);
        QVERIFY(list->toolTip().isEmpty());
    }

    void pickListsOpenAsWideAsTheirLongestItem_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("list");
        QTest::newRow("sale payment method") << 1 << QStringLiteral("ComboBox3");
        QTest::newRow("sale section") << 1 << QStringLiteral("ComboBox1");
        QTest::newRow("text line kind") << 2 << QStringLiteral("ComboBox1");
        QTest::newRow("text line number") << 2 << QStringLiteral("ComboBox2");
        QTest::newRow("close payment") << 5 << QStringLiteral("ComboBox1");
        QTest::newRow("discount kind") << 3 << QStringLiteral("ComboBox1");
    }
    void pickListsOpenAsWideAsTheirLongestItem() {
        QFETCH(int, command);
        QFETCH(QString, list);
        Bench bench;
        auto* frame = bench.showCommand(command);
        auto* pickList = child<QComboBox>(frame, list.toLatin1().constData());
        QVERIFY(pickList);
        // The list has to be open, because its rows get their final width only when the popup is
        // laid out.
        pickList->showPopup();
        auto* view = pickList->view();
        QTRY_VERIFY(view->isVisible());
        for (int row = 0; row < pickList->count(); ++row) {
            const QString text = pickList->itemText(row);
            const QRect itemRect = view->visualRect(pickList->model()->index(row, 0));
            QVERIFY2(itemRect.width() >= view->fontMetrics().horizontalAdvance(text), qPrintable(text));
            // Only the horizontal extent is tested, with a strip one pixel high at the top of the
            // viewport. Using the row's own height and position would wrongly fail rows that are
            // merely scrolled out of sight below.
            QVERIFY2(view->viewport()->rect().contains(QRect(itemRect.left(), 0, itemRect.width(), 1)),
                     qPrintable(text));
        }
        pickList->hidePopup();
    }

    void labelsHaveTheirDesignedSizes_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QRect>("geometry");
        // The two frames share the same three labels and sizes, so one loop writes the rows for
        // both, and the prefix keeps the row names apart.
        for (int command : {16, 4}) {
            const QString frame = command == 16 ? QStringLiteral("open ") : QStringLiteral("cancel ");
            QTest::newRow(qPrintable(frame + "Label1"))
                << command << QStringLiteral("Label1") << QRect(80, 60, 199, 13);
            QTest::newRow(qPrintable(frame + "Label8"))
                << command << QStringLiteral("Label8") << QRect(16, 132, 116, 13);
            QTest::newRow(qPrintable(frame + "Label9"))
                << command << QStringLiteral("Label9") << QRect(16, 144, 137, 13);
        }
        QTest::newRow("text Label6") << 2 << QStringLiteral("Label6") << QRect(16, 8, 64, 13);
        QTest::newRow("text Label7") << 2 << QStringLiteral("Label7") << QRect(16, 20, 195, 13);
        QTest::newRow("text Label1") << 2 << QStringLiteral("Label1") << QRect(16, 40, 33, 13);
        QTest::newRow("text Label2") << 2 << QStringLiteral("Label2") << QRect(16, 83, 145, 13);
        QTest::newRow("text Label3") << 2 << QStringLiteral("Label3") << QRect(223, 83, 85, 13);
        QTest::newRow("text Label8") << 2 << QStringLiteral("Label8") << QRect(16, 132, 116, 13);
        QTest::newRow("text Label9") << 2 << QStringLiteral("Label9") << QRect(16, 144, 137, 13);
    }
    void labelsHaveTheirDesignedSizes() {
        QFETCH(int, command);
        QFETCH(QString, label);
        QFETCH(QRect, geometry);
        Bench bench;
        auto* shown = child<QLabel>(bench.showCommand(command), label.toLatin1().constData());
        QVERIFY(shown);
        // The geometry is relative to the label's parent and includes the position, so a label
        // that has moved fails just like one that was resized.
        QCOMPARE(shown->geometry(), geometry);
    }

    // Every text shows whole in the fonts this machine has. With
    // DRVTEST_SCREENSHOT_DIR set, each frame and its opened pick lists are
    // also saved there as PNG, to be looked at.
    void nothingIsClipped_data() {
        QTest::addColumn<int>("command");
        for (int command : {8, 1, 12, 10, 11, 13, 14, 15, 2, 3, 5, 4, 6, 7, 16})
            QTest::newRow(qPrintable(QStringLiteral("button %1").arg(command))) << command;
    }
    void nothingIsClipped() {
        QFETCH(int, command);
        Bench bench;
        auto* frame = bench.showCommand(command);
        const QString frameName = frame->objectName();
        for (QWidget* area : {static_cast<QWidget*>(frame), static_cast<QWidget*>(&bench.panel())}) {
            for (const auto* label : area->findChildren<QLabel*>()) {
                // isVisibleTo skips what would stay hidden even with the area shown. Labels that
                // carry a picture have no text to measure.
                if (!label->isVisibleTo(area) || !label->pixmap().isNull() || label->objectName() == "Image1")
                    continue;
                const QString where =
                    frameName + QLatin1Char(' ') + label->objectName() + QLatin1Char(' ') + label->text();
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                             label->contentsRect().width(),
                         qPrintable(where));
                QVERIFY2(label->fontMetrics().height() <= label->contentsRect().height(), qPrintable(where));
            }
            for (const auto* button : area->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(area))
                    continue;
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                // The room differs by kind: for a check box the style leaves out the tick square,
                // for a push button the border. Any button that is not a check box is measured as
                // a push button.
                const bool checkBox = qobject_cast<const QCheckBox*>(button) != nullptr;
                const QRect textRoom =
                    checkBox
                        ? button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button)
                        : button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= textRoom.width(),
                         qPrintable(frameName + QLatin1Char(' ') + button->objectName() + QLatin1Char(' ') +
                                    button->text()));
            }
        }
        const QString folder = qEnvironmentVariable("DRVTEST_SCREENSHOT_DIR");
        // The checks on the texts are done; the rest only takes pictures.
        if (folder.isEmpty())
            return;
        bench.form().grab().save(folder + QStringLiteral("/%1.png").arg(frameName));
        for (auto* list : frame->findChildren<QComboBox*>()) {
            if (!list->isVisibleTo(frame))
                continue;
            list->showPopup();
            QTRY_VERIFY(list->view()->isVisible());
            auto* popup = list->view()->window();
            // The frame with the opened list laid over it, where it drops down.
            QPixmap shot = bench.form().grab();
            QPainter painter(&shot);
            // The popup is a window of its own, so grabbing the form does not include it. Its
            // corner is turned into form coordinates through the screen: a popup at 300,250 over a
            // form whose origin is at 100,50 is drawn at 200,200.
            painter.drawPixmap(bench.form().mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
            // The painter must let go of the pixmap before it is saved.
            painter.end();
            shot.save(folder + QStringLiteral("/%1-%2.png").arg(frameName, list->objectName()));
            list->hidePopup();
        }
    }

    void theHiddenTaxGroupListHasFifteenPixelRows() {
        Bench bench;
        for (int command : {1, 12}) {
            auto* list = child<QComboBox>(bench.showCommand(command), "ComboBox2");
            QVERIFY(list);
            // The row height is asked from the view directly, which works without opening the
            // list; a hidden list offers the operator nothing to open.
            for (int row = 0; row < list->count(); ++row)
                QCOMPARE(list->view()->sizeHintForRow(row), 15);
        }
    }
};

// Creates the QApplication that the widgets need and runs the slots. The class is defined in a
// .cpp file, so the moc output has to be included after it.
QTEST_MAIN(DesktopConveniencesTest)
#include "desktop_conveniences_test.moc"
