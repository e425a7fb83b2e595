/*
 * Drives the frames behind panel buttons 16 and 4 through a scripted driver component and checks
 * what the operator sees against what the driver receives. Each test function builds its own
 * Bench, scripts results or failures, shows a frame and clicks Button1. It then compares the log,
 * the sequence of driver members, the message boxes and the enabled state of the buttons. The
 * scripting has to come before the click, because the click runs the command.
 */
#include "widget_support.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using automation::Variant;
using namespace testing_support;

namespace {

// Or-ed into a type code to mark an argument passed by reference: 8 | 0x4000 gives 0x4008. Being
// constexpr, it lets such values initialise a uint16_t array in braces without a narrowing error.
constexpr std::uint16_t byRef = 0x4000;

// The two twin frames: the panel button that shows each and the method it calls.
void addFrameColumns() {
    // Callers add their own columns after these two, so each row must stream button and method
    // first. QFETCH finds a column by its name and exact type.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("method");
}

} // namespace

// Qt Test runs the private slots as tests. A slot named with the suffix _data fills the table
// first, and its namesake then runs once per row, so the two must be renamed together.
class OpenCancelTest : public QObject {
    Q_OBJECT
private slots:
    void theFrameSaysItHasNoParameters() {
        Bench bench;
        for (int button : {16, 4}) {
            auto* frame = bench.showCommand(button);
            QCOMPARE(child<QLabel>(frame, "Label1")->text(),
                     QStringLiteral("Данная команда не имеет параметров"));
            QCOMPARE(child<QLabel>(frame, "Label1")->pos(), QPoint(80, 60));
            QCOMPARE(child<QPushButton>(frame, "Button1")->geometry(), QRect(184, 134, 169, 25));
        }
    }

    void success_data() {
        addFrameColumns();
        QTest::addColumn<int>("value");
        // Both values count as success. 256 is 0x100, whose low byte is zero, while the failing
        // 0x203 used further down has low byte 3; a plain comparison of the whole result with zero
        // would break the 256 rows.
        for (int value : {0, 256}) {
            QTest::newRow(qPrintable(QStringLiteral("open %1").arg(value)))
                << 16 << QStringLiteral("OpenCheck") << value;
            QTest::newRow(qPrintable(QStringLiteral("cancel %1").arg(value)))
                << 4 << QStringLiteral("CancelCheck") << value;
        }
    }
    void success() {
        QFETCH(int, button);
        QFETCH(QString, method);
        QFETCH(int, value);
        Bench bench(Bench::Start::Unlocked);
        bench.form().connection() = {u"COM4", 9600, 100, 77};
        bench.component().setResult(method.toStdString(), Variant(std::int32_t{value}));
        // An old report is left in the memo so that the exact two-line comparison below fails if a
        // run appends to the log instead of replacing it.
        bench.logMemo()->appendPlainText(QStringLiteral("прошлый отчет"));
        click(child<QPushButton>(bench.showCommand(button), "Button1"));

        QCOMPARE(bench.log(),
                 (QStringList{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")}));
        // A mismatch returns from the test here, before the calls are indexed below.
        QCOMPARE(memberSequence(), afterTheConnection({method}));
        const auto calls = bench.component().calls();
        const std::uint16_t connectionKinds[] = {8 | byRef, 3 | byRef, 3 | byRef, 3 | byRef};
        const Variant connectionValues[] = {Variant(std::u16string(u"COM4")), Variant(std::int32_t{9600}),
                                            Variant(std::int32_t{100}), Variant(std::int32_t{77})};
        // The connection goes out first, as four property puts in a fixed order: COM4, 9600, 100,
        // 77.
        for (std::size_t i = 0; i < 4; ++i) {
            QVERIFY(calls[i].isPut);
            QCOMPARE(calls[i].args.size(), std::size_t{1});
            QCOMPARE(calls[i].args[0].vt, connectionKinds[i]);
            QVERIFY(calls[i].args[0].value == connectionValues[i]);
        }
        // The method travels with the one omitted argument.
        QCOMPARE(calls[4].args.size(), std::size_t{1});
        // The whole type code is compared, so the by-reference bit must be absent here, unlike in
        // the puts.
        QCOMPARE(calls[4].args[0].vt, std::uint16_t{10});
        QVERIFY(bench.panel().button(1)->isEnabled());
    }

    void aFailureShowsTheDriversNumberAndDescription_data() {
        addFrameColumns();
        QTest::addColumn<int>("lastError");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("line");
        // std::pair deduces const char* for both names, so literals of different lengths still
        // form one list type.
        for (const auto& [button, method] : {std::pair{16, "OpenCheck"}, std::pair{4, "CancelCheck"}}) {
            const auto name = QString::fromLatin1(method);
            QTest::newRow(qPrintable(name + " described"))
                << button << name << 17 << QStringLiteral("Чек уже открыт")
                << QStringLiteral("Ошибка: (17) Чек уже открыт");
            QTest::newRow(qPrintable(name + " negative"))
                << button << name << -1 << QStringLiteral("сбой") << QStringLiteral("Ошибка: (-1) сбой");
            // With no description the line still ends in the space after the bracket.
            QTest::newRow(qPrintable(name + " empty"))
                << button << name << 5 << QString() << QStringLiteral("Ошибка: (5) ");
        }
    }
    void aFailureShowsTheDriversNumberAndDescription() {
        QFETCH(int, button);
        QFETCH(QString, method);
        QFETCH(int, lastError);
        QFETCH(QString, description);
        QFETCH(QString, line);
        Bench bench;
        // This result only marks the call as failed. The number shown comes from GetLastErr: the
        // first row expects 17, not 515.
        bench.component().setResult(method.toStdString(), Variant(std::int32_t{0x203}));
        bench.component().setResult("GetLastErr", Variant(std::int32_t{lastError}));
        bench.component().setResult("DescriptionError", Variant(description.toStdU16String()));
        click(child<QPushButton>(bench.showCommand(button), "Button1"));

        QCOMPARE(bench.log(), (QStringList{QStringLiteral("Выполняем... Ждите..."), line}));
        // The description is fetched before the error number, although the line prints the number
        // first.
        QCOMPARE(memberSequence(method),
                 (QStringList{method, QStringLiteral("GetDescriptionError"),
                              QStringLiteral("DescriptionError"), QStringLiteral("GetLastErr")}));
        // A failure the driver reports itself stays in the log; no box opens and the window
        // remains usable.
        QVERIFY(bench.boxes().boxes().empty());
        QVERIFY(bench.form().isVisible());
        QVERIFY(bench.panel().button(1)->isEnabled());
    }

    void anAutomationFailureEndsTheProgram_data() {
        addFrameColumns();
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("log");
        // A failed connection put ends the run before the working line is logged, so the error
        // stands alone.
        const QStringList onlyError{QStringLiteral("Внутрення ошибка драйвера!")};
        const QStringList afterWorking{QStringLiteral("Выполняем... Ждите..."),
                                       QStringLiteral("Внутрення ошибка драйвера!")};
        for (const auto& [button, method] : {std::pair{16, "OpenCheck"}, std::pair{4, "CancelCheck"}}) {
            const auto name = QString::fromLatin1(method);
            QTest::newRow(qPrintable(name + " push"))
                << button << name << QStringLiteral("SpeedPort") << onlyError;
            QTest::newRow(qPrintable(name + " call")) << button << name << name << afterWorking;
            QTest::newRow(qPrintable(name + " report"))
                << button << name << QStringLiteral("DescriptionError") << afterWorking;
        }
    }
    void anAutomationFailureEndsTheProgram() {
        QFETCH(int, button);
        QFETCH(QString, method);
        QFETCH(QString, failing);
        QFETCH(QStringList, log);
        Bench bench;
        // A nonzero result sends the run into error reporting; with 0 the "report" rows would
        // never reach DescriptionError.
        bench.component().setResult(method.toStdString(), Variant(std::int32_t{1}));
        bench.component().failInvoke(failing.toStdString(), automation::status::exception, u"обрыв связи");
        click(child<QPushButton>(bench.showCommand(button), "Button1"));

        QCOMPARE(bench.log(), log);
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
        // The box carries the fixed text, not the scripted description of the failure.
        QCOMPARE(bench.boxes().texts()[0], QStringLiteral("Внутрення ошибка драйвера!"));
        // Polled, so the window may close after the click has returned.
        QTRY_VERIFY(!bench.form().isVisible());
        if (failing == QStringLiteral("SpeedPort"))
            QVERIFY(!memberSequence().contains(QStringLiteral("TimeOut")));
    }

    void anUnknownMethodEndsTheProgram() {
        Bench bench;
        // Here the name lookup fails rather than the call, and the working line is already in the
        // log by then.
        bench.component().failLookup("CancelCheck");
        click(child<QPushButton>(bench.showCommand(4), "Button1"));
        QCOMPARE(bench.log(), (QStringList{QStringLiteral("Выполняем... Ждите..."),
                                           QStringLiteral("Внутрення ошибка драйвера!")}));
        QTRY_VERIFY(!bench.form().isVisible());
    }

    void theLockHoldsWhileTheDriverWorks_data() {
        addFrameColumns();
        // Whether the frame's own execute button is disabled during the call; the two frames
        // differ in this.
        QTest::addColumn<bool>("executeLocked");
        QTest::newRow("open") << 16 << QStringLiteral("OpenCheck") << false;
        QTest::newRow("cancel") << 4 << QStringLiteral("CancelCheck") << true;
    }
    void theLockHoldsWhileTheDriverWorks() {
        QFETCH(int, button);
        QFETCH(bool, executeLocked);
        Bench bench;
        auto* frame = bench.showCommand(button);
        auto* execute = child<QPushButton>(frame, "Button1");
        // The state is captured while the call runs, since both buttons are enabled again once the
        // click returns.
        const auto seen = clickAndWatchTheLock(bench, execute);
        QVERIFY(!seen.columnEnabled);
        QCOMPARE(seen.executeEnabled, !executeLocked);
        QVERIFY(bench.panel().button(1)->isEnabled());
        QVERIFY(execute->isEnabled());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file, not
// in a header.
QTEST_MAIN(OpenCancelTest)
#include "open_cancel_test.moc"
