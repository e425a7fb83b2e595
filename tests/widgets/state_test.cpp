/*
 * Runs the state query command against a scripted component and checks the report it writes, the
 * calls it makes, the step number in its failure box and the large window that a double click on
 * the report opens. DeviceAnswers scripts a complete, successful reply; a test changes single
 * answers, shows the frame and clicks its execute button. The query reads the values first and
 * then writes the report, and the battery is read again during the writing, which several tests
 * depend on. The large window is modal, so a handler for it has to be armed before the double
 * click that opens it.
 */
#include "widget_support.h"

#include "frames/frame_hooks.h"
#include "frames/state_big.h"
#include "shell/drv_frame.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

using automation::Variant;
using namespace testing_support;

namespace {

constexpr int stateButton = 8;

const QString working = QStringLiteral("Выполняем... Ждите...");
const QString ok = QStringLiteral("Ок...");
// The log gets this text as it stands, while the failure box of this command adds the number of
// the step that failed.
const QString internalError = QStringLiteral("Внутрення ошибка драйвера!");

// What the device answers to the state query, member by member.
struct DeviceAnswers {
    // The defaults describe a device in order and give the first expected report of the table
    // below. The failure test relies on them too: mode 1 is what makes its first line end in the
    // letter Р.
    std::int32_t mode = 1;
    std::int32_t fiscalMemoryError = 0;
    std::int32_t journalError = 0;
    std::int32_t battery = 0;
    std::int32_t currentDocument = 15;
    std::int32_t documentState = 0;
    // Day, month, hour and minute have a single digit, so the default report also proves the zero
    // padding: 05/03/24 and 09:05.
    std::int32_t day = 5;
    std::int32_t month = 3;
    std::int32_t year = 24;
    std::int32_t hour = 9;
    std::int32_t minute = 5;
    // Wider than the 32 bits the report keeps, so that a test can answer with a larger number and
    // see it cut.
    std::int64_t serialNumber = 123456;
    std::int32_t lastClosedShift = 12;
    QString inn = QStringLiteral("7707083893");

    // Scripts a result for every member the query reads, and 0 for the query itself, which means
    // success. A test that wants another answer for one member has to set it after this call, or
    // it is overwritten here.
    void answer(scripted::Control& component) const {
        const std::pair<const char*, Variant> answers[] = {
            {"GetStateVx", Variant(std::int32_t{0})},
            {"ModeVx", Variant(mode)},
            {"ErrFpVx", Variant(fiscalMemoryError)},
            {"ErrEklz", Variant(journalError)},
            {"StateBatVx", Variant(battery)},
            {"CurDocVx", Variant(currentDocument)},
            {"StateDocVx", Variant(documentState)},
            {"DayKKM", Variant(day)},
            {"MonKKM", Variant(month)},
            {"YearKKM", Variant(year)},
            {"HourKKM", Variant(hour)},
            {"MinKKM", Variant(minute)},
            {"NumKKM", Variant(serialNumber)},
            {"LastSmen", Variant(lastClosedShift)},
            {"InnVx", Variant(inn.toStdU16String())},
        };
        for (const auto& [member, value] : answers)
            component.setResult(member, value);
    }
};

// Splitting an empty string gives a list with one empty line, so an empty memo is turned into an
// empty list to make its line count 0.
QStringList linesOf(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

// The order in which the values are read after a successful query. StateBatVx stands here twice:
// once among the readings and once more at the end, when the battery line is written. Dropping the
// second one would change both the call sequence and the step numbers checked below.
const QStringList readOrder{
    QStringLiteral("ModeVx"),     QStringLiteral("ErrFpVx"),  QStringLiteral("ErrEklz"),
    QStringLiteral("StateBatVx"), QStringLiteral("CurDocVx"), QStringLiteral("StateDocVx"),
    QStringLiteral("DayKKM"),     QStringLiteral("MonKKM"),   QStringLiteral("YearKKM"),
    QStringLiteral("HourKKM"),    QStringLiteral("MinKKM"),   QStringLiteral("NumKKM"),
    QStringLiteral("LastSmen"),   QStringLiteral("InnVx"),    QStringLiteral("StateBatVx")};

// Runs `inspect` on the large state window as soon as it is shown modally,
// then closes it the way the operator would.
void whenTheLargeWindowShows(const std::function<void(TFormStateBig*)>& inspect) {
    // The double click does not return until the modal window is closed, so the caller cannot
    // inspect the window itself. A zero-interval timer keeps firing inside the modal event loop
    // and finds it there.
    auto* poll = new QTimer;
    poll->setInterval(0);
    // The callback is captured by value, because this function returns before the timer first
    // fires. What the callback itself refers to belongs to the test, which is still waiting in its
    // double click at that time.
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        auto* big = qobject_cast<TFormStateBig*>(QApplication::activeModalWidget());
        if (!big)
            return;
        // Stopped before the inspection, since typing into the window can process events and would
        // let the timer fire again in the middle of it. The timer is inside its own signal here,
        // so it is deleted later and not at once.
        poll->stop();
        poll->deleteLater();
        inspect(big);
        // Ends the modal loop, which lets the double click in the test return.
        big->close();
    });
    poll->start();
}

} // namespace

// Lets the struct travel through the data table, which stores its columns by meta type. The macro
// has to stand at global scope and before the first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(DeviceAnswers)

class StateTest : public QObject {
    Q_OBJECT

    static frames::CatalogueFrame* showState(Bench& bench) {
        return qobject_cast<frames::CatalogueFrame*>(bench.showCommand(stateButton));
    }

private slots:
    void theReportMemoIsAReadOnlyMonospacedPanel() {
        Bench bench;
        auto* frame = showState(bench);
        QVERIFY(frame);
        QCOMPARE(frame->objectName(), QStringLiteral("StateFrame"));
        QCOMPARE(frame->control<QPlainTextEdit>("Memo1")->geometry(), QRect(8, 8, 345, 121));
        QVERIFY(frame->control<QPlainTextEdit>("Memo1")->isReadOnly());
        // QFont::family() gives the family that was asked for, not the one the system found, so
        // this holds on a machine without Courier New too.
        QCOMPARE(frame->control<QPlainTextEdit>("Memo1")->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(frame->control<QPlainTextEdit>("Memo1")->font().pixelSize(), 11);
        QCOMPARE(frame->control<QPlainTextEdit>("Memo1")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(frame->control<QPlainTextEdit>("Memo1")->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(frame->executeButton()->geometry(), QRect(184, 134, 169, 25));
    }

    void theReportShowsEveryValueInItsWidth_data() {
        QTest::addColumn<DeviceAnswers>("answers");
        QTest::addColumn<QStringList>("report");

        // The second letter of the battery word is the Latin O, U+004F, among Cyrillic letters. It
        // is given by its code because the Cyrillic letter looks the same but would fail the
        // comparison.
        QTest::newRow("registration mode, battery normal")
            << DeviceAnswers{}
            << QStringList{QStringLiteral("Режим работы ККТ................: Р"),
                           QStringLiteral("Код ошибки ФП...................: 0"),
                           QStringLiteral("Код ошибки ЭКЛЗ/ФН..............: 0"),
                           QStringLiteral("Состояние батарейки.............: Н") + QChar(0x4F) +
                               QStringLiteral("РМ"),
                           QStringLiteral("Номер текущего документа........: 15"),
                           QStringLiteral("Состояние текущего документа....: ЗАВЕРШЕН"),
                           QStringLiteral("Текущая дата....................: 05/03/24"),
                           QStringLiteral("Текущее время...................: 09:05"),
                           QStringLiteral("Заводской номер.................: 123456"),
                           QStringLiteral("Номер последней закрытой смены..: 12"),
                           QStringLiteral("ИНН.............................: 7707083893")};

        DeviceAnswers narrowed;
        // Mode 0 has no letter and no number: the line ends after the colon and blank.
        narrowed.mode = 0;
        // Shown as one byte: 300 - 256 = 44.
        narrowed.fiscalMemoryError = 300;
        // The same byte without a sign: -1 becomes 255.
        narrowed.journalError = -1;
        narrowed.battery = 1;
        // Document numbers are kept in 16 bits: 70000 - 65536 = 4464. The shift number below is
        // cut the same way, 70001 to 4465.
        narrowed.currentDocument = 70000;
        // A state other than 0 reads as not finished; the default 0 reads as finished.
        narrowed.documentState = 5;
        narrowed.day = 31;
        narrowed.month = 12;
        narrowed.year = 9;
        narrowed.hour = 0;
        narrowed.minute = 0;
        // Serial numbers are shown as unsigned 32-bit values, so -1 becomes 4294967295.
        narrowed.serialNumber = -1;
        narrowed.lastClosedShift = 70001;
        narrowed.inn = QString();
        QTest::newRow("narrowed values, empty INN")
            << narrowed
            << QStringList{QStringLiteral("Режим работы ККТ................: "),
                           QStringLiteral("Код ошибки ФП...................: 44"),
                           QStringLiteral("Код ошибки ЭКЛЗ/ФН..............: 255"),
                           QStringLiteral("Состояние батарейки.............: АБР"),
                           QStringLiteral("Номер текущего документа........: 4464"),
                           QStringLiteral("Состояние текущего документа....: НЕ ЗАВЕРШЕН"),
                           QStringLiteral("Текущая дата....................: 31/12/09"),
                           QStringLiteral("Текущее время...................: 00:00"),
                           QStringLiteral("Заводской номер.................: 4294967295"),
                           QStringLiteral("Номер последней закрытой смены..: 4465"),
                           QStringLiteral("ИНН.............................: ")};

        DeviceAnswers unnamed;
        // Mode 7 and battery state 2 have no word of their own in the report, so their numbers are
        // printed instead.
        unnamed.mode = 7;
        unnamed.battery = 2;
        // The day is cut to a byte as well, 300 to 44, and is printed even though no month has
        // such a day.
        unnamed.day = 300;
        unnamed.month = 1;
        // Two digits are the least width, not the greatest: 124 fits in a byte and is printed in
        // full.
        unnamed.year = 124;
        unnamed.hour = 23;
        unnamed.minute = 59;
        // 5000000000 - 4294967296 = 705032704, the number expected in the report.
        unnamed.serialNumber = 5'000'000'000; // above 32 bits: only the low 32 are kept
        QTest::newRow("other mode and battery, three-digit year")
            << unnamed
            << QStringList{QStringLiteral("Режим работы ККТ................: 7"),
                           QStringLiteral("Код ошибки ФП...................: 0"),
                           QStringLiteral("Код ошибки ЭКЛЗ/ФН..............: 0"),
                           QStringLiteral("Состояние батарейки.............: 2"),
                           QStringLiteral("Номер текущего документа........: 15"),
                           QStringLiteral("Состояние текущего документа....: ЗАВЕРШЕН"),
                           QStringLiteral("Текущая дата....................: 44/01/124"),
                           QStringLiteral("Текущее время...................: 23:59"),
                           QStringLiteral("Заводской номер.................: 705032704"),
                           QStringLiteral("Номер последней закрытой смены..: 12"),
                           QStringLiteral("ИНН.............................: 7707083893")};
    }
    void theReportShowsEveryValueInItsWidth() {
        QFETCH(DeviceAnswers, answers);
        QFETCH(QStringList, report);
        Bench bench;
        answers.answer(bench.component());
        auto* frame = showState(bench);
        bool lockedWhileWorking = false;
        // The lock exists only while click() is running, so it is sampled from inside, at the
        // moment the working line becomes the last one in the log. The flag stays false if the
        // buttons are locked after that line is written, or not at all.
        connect(bench.logMemo(), &QPlainTextEdit::textChanged, this, [&] {
            if (bench.log().endsWith(working))
                lockedWhileWorking =
                    !bench.panel().button(1)->isEnabled() && !frame->executeButton()->isEnabled();
        });
        click(frame->executeButton());

        const auto lines = linesOf(frame->control<QPlainTextEdit>("Memo1"));
        QCOMPARE(lines, report);
        // Each label is padded with dots to 32 characters, columns 0 to 31, so the colon and blank
        // stand at 32 and 33 and the value starts at 34.
        for (const auto& line : lines)
            QCOMPARE(line.mid(32, 2), QStringLiteral(": "));
        QCOMPARE(bench.log(), (QStringList{working, ok}));
        // Starts at the query and leaves out the connection members, which the shift tests
        // compare.
        QCOMPARE(memberSequence(QStringLiteral("GetStateVx")),
                 QStringList{QStringLiteral("GetStateVx")} + readOrder);
        QVERIFY(lockedWhileWorking);
        QVERIFY(bench.panel().button(1)->isEnabled());
        QVERIFY(frame->executeButton()->isEnabled());
        QVERIFY(bench.boxes().boxes().empty());
    }

    void theBatteryLineShowsTheSecondReading() {
        Bench bench;
        DeviceAnswers answers;
        // The first reading says normal. If the report used it, the battery line would carry the
        // word and not the number 2.
        answers.battery = 0;
        answers.answer(bench.component());
        auto* frame = showState(bench);
        // The first reading is taken before any line is written; change the
        // answer once the report has begun.
        connect(frame->control<QPlainTextEdit>("Memo1"), &QPlainTextEdit::textChanged, this,
                [&] { bench.component().setResult("StateBatVx", Variant(std::int32_t{2})); });
        // Writing the first line already changes the memo text, so the new answer is in place well
        // before the fourth line asks for the battery again.
        click(frame->executeButton());
        // Index 3 is the battery line. value() gives an empty string when the report is shorter,
        // so the test then fails on the comparison and not on a bad index.
        QCOMPARE(linesOf(frame->control<QPlainTextEdit>("Memo1")).value(3),
                 QStringLiteral("Состояние батарейки.............: 2"));
    }

    void aResultCodeLeavesTheReportEmpty() {
        Bench bench;
        DeviceAnswers{}.answer(bench.component());
        auto* frame = showState(bench);
        click(frame->executeButton());
        // The memo has to be full before the failing run, or finding it empty afterwards would
        // prove nothing.
        QCOMPARE(linesOf(frame->control<QPlainTextEdit>("Memo1")).size(), 11);

        // The sequence compared below must hold the calls of the second run alone, so the first
        // run's are dropped and the answers scripted anew.
        scripted::control().reset();
        // The low byte of 0x105 is 5, not zero, so the query counts as failed although the call
        // itself went through.
        bench.component().setResult("GetStateVx", Variant(std::int32_t{0x105}));
        bench.component().setResult("GetLastErr", Variant(std::int32_t{-1}));
        bench.component().setResult("DescriptionError", Variant(std::u16string(u"Нет связи")));
        click(frame->executeButton());

        QVERIFY(frame->control<QPlainTextEdit>("Memo1")->toPlainText().isEmpty());
        QCOMPARE(bench.log(), (QStringList{working, QStringLiteral("Ошибка: (-1) Нет связи")}));
        // After a failing code the error is described and no device value is read, not even the
        // mode.
        QCOMPARE(memberSequence(QStringLiteral("GetStateVx")),
                 (QStringList{QStringLiteral("GetStateVx"), QStringLiteral("GetDescriptionError"),
                              QStringLiteral("DescriptionError"), QStringLiteral("GetLastErr")}));
        QVERIFY(bench.panel().button(1)->isEnabled());
        QVERIFY(frame->executeButton()->isEnabled());
        // A result code is an ordinary answer, so the window stays open. The failures in the next
        // test close it.
        QVERIFY(bench.form().isVisible());
    }

    // Each row makes one access fail and names the step number the box must show. A new step in
    // the command, or a changed order, has to be carried over to these numbers.
    void theFailureBoxNamesTheStep_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("occurrence");     // 0: every access fails
        QTest::addColumn<bool>("unconvertible"); // answers a text instead of failing the call
        QTest::addColumn<std::int32_t>("stateCode");
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("reportLines");

        // The three logs tell how far the command got: before the working line while the
        // connection values are put, after it during the query or the error description, and after
        // the ok line while the values are read. The ok line therefore does not mean that the
        // report was written.
        const QStringList pushLog{internalError};
        const QStringList callLog{working, internalError};
        const QStringList readLog{working, ok, internalError};
        QTest::newRow("port name") << QStringLiteral("NamePort") << 0 << false << 0 << 1 << pushLog << 0;
        QTest::newRow("speed") << QStringLiteral("SpeedPort") << 0 << false << 0 << 2 << pushLog << 0;
        QTest::newRow("time-out") << QStringLiteral("TimeOut") << 0 << false << 0 << 3 << pushLog << 0;
        // NumKKM is accessed twice: the first access puts the number before the query, the second
        // reads the serial number after it. The occurrence tells the two apart, as steps 4 and 26.
        QTest::newRow("serial put") << QStringLiteral("NumKKM") << 1 << false << 0 << 4 << pushLog << 0;
        QTest::newRow("query") << QStringLiteral("GetStateVx") << 0 << false << 0 << 7 << callLog << 0;
        // The state code 1 in this row and the next two makes the query fail with a code, because
        // the error members are not called after a success.
        QTest::newRow("prepare description")
            << QStringLiteral("GetDescriptionError") << 0 << false << 1 << 9 << callLog << 0;
        QTest::newRow("description") << QStringLiteral("DescriptionError") << 0 << false << 1 << 10 << callLog
                                     << 0;
        QTest::newRow("last error") << QStringLiteral("GetLastErr") << 0 << false << 1 << 11 << callLog << 0;
        QTest::newRow("mode") << QStringLiteral("ModeVx") << 0 << false << 0 << 15 << readLog << 0;
        // Every other reading names its own step.
        const std::pair<const char*, int> readings[] = {
            {"ErrFpVx", 16}, {"ErrEklz", 17}, {"CurDocVx", 19}, {"StateDocVx", 20}, {"MonKKM", 22},
            {"YearKKM", 23}, {"HourKKM", 24}, {"MinKKM", 25},   {"LastSmen", 27},
        };
        for (const auto& [reading, readingStep] : readings) {
            QTest::newRow(reading) << QString::fromLatin1(reading) << 0 << false << 0 << readingStep
                                   << readLog << 0;
        }
        QTest::newRow("first battery reading")
            << QStringLiteral("StateBatVx") << 1 << false << 0 << 18 << readLog << 0;
        // The call succeeds but its text cannot be turned into a number. This has to end in the
        // same box as a failed call.
        QTest::newRow("day not a number") << QStringLiteral("DayKKM") << 0 << true << 0 << 21 << readLog << 0;
        QTest::newRow("serial read") << QStringLiteral("NumKKM") << 2 << false << 0 << 26 << readLog << 0;
        QTest::newRow("INN") << QStringLiteral("InnVx") << 0 << false << 0 << 28 << readLog << 0;
        // By the second reading the lines for the mode and the two error codes are written, so
        // three lines remain. The other failures come before any line and leave the memo empty.
        QTest::newRow("second battery reading")
            << QStringLiteral("StateBatVx") << 2 << false << 0 << 34 << readLog << 3;
    }
    void theFailureBoxNamesTheStep() {
        QFETCH(QString, member);
        QFETCH(int, occurrence);
        QFETCH(bool, unconvertible);
        QFETCH(std::int32_t, stateCode);
        QFETCH(int, step);
        QFETCH(QStringList, log);
        QFETCH(int, reportLines);
        Bench bench;
        DeviceAnswers{}.answer(bench.component());
        // Has to follow answer(), which sets the query's result to 0.
        bench.component().setResult("GetStateVx", Variant(stateCode));
        if (unconvertible)
            bench.component().setResult(member.toStdString(), Variant(std::u16string(u"не число")));
        else
            bench.component().failInvoke(member.toStdString(), automation::status::exception, u"обрыв связи",
                                         occurrence);
        auto* frame = showState(bench);
        click(frame->executeButton());

        QCOMPARE(bench.log(), log);
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
        // The step number stands in the box alone; the log compared above holds the text without
        // it.
        QCOMPARE(bench.boxes().texts()[0],
                 QStringLiteral("Внутрення ошибка драйвера! Номер отладочной строки %1").arg(step));
        const auto lines = linesOf(frame->control<QPlainTextEdit>("Memo1"));
        QCOMPARE(lines.size(), reportLines);
        if (reportLines > 0)
            QCOMPARE(lines[0], QStringLiteral("Режим работы ККТ................: Р"));
        // The window may close only after click() has returned, so the event loop is given time to
        // do it.
        QTRY_VERIFY(!bench.form().isVisible());
        // Unlike other commands, the state query releases the lock on this path too.
        QVERIFY(bench.panel().button(1)->isEnabled());
        QVERIFY(frame->executeButton()->isEnabled());
    }

    void aDoubleClickShowsAnEditableCopyInTheLargeWindow() {
        Bench bench;
        DeviceAnswers{}.answer(bench.component());
        auto* frame = showState(bench);
        click(frame->executeButton());
        const QString report = frame->control<QPlainTextEdit>("Memo1")->toPlainText();

        // A QPointer turns null when its object is destroyed, which lets the test see the end of a
        // window it does not own.
        QPointer<TFormStateBig> first;
        QString firstCopy;
        // A failed check in here leaves the callback and not the test function. The window is
        // still closed, so the double click returns and the test does not hang.
        whenTheLargeWindowShows([&](TFormStateBig* big) {
            first = big;
            QCOMPARE(big->objectName(), QStringLiteral("FormStateBig"));
            QCOMPARE(big->windowTitle(), QStringLiteral("Запрос состояния..."));
            QCOMPARE(big->size(), QSize(837, 606));
            QCOMPARE(big->parentWidget(), &bench.form());
            QCOMPARE(big->Memo1->geometry(), QRect(0, 0, 837, 606));
            QCOMPARE(big->Memo1->font().family(), QStringLiteral("Courier New"));
            QCOMPARE(big->Memo1->font().pixelSize(), 16);
            QCOMPARE(big->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(big->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QVERIFY(!big->Memo1->isReadOnly());
            firstCopy = big->Memo1->toPlainText();
            // Puts the cursor behind the copied text, so that the typed words are added to it.
            big->Memo1->moveCursor(QTextCursor::End);
            typeText(big->Memo1, QStringLiteral(" правка"));
        });
        // Sent to the viewport, since that is the widget of a scroll area that receives the mouse.
        // The call returns once the callback has run and the window is closed.
        QTest::mouseDClick(frame->control<QPlainTextEdit>("Memo1")->viewport(), Qt::LeftButton);

        QCOMPARE(firstCopy, report);
        QTRY_VERIFY(first.isNull()); // destroyed once closed
        QCOMPARE(frame->control<QPlainTextEdit>("Memo1")->toPlainText(),
                 report); // the edit stayed in the copy

        QString secondCopy;
        // The helper's timer serves one window and then deletes itself, so it has to be armed
        // again for the second double click.
        whenTheLargeWindowShows([&](TFormStateBig* big) { secondCopy = big->Memo1->toPlainText(); });
        QTest::mouseDClick(frame->control<QPlainTextEdit>("Memo1")->viewport(), Qt::LeftButton);
        QCOMPARE(secondCopy, report); // a new window, not the edited one
        QTRY_VERIFY(bench.form().findChildren<TFormStateBig*>().isEmpty());
    }

    // The bench centres the large window on the main window itself, with no
    // window manager to do it.
    void theLargeWindowIsCentredOnTheMainWindow() {
        Bench bench;
        auto* frame = showState(bench);
        QPoint centre;
        whenTheLargeWindowShows([&](TFormStateBig* big) { centre = big->geometry().center(); });
        QTest::mouseDClick(frame->control<QPlainTextEdit>("Memo1")->viewport(), Qt::LeftButton);
        const QPoint offset = centre - bench.form().geometry().center();
        // One pixel is allowed for rounding, as the centre of an odd width such as 837 falls
        // between whole steps. The Manhattan length adds both axes, so an offset of 1, 0 passes
        // and 1, 1 does not.
        QVERIFY2(offset.manhattanLength() <= 1,
                 qPrintable(QStringLiteral("off the centre by %1, %2").arg(offset.x()).arg(offset.y())));
    }

    // The execute button is not clicked here, so the report is still empty. The double click has
    // to open the window all the same.
    void anEmptyReportGivesAnEmptyLargeWindow() {
        Bench bench;
        auto* frame = showState(bench);
        bool shown = false;
        // Starts with a text, so that an empty copy can only come from the window's own memo.
        QString copy = QStringLiteral("unset");
        whenTheLargeWindowShows([&](TFormStateBig* big) {
            shown = true;
            copy = big->Memo1->toPlainText();
        });
        QTest::mouseDClick(frame->control<QPlainTextEdit>("Memo1")->viewport(), Qt::LeftButton);
        QVERIFY(shown);
        QVERIFY(copy.isEmpty());
        QTRY_VERIFY(bench.form().findChildren<TFormStateBig*>().isEmpty());
    }
};

QTEST_MAIN(StateTest)
#include "state_test.moc"
