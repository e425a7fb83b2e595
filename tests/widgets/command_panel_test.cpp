/*
 * Checks the command panel as a whole: which frame each button shows, how the header and log
 * follow, how the command table matches the catalogue, and what the busy lock disables. The frames
 * are created once as hidden children of frameHostPanel, and picking a command makes one of them
 * visible. Tests go through Bench::showCommand, except the one for unknown codes, which sets the
 * operation code and dispatches it by hand. Button numbers run from 1 to 16 without 9, which
 * leaves fifteen commands.
 */
#include "widget_support.h"

#include "driver/catalogue.h"
#include "frames/catalogue_frame.h"
#include "shell/command_column.h"
#include "shell/drv_frame.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

using automation::Variant;
using namespace testing_support;

namespace {

// Searches direct children of the host only. Qt reports a widget as visible only when its
// ancestors are shown too, so the result also depends on the form being on screen.
QList<frames::CatalogueFrame*> visibleFrames(TForm1& form) {
    QList<frames::CatalogueFrame*> result;
    for (auto* frame : form.commandPanel()->frameHostPanel->findChildren<frames::CatalogueFrame*>(
             Qt::FindDirectChildrenOnly)) {
        if (frame->isVisible())
            result << frame;
    }
    return result;
}

} // namespace

class CommandPanelTest : public QObject {
    Q_OBJECT
private slots:
    void everyFrameIsCreatedHiddenInTheHost() {
        Bench bench;
        const auto frames =
            bench.panel().frameHostPanel->findChildren<frames::CatalogueFrame*>(Qt::FindDirectChildrenOnly);
        // All frames exist before any command is picked, so showing one later only has to reveal
        // it.
        QCOMPARE(frames.size(), 15);
        for (auto* frame : frames) {
            QVERIFY(!frame->isVisible());
            QCOMPARE(frame->geometry(), QRect(2, 2, 361, 161));
            QCOMPARE(frame->executeButton()->text(), QStringLiteral("Выполнить"));
        }
    }

    void aCommandButtonShowsItsFrame_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("frame");
        // Captions are the header texts expected after the press. They hold Cyrillic and are read
        // as UTF-8, while the frame names are plain ASCII, serve as row names too and must match
        // the object names.
        const struct {
            int button;
            const char* caption;
            const char* frame;
        } rows[] = {
            {8, "ЗАПРОС СОСТОЯНИЯ", "StateFrame"},
            {1, "ПРОДАЖА", "SaleFrame"},
            {12, "ВОЗВРАТ", "WozwratFrame"},
            {10, "ВНЕСЕНИЕ", "WnesenieFrame"},
            {11, "ВЫПЛАТА", "WyplataFrame"},
            {13, "Тел. или E-mail", "TelEmailFrame"},
            {14, "ИНН клиента", "InnFrame"},
            {15, "Печать EAN", "EanFrame"},
            {2, "ТЕКСТ", "TextFrame"},
            {3, "СКИДКА/НАДБАВКА", "DiscontFrame"},
            {5, "ЗАКРЫТЬ ЧЕК", "CloseFrame"},
            {4, "ОТМЕНА ЧЕКА", "CancelFrame"},
            {6, "ОТКРЫТЬ СМЕНУ", "OpenSmenFrame"},
            {7, "СМЕННЫЙ ОТЧЕТ", "SmenReportFrame"},
            {16, "ОТКРЫТЬ ЧЕК", "OpenCheckFrame"},
        };
        for (const auto& row : rows)
            QTest::newRow(row.frame) << row.button << QString::fromUtf8(row.caption)
                                     << QString::fromLatin1(row.frame);
    }
    void aCommandButtonShowsItsFrame() {
        QFETCH(int, button);
        QFETCH(QString, caption);
        QFETCH(QString, frame);
        Bench bench;
        // Start from another frame with a report still in the log.
        bench.showCommand(button == 16 ? 4 : 16);
        // Leftover text makes the final check meaningful: the log can be empty at the end only if
        // showing the command cleared it.
        bench.logMemo()->appendPlainText(QStringLiteral("старый отчет"));

        auto* shown = bench.showCommand(button);
        QVERIFY(shown);
        QCOMPARE(shown->objectName(), frame);
        QCOMPARE(bench.panel().header->text(), caption);
        // Comparing whole lists proves two things at once: exactly one frame is visible, so the
        // earlier one was hidden, and it is the one the form calls current.
        QCOMPARE(visibleFrames(bench.form()), QList<frames::CatalogueFrame*>{bench.form().currentFrame()});
        QVERIFY(bench.log().isEmpty());
    }

    void theHostIsEmptyUntilACommandIsPicked() {
        Bench bench;
        QVERIFY(visibleFrames(bench.form()).isEmpty());
        // Before the first pick the header holds this text instead of a command's caption.
        QCOMPARE(bench.panel().header->text(), QStringLiteral("v2019y"));
    }

    void pressingTheShownCommandAgainShowsItAgainWithAnEmptyLog() {
        Bench bench;
        auto* first = bench.showCommand(4);
        bench.logMemo()->appendPlainText(QStringLiteral("набрано оператором"));
        // The same pointer must come back: a repeated press reuses the frame and still clears the
        // log, as a first showing does.
        QCOMPARE(bench.showCommand(4), first);
        QVERIFY(first->isVisible());
        QVERIFY(bench.log().isEmpty());
    }

    void theDispatcherIgnoresUnknownCodes() {
        Bench bench;
        auto* shown = bench.showCommand(16);
        // The code has to be set before dispatching, since dispatchByCode takes no argument. No
        // command has button 9, so both the current frame and the header must stay as command 16
        // left them.
        bench.panel().setOperationCode(9);
        bench.panel().dispatchByCode();
        QCOMPARE(bench.form().currentFrame(), shown);
        QCOMPARE(bench.panel().header->text(), QStringLiteral("ОТКРЫТЬ ЧЕК"));
    }

    // The panel's table and the catalogue name the same fifteen commands,
    // each with a button of its own and, for the extra buttons, a code of its own.
    void theTableCoversTheCatalogueOnce() {
        const auto table = shell::commandColumn();
        QCOMPARE(table.size(), driver::catalogue().size());
        // Sets drop duplicates, so a size of fifteen below means that no unit or button number
        // occurs twice in the table.
        QSet<int> buttons;
        QSet<int> codes;
        QSet<QString> units;
        for (const auto& row : table) {
            QVERIFY(driver::findCommand(row.unit));
            units << QString::fromLatin1(row.unit.data(), static_cast<qsizetype>(row.unit.size()));
            buttons << row.button;
            // An extra code of 0 marks a row without one and must stay out of the set.
            if (row.extraCode != 0)
                codes << row.extraCode;
            // Addresses are compared, not contents: the lookup has to return the very row this
            // loop walks over, so the table and the lookup must share their storage.
            QCOMPARE(shell::rowOfButton(row.button), &row);
        }
        QCOMPARE(units.size(), 15);
        QCOMPARE(buttons.size(), 15);
        QVERIFY(!buttons.contains(9));
        QCOMPARE(codes, (QSet<int>{7, 8, 10, 15, 16, 17}));
        // A code that no row carries gives a null pointer, which callers have to expect.
        QCOMPARE(shell::rowOfExtraCode(9), nullptr);
    }

    // What a frame hands its catalogue entry when the operator changed
    // nothing is what the entry says a fresh frame holds.
    void everyFrameStartsFromItsCatalogueEntries() {
        // One bench serves all rows, so each frame is checked after the ones before it have been
        // shown, not on an untouched form.
        Bench bench;
        for (const auto& row : shell::commandColumn()) {
            auto* frame = qobject_cast<frames::CatalogueFrame*>(bench.showCommand(row.button));
            QVERIFY2(frame, qPrintable(row.caption));
            QCOMPARE(frame->objectName(),
                     QString::fromLatin1(row.unit.data(), static_cast<qsizetype>(row.unit.size())) +
                         QStringLiteral("Frame"));
            // The frame must refer to the catalogue's own entry; an equal copy would fail this
            // check.
            QCOMPARE(&frame->command(), driver::findCommand(row.unit));
            QVERIFY2(frame->entries() == frame->command().initialEntries(), qPrintable(row.caption));
        }
    }

    void theBusyLockCoversTheColumnAndSomeExecuteButtons() {
        Bench bench;
        bench.form().SetCommandsEnabled(false);
        // Number 9 is skipped because no command has that button.
        for (int number = 1; number <= 16; ++number) {
            if (number != 9)
                QVERIFY2(!bench.panel().button(number)->isEnabled(), qPrintable(QString::number(number)));
        }
        const auto frames =
            bench.panel().frameHostPanel->findChildren<frames::CatalogueFrame*>(Qt::FindDirectChildrenOnly);
        // Only these six frames have their execute button locked; the other nine must keep theirs
        // enabled while the form is busy.
        const QStringList locked{QStringLiteral("SaleFrame"),    QStringLiteral("TextFrame"),
                                 QStringLiteral("DiscontFrame"), QStringLiteral("CloseFrame"),
                                 QStringLiteral("CancelFrame"),  QStringLiteral("StateFrame")};
        // Qt reports a child of a disabled widget as disabled. The nine unlocked frames therefore
        // also show that the lock works on single buttons and does not disable the host panel
        // around them.
        for (auto* frame : frames)
            QCOMPARE(frame->executeButton()->isEnabled(), !locked.contains(frame->objectName()));
        // Unlocking must restore all execute buttons, whether or not the lock had touched them;
        // for the column, button 1 stands as the sample.
        bench.form().SetCommandsEnabled(true);
        for (auto* frame : frames)
            QVERIFY(frame->executeButton()->isEnabled());
        QVERIFY(bench.panel().button(1)->isEnabled());
    }
};

QTEST_MAIN(CommandPanelTest)
#include "command_panel_test.moc"
