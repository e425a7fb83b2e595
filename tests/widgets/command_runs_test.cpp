// What the frames' runs have in common, a row per frame: the busy lock, the
// end of the program on an automation failure, the result code and the
// driver's own description in the log, and a rejected value that sends
// nothing. Each row names its command by the catalogue's alias; the button
// and the method come from the catalogue entry, what must happen is the
// row's own.
#include "widget_support.h"

#include "driver/catalogue.h"
#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using automation::Variant;
using namespace testing_support;

namespace {

// The log is compared by equality, so these texts must match what the program writes character for
// character, dots and spelling included.
const QString working = QStringLiteral("Выполняем... Ждите...");
const QString ok = QStringLiteral("Ок...");
const QString internalError = QStringLiteral("Внутрення ошибка драйвера!");

// qFatal ends the whole test program, so the dereference below never sees a null entry. A mistyped
// alias in a row therefore stops the run instead of failing that one row.
const driver::CatalogueEntry& command(const QString& alias) {
    const auto* entry = driver::findCommand(alias.toStdString());
    if (!entry)
        qFatal("no command with the alias %s in the catalogue", qPrintable(alias));
    return *entry;
}

// The name is copied by pointer and length, so nothing here relies on a terminating null behind
// the catalogue's text.
QString methodOf(const QString& alias) {
    const auto method = command(alias).method;
    return QString::fromLatin1(method.data(), static_cast<qsizetype>(method.size()));
}

// The cast is unchecked: it holds only for commands whose frame really is a CatalogueFrame. Before
// adding a row with a new alias, make sure that its button opens one.
frames::CatalogueFrame* frameOf(Bench& bench, const QString& alias) {
    return static_cast<frames::CatalogueFrame*>(bench.showCommand(command(alias).button.number));
}

// Shows the command's frame and returns its execute button.
QPushButton* executeOf(Bench& bench, const QString& alias) {
    return frameOf(bench, alias)->executeButton();
}

// The result is a temporary. Callers pass its constData() within the same expression as newRow,
// which copies the tag, so the pointer does not outlive the bytes.
QByteArray rowName(const QString& alias, const QString& what) {
    return (alias + QLatin1Char(' ') + what).toUtf8();
}

} // namespace

// Qt Test pairs a slot with the _data slot of the same name and runs it once per row. The test
// slots build a Bench of their own, so scripted results, log and boxes do not carry over from one
// row to the next.
class CommandRunsTest : public QObject {
    Q_OBJECT
private slots:
    // The panel is locked while the driver works; the frame's own button
    // only where the frame says so. Both are usable again afterwards.
    void theBusyLockCoversTheExecuteButtonWhereTheFrameSaysSo_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("executeLocked");
        QTest::newRow("close") << QStringLiteral("close") << true;
        QTest::newRow("discount") << QStringLiteral("discount") << true;
        QTest::newRow("text") << QStringLiteral("text") << true;
        // For deposit and payout the button has to stay enabled during the run; the test compares
        // the sampled state with the negation of this flag.
        QTest::newRow("deposit") << QStringLiteral("deposit") << false;
        QTest::newRow("payout") << QStringLiteral("payout") << false;
    }
    void theBusyLockCoversTheExecuteButtonWhereTheFrameSaysSo() {
        QFETCH(QString, alias);
        QFETCH(bool, executeLocked);
        Bench bench;
        auto* execute = executeOf(bench, alias);
        // What is returned was sampled while the run was going on, so the two checks on it speak
        // of the locked time. The checks after them read the live widgets and speak of the time
        // after the run.
        const auto seen = clickAndWatchTheLock(bench, execute);
        QVERIFY(!seen.columnEnabled);
        QCOMPARE(seen.executeEnabled, !executeLocked);
        QVERIFY(execute->isEnabled());
        QVERIFY(bench.panel().button(command(alias).button.number)->isEnabled());
    }

    // The member that fails, how, and the member the run must never reach.
    void anAutomationFailureEndsTheProgram_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("neverReached");
        QTest::addColumn<QStringList>("log");
        // The column is a plain int, so the status is cast here and cast back to
        // automation::Status where the failure is scripted.
        const auto exception = static_cast<int>(automation::status::exception);
        // A row fails one member and names another that a run carrying on regardless would get to.
        // Here CodePay fails, so SumPay must not show up among the calls.
        QTest::newRow("close, the payment type")
            << QStringLiteral("close") << QStringLiteral("CodePay") << exception
            << QStringLiteral("обрыв связи") << QStringLiteral("SumPay") << QStringList{internalError};
        QTest::newRow("discount, the rate")
            << QStringLiteral("discount") << QStringLiteral("StavkaDiscount") << exception
            << QStringLiteral("обрыв связи") << QStringLiteral("AttrDiscount") << QStringList{internalError};
        QTest::newRow("text, the line number")
            << QStringLiteral("text") << QStringLiteral("NumStr_V2019Y") << exception
            << QStringLiteral("обрыв связи") << QStringLiteral("FlagTextReport")
            << QStringList{internalError};
        QTest::newRow("payout, the amount")
            << QStringLiteral("payout") << QStringLiteral("Sum") << exception << QStringLiteral("нет связи")
            << QStringLiteral("Payment") << QStringList{internalError};
        // This row has another status and no description, yet it expects the same box and log text
        // as the others: what the operator sees does not depend on the cause.
        QTest::newRow("inn, a mismatched put")
            << QStringLiteral("inn") << QStringLiteral("Inn_V2019Y")
            << static_cast<int>(automation::status::typeMismatch) << QString()
            << QStringLiteral("InputInnClient") << QStringList{internalError};
        QTest::newRow("contact, the text") << QStringLiteral("contact") << QStringLiteral("Text") << exception
                                           << QStringLiteral("слишком длинно")
                                           << QStringLiteral("InputTelEmail") << QStringList{internalError};
        // The call itself fails, after the log announced it.
        QTest::newRow("ean, the call")
            << QStringLiteral("ean") << QStringLiteral("PrintEan") << exception
            << QStringLiteral("нет бумаги") << QString() << QStringList{working, internalError};
    }
    void anAutomationFailureEndsTheProgram() {
        QFETCH(QString, alias);
        QFETCH(QString, failing);
        QFETCH(int, status);
        QFETCH(QString, description);
        QFETCH(QString, neverReached);
        QFETCH(QStringList, log);
        Bench bench;
        // The failure has to be in place before the click, because the log is compared straight
        // after it and the run must be over by then.
        bench.component().failInvoke(failing.toStdString(), static_cast<automation::Status>(status),
                                     description.toStdU16String());
        click(executeOf(bench, alias));
        // The whole log is compared. When a member before the call fails, the log holds the error
        // alone, which also shows that the "working" line is written after those members and not
        // before them.
        QCOMPARE(bench.log(), log);
        QCOMPARE(bench.boxes().texts(), QStringList{internalError});
        // Without this check the next one would also pass for a run that never got as far as the
        // failing member.
        QVERIFY(memberSequence().contains(failing));
        if (!neverReached.isEmpty())
            QVERIFY(!memberSequence().contains(neverReached));
        // The window may close only once the event loop runs again, so this polls instead of
        // checking once.
        QTRY_VERIFY(!bench.form().isVisible());
    }

    // The log shows the command's result as the command reports it: by the
    // low byte of the method's value alone, or by the driver's last error and
    // its description, asked for in that order. The driver always has a last
    // error and a description ready, so a command that must not ask for
    // them would show them.
    void theLogShowsTheResultAsTheCommandReportsIt_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("lastError");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("asked"); // after the method

        const QStringList none;
        const QStringList description{"GetDescriptionError", "DescriptionError", "GetLastErr"};
        // 99 is the low byte of none of the values in the table below, so if a command did ask for
        // the last error, its line could not match the expected one by chance.
        const int unasked = 99;
        const auto unaskedText = QStringLiteral("не спрашивали");
        // The values separate the low byte from the whole number: 256 is 0x100, low byte 0, a
        // success; 300 is 0x12C, low byte 0x2C, logged as 44; -1 has all bits set, so its low byte
        // is 255. The blank after the bracket stays even though no description follows, and it is
        // part of the comparison.
        const std::tuple<const char*, int, QString> codeOnly[] = {
            {"deposit", 256, ok},
            {"deposit", 300, QStringLiteral("Ошибка: (44) ")},
            {"deposit", 255, QStringLiteral("Ошибка: (255) ")},
            {"deposit", -1, QStringLiteral("Ошибка: (255) ")},
            {"payout", 256, ok},
            {"payout", 300, QStringLiteral("Ошибка: (44) ")},
            {"payout", 255, QStringLiteral("Ошибка: (255) ")},
            {"payout", -1, QStringLiteral("Ошибка: (255) ")},
            {"inn", 256, ok},
            {"inn", 300, QStringLiteral("Ошибка: (44) ")},
            {"inn", 2, QStringLiteral("Ошибка: (2) ")},
            {"contact", 256, ok},
            {"contact", 300, QStringLiteral("Ошибка: (44) ")},
            {"contact", 1, QStringLiteral("Ошибка: (1) ")},
            {"text", 3, QStringLiteral("Ошибка: (3) ")},
            {"text", 300, QStringLiteral("Ошибка: (44) ")},
            {"text", 256, ok},
        };
        for (const auto& [alias, value, line] : codeOnly) {
            const auto name = QString::fromLatin1(alias);
            QTest::newRow(rowName(name, QString::number(value)).constData())
                << name << value << unasked << unaskedText << line << none;
        }
        // The line shows the last error, -1, and not the method's value 7, so the two numbers must
        // differ in this row.
        QTest::newRow("close 7") << QStringLiteral("close") << 7 << -1 << QStringLiteral("Сумма меньше итога")
                                 << QStringLiteral("Ошибка: (-1) Сумма меньше итога") << description;
        // 0x10C is 268 with the low byte 0x0C, which is not zero, so the command counts as failed.
        // The last error is 12 as well; that the driver was asked shows in the description and in
        // the call sequence.
        QTest::newRow("discount, a low byte that fails")
            << QStringLiteral("discount") << 0x10C << 12 << QStringLiteral("Скидка больше итога")
            << QStringLiteral("Ошибка: (12) Скидка больше итога") << description;
        // Unlike the other commands, any non-zero value fails, 256 included.
        QTest::newRow("ean 256") << QStringLiteral("ean") << 256 << 7 << QStringLiteral("Неверный код")
                                 << QStringLiteral("Ошибка: (7) Неверный код") << description;
        QTest::newRow("ean 1") << QStringLiteral("ean") << 1 << -1 << QStringLiteral("сбой")
                               << QStringLiteral("Ошибка: (-1) сбой") << description;
        // The low byte of -256 is zero, so a test of that byte alone would report success here.
        // The last error 300 must appear whole, not cut down to 44, and the empty description
        // leaves the trailing blank.
        QTest::newRow("ean -256") << QStringLiteral("ean") << -256 << 300 << QString()
                                  << QStringLiteral("Ошибка: (300) ") << description;
    }
    void theLogShowsTheResultAsTheCommandReportsIt() {
        QFETCH(QString, alias);
        QFETCH(int, value);
        QFETCH(int, lastError);
        QFETCH(QString, description);
        QFETCH(QString, line);
        QFETCH(QStringList, asked);
        Bench bench;
        const auto method = methodOf(alias);
        // The three results are scripted before the click because the run reads them during it.
        // The last error and the description are set for the rows that must not ask for them too.
        bench.component().setResult(method.toStdString(), Variant(std::int32_t{value}));
        bench.component().setResult("GetLastErr", Variant(std::int32_t{lastError}));
        bench.component().setResult("DescriptionError", Variant(description.toStdU16String()));
        click(executeOf(bench, alias));
        QCOMPARE(bench.log(), (QStringList{working, line}));
        // The sequence is taken from the method on, so the members set before it do not count.
        // Equality covers the order of the later queries and also rules out extra ones.
        QCOMPARE(memberSequence(method), QStringList{method} + asked);
        // A command that reports an error code is not an automation failure: no box comes up and
        // the panel is usable again.
        QVERIFY(bench.boxes().boxes().empty());
        QCOMPARE(bench.disabledCommandButtons(), QList<int>{});
    }

    // An amount or a rate the frame cannot read: the error box, the message
    // alone in the log (the previous lines go), no call, the focus back in
    // the edit, which keeps what was typed, and nothing left locked.
    void aRejectedValueSendsNothing_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const auto sumMessage = QStringLiteral("Неккоректное значение суммы!");
        const auto rateMessage = QStringLiteral("Неккоректное значение ставки!");
        // Most rows are not clean numbers: empty, a trailing blank, words, two points. The last
        // one is well formed but large: in hundredths it is 2147483648, one more than a signed
        // 32-bit integer can hold.
        const std::tuple<const char*, const char*, QString, QString> rows[] = {
            {"close", "Edit3", QString(), sumMessage},
            {"close", "Edit3", QStringLiteral("100.0 "), sumMessage},
            {"close", "Edit3", QStringLiteral("сто"), sumMessage},
            {"discount", "Edit2", QString(), rateMessage},
            {"discount", "Edit2", QStringLiteral("пять"), rateMessage},
            {"discount", "Edit2", QStringLiteral("1.2.3"), rateMessage},
            {"discount", "Edit2", QStringLiteral("21474836.48"), rateMessage},
        };
        // The quotes in the tag keep an empty text or a trailing blank visible in the test output.
        for (const auto& [alias, edit, text, message] : rows) {
            const auto name = QString::fromLatin1(alias);
            QTest::newRow(rowName(name, QLatin1Char('\'') + text + QLatin1Char('\'')).constData())
                << name << QString::fromLatin1(edit) << text << message;
        }
        // Both commands use the same edit name and message, so the seven texts are crossed with
        // the two aliases, giving fourteen rows.
        const char* rejectedAmounts[] = {"", "abc", "1.5 ", "1.2.3", "-", "21474836.48", "1. 5"};
        for (const char* alias : {"deposit", "payout"}) {
            for (const char* amount : rejectedAmounts) {
                const auto name = QString::fromLatin1(alias);
                const auto text = QString::fromLatin1(amount);
                QTest::newRow(rowName(name, QLatin1Char('\'') + text + QLatin1Char('\'')).constData())
                    << name << QStringLiteral("SumEdit") << text << sumMessage;
            }
        }
    }
    void aRejectedValueSendsNothing() {
        QFETCH(QString, alias);
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Bench bench;
        auto* frame = frameOf(bench, alias);
        auto* execute = frame->executeButton();
        auto* field = frame->edit(qPrintable(edit));
        QVERIFY(field);
        // The log gets a line beforehand so that the comparison below can show that earlier lines
        // are removed.
        bench.logMemo()->appendPlainText(ok);
        retype(field, text);
        // The focus is moved off the edit first; otherwise finding it there afterwards would not
        // prove that the frame put it back.
        execute->setFocus();
        click(execute);

        QCOMPARE(bench.log(), QStringList{message});
        // The count is checked before the first box is indexed, since a failed QCOMPARE leaves the
        // function.
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
        QCOMPARE(bench.boxes().texts()[0], message);
        // No call at all may be recorded, not even the setting of a property that comes before the
        // rejected value.
        QVERIFY(bench.component().calls().empty());
        QCOMPARE(field->text(), text);
        QVERIFY(field->hasFocus());
        // hasFocus() asks about the focus of the application, this line about the focus widget the
        // window itself remembers; both must be the edit.
        QCOMPARE(field->window()->focusWidget(), field);
        QVERIFY(execute->isEnabled());
        QCOMPARE(bench.disabledCommandButtons(), QList<int>{});
    }
};

// The Q_OBJECT class is defined in this source file, so its generated code has to be included
// here, after the full class definition.
QTEST_MAIN(CommandRunsTest)
#include "command_runs_test.moc"
