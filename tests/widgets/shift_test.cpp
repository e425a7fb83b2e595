/*
 * Runs the shift opening and shift report commands of the bench window against a scripted
 * component and checks the log memo, the message boxes and the order in which component members
 * are touched. A test builds a Bench, scripts the component's results, brings up the command's
 * frame, clicks its execute button and then reads back what was recorded. Settings files and
 * environment variables have to be in place before the Bench is built, because the default
 * password is taken from them. All tests share the process environment, so the fixture resets the
 * variables around each run.
 */
#include "widget_support.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using automation::Variant;
using namespace testing_support;

namespace {

constexpr int openShiftButton = 6;
constexpr int shiftReportButton = 7;
// The automation type tag VT_I4, a signed 32-bit integer. The puts are checked for this tag as
// well as for the value, so sending the same number in another type fails.
constexpr std::uint16_t vtI4 = 3;

// These texts are compared whole with what the window shows, so their spelling and punctuation
// must match the window's letter for letter.
const QString working = QStringLiteral("Выполняем... Ждите...");
const QString ok = QStringLiteral("Ок...");
const QString internalError = QStringLiteral("Внутрення ошибка драйвера!");
const QString badPassword = QStringLiteral("Неккоректное значение поля \"Пароль\"!");
const QString earlierLog = QStringLiteral("прошлый отчет");

// The members touched before a command's own member, in this order. Whole-sequence checks prepend
// this list, so an extra or reordered connection step fails them as well.
const QStringList connection{QStringLiteral("NamePort"), QStringLiteral("SpeedPort"),
                             QStringLiteral("TimeOut"), QStringLiteral("NumKKM")};

// The first recorded call of a member.
scripted::Call callOf(const char* member) {
    // A member that was not called gives a default Call, because front() on an empty list is
    // undefined.
    const auto calls = scripted::callsTo(member);
    return calls.empty() ? scripted::Call{} : calls.front();
}

} // namespace

class ShiftTest : public QObject {
    Q_OBJECT

    // Each test reads the bench's settings from a folder of its own.
    std::unique_ptr<QTemporaryDir> config_;

    // The cast gives null when the shown frame is of another class.
    static frames::CatalogueFrame* showReport(Bench& bench) {
        return qobject_cast<frames::CatalogueFrame*>(bench.showCommand(shiftReportButton));
    }

    // Has to run after init() has made the folder and before the Bench is built. The QSettings
    // object writes its values out when it is destroyed at the end of this function, so the file
    // is on disk by the time the window looks for it. The key goes to the [operator] section of
    // the file.
    void writeSettingsFile(const QString& password) {
        QDir().mkpath(config_->path() + QStringLiteral("/drvtest"));
        QSettings file(config_->path() + QStringLiteral("/drvtest/drvtest.ini"), QSettings::IniFormat);
        file.setValue(QStringLiteral("operator/password"), password);
    }

private slots:
    // Qt Test calls this before every data row, not once per test function, so a file written for
    // one row is not there for the next.
    void init() {
        config_ = std::make_unique<QTemporaryDir>();
        // The bench's settings folder: under the configuration home on Linux,
        // under the local application data on Windows.
        qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
#ifdef Q_OS_WIN
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(config_->path()).toLocal8Bit());
#endif
        // A value inherited from the shell that started the tests would outrank the settings file
        // and spoil the rows that expect the file's password or the built-in 1111.
        qunsetenv("DRVTEST_OPERATOR_PASSWORD");
    }

    void cleanup() {
        // qputenv changes the whole process, so the variable would otherwise outlive the test that
        // set it.
        qunsetenv("DRVTEST_OPERATOR_PASSWORD");
        // Destroying the QTemporaryDir removes the folder with its settings file. The Bench is a
        // local of the test function and is already gone here.
        config_.reset();
    }

    // The afterCall column lists the members expected after OpenSmen. It is empty on success, as
    // the error description is fetched on failure alone.
    void openShift_data() {
        QTest::addColumn<std::int32_t>("value");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("afterCall");
        const QStringList described{QStringLiteral("GetDescriptionError"), QStringLiteral("DescriptionError"),
                                    QStringLiteral("GetLastErr")};
        QTest::newRow("opened") << std::int32_t{0} << QStringList{working, ok} << QStringList{};
        // Success is decided by the low byte of the result: 0x200 is 512, not zero, but its low
        // byte is 0, so the log ends with the ok line.
        QTest::newRow("low byte zero") << std::int32_t{0x200} << QStringList{working, ok} << QStringList{};
        // The number in the log is the 22 answered by GetLastErr, not the result code 2. No
        // operator number is asked for here, unlike after a failed report.
        QTest::newRow("failed, no operator line")
            << std::int32_t{2} << QStringList{working, QStringLiteral("Ошибка: (22) Смена уже открыта")}
            << described;
    }
    // The error number and text are scripted for the successful rows too. Those rows therefore
    // also prove that the window does not read them when the call succeeds.
    void openShift() {
        QFETCH(std::int32_t, value);
        QFETCH(QStringList, log);
        QFETCH(QStringList, afterCall);
        Bench bench;
        bench.component().setResult("OpenSmen", Variant(value));
        bench.component().setResult("GetLastErr", Variant(std::int32_t{22}));
        bench.component().setResult("DescriptionError", Variant(std::u16string(u"Смена уже открыта")));
        auto* frame = qobject_cast<frames::CatalogueFrame*>(bench.showCommand(openShiftButton));
        QVERIFY(frame);
        QCOMPARE(frame->label("Label1")->text(), QStringLiteral("Данная команда не имеет параметров"));
        click(frame->executeButton());

        QCOMPARE(bench.log(), log);
        // Called without an argument, memberSequence() also covers the connection members. Given a
        // name, it starts at that member, as the failed report test uses it.
        QCOMPARE(memberSequence(), connection + QStringList{QStringLiteral("OpenSmen")} + afterCall);
        QVERIFY(bench.panel().button(1)->isEnabled());
    }

    void theReportFrameOffersTheTypeAndAMaskedPassword() {
        Bench bench;
        auto* frame = showReport(bench);
        QVERIFY(frame);
        QCOMPARE(frame->objectName(), QStringLiteral("SmenReportFrame"));
        QCOMPARE(frame->label("Label1")->text(), QStringLiteral("Признак операции:"));
        QCOMPARE(frame->label("Label2")->text(), QStringLiteral("Пароль оператора:"));
        QCOMPARE(frame->label("Label6")->text(), QStringLiteral("Внимание!"));
        QVERIFY(frame->label("Label6")->font().bold());
        QCOMPARE(frame->label("Label7")->text(), QStringLiteral("Пароль оператора- ТОЛЬКО ЦИФРЫ!"));
        QCOMPARE(frame->pickList("ComboBox1")->geometry(), QRect(16, 35, 116, 22));
        QCOMPARE(frame->pickList("ComboBox1")->count(), 2);
        QCOMPARE(frame->pickList("ComboBox1")->itemText(0), QStringLiteral("Без гашения"));
        QCOMPARE(frame->pickList("ComboBox1")->itemText(1), QStringLiteral("С гашением"));
        QCOMPARE(frame->pickList("ComboBox1")->currentIndex(), 0);
        QVERIFY(!frame->pickList("ComboBox1")->isEditable());
        QCOMPARE(frame->edit("Edit1")->geometry(), QRect(152, 36, 137, 21));
        // This limit is what the start-up test for over-long passwords depends on: ten characters
        // fit, eleven do not.
        QCOMPARE(frame->edit("Edit1")->maxLength(), 10);
        QCOMPARE(frame->edit("Edit1")->text(), QStringLiteral("1111"));
        QCOMPARE(frame->edit("Edit1")->echoMode(), QLineEdit::Password);
        // The echo mode alone does not show what is painted, so the visible text is checked for
        // the digit of the default password as well.
        QVERIFY(!frame->edit("Edit1")->displayText().contains(QLatin1Char('1')));
    }

    // The order of precedence is environment variable, then settings file, then the built-in 1111.
    // An empty column means the source is left out altogether, so these rows say nothing about a
    // source that is present but empty.
    void theDefaultPasswordComesFromTheBenchSettings_data() {
        QTest::addColumn<QString>("inFile");        // empty: no settings file
        QTest::addColumn<QString>("inEnvironment"); // empty: not set
        QTest::addColumn<QString>("expected");
        QTest::newRow("built-in default") << QString() << QString() << QStringLiteral("1111");
        QTest::newRow("settings file") << QStringLiteral("2468") << QString() << QStringLiteral("2468");
        QTest::newRow("environment over file")
            << QStringLiteral("2468") << QStringLiteral("9753") << QStringLiteral("9753");
        QTest::newRow("environment alone") << QString() << QStringLiteral("4321") << QStringLiteral("4321");
    }
    void theDefaultPasswordComesFromTheBenchSettings() {
        QFETCH(QString, inFile);
        QFETCH(QString, inEnvironment);
        QFETCH(QString, expected);
        if (!inFile.isEmpty())
            writeSettingsFile(inFile);
        if (!inEnvironment.isEmpty())
            qputenv("DRVTEST_OPERATOR_PASSWORD", inEnvironment.toLocal8Bit());
        Bench bench;
        QCOMPARE(showReport(bench)->edit("Edit1")->text(), expected);
    }

    // The field holds ten characters. A longer configured password is not cut
    // to ten (which would send another password): the window says so when it
    // starts, the field starts empty and the report is refused until the
    // operator types one, as the headless runner refuses the setting.
    void aPasswordTheFieldCannotHoldIsToldAtStartUp_data() {
        QTest::addColumn<QString>("inFile");
        QTest::addColumn<QString>("inEnvironment");
        QTest::addColumn<bool>("told");
        QTest::newRow("eleven in the environment") << QString() << QStringLiteral("12345678901") << true;
        QTest::newRow("twelve in the settings file") << QStringLiteral("123456789012") << QString() << true;
        // The boundary: ten characters still fit, so no box appears and the field holds the whole
        // value.
        QTest::newRow("ten in the settings file") << QStringLiteral("1234567890") << QString() << false;
        // Letters are not a valid password either, but at start-up the complaint is about the
        // length: eleven characters, which take 22 bytes in UTF-8.
        QTest::newRow("eleven Cyrillic letters") << QString() << QStringLiteral("парольпарол") << true;
    }
    void aPasswordTheFieldCannotHoldIsToldAtStartUp() {
        QFETCH(QString, inFile);
        QFETCH(QString, inEnvironment);
        QFETCH(bool, told);
        if (!inFile.isEmpty())
            writeSettingsFile(inFile);
        if (!inEnvironment.isEmpty())
            qputenv("DRVTEST_OPERATOR_PASSWORD", inEnvironment.toUtf8());
        // Has to exist before the Bench, because the message is written while the window starts.
        StandardErrorCapture standardError;
        Bench bench;
        // The place the bad value came from, which both the box details and standard error must
        // name so that the operator knows what to correct.
        const QString origin = inEnvironment.isEmpty() ? QStringLiteral("drvtest.ini")
                                                       : QStringLiteral("DRVTEST_OPERATOR_PASSWORD");
        auto* frame = showReport(bench);
        if (!told) {
            QVERIFY(bench.boxes().boxes().empty());
            QCOMPARE(frame->edit("Edit1")->text(), inFile);
            return;
        }
        // Counted before the click, so this one box comes from the start and not from the refused
        // report.
        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        const auto box = bench.boxes().boxes()[0];
        QCOMPARE(box.kind, shell::MessageBoxes::Kind::Error);
        QVERIFY2(box.text.contains(QStringLiteral("длиннее 10 символов")), qPrintable(box.text));
        QVERIFY2(box.details.contains(origin), qPrintable(box.details));
        QVERIFY2(standardError.text().contains(origin), qPrintable(standardError.text()));
        QCOMPARE(frame->edit("Edit1")->text(), QString());

        // The field was left empty, so the click meets the ordinary password check: a second box,
        // and neither the password nor the report reaches the component.
        click(frame->executeButton());
        QCOMPARE(bench.boxes().texts().last(), badPassword);
        QVERIFY(scripted::callsTo("Reports").empty());
        QVERIFY(scripted::callsTo("PasswordOper").empty());
    }

    // A blank after or between the digits is refused, while leading blanks are accepted by the
    // by-value test below. 2147483648 is one above the largest signed 32-bit number, yet with its
    // ten characters it still fits the field, so the refusal comes from the range and not from the
    // length.
    void aBadPasswordIsRejectedBeforeAnythingElse_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << QString();
        QTest::newRow("trailing blank") << QStringLiteral("1111 ");
        QTest::newRow("blank between digits") << QStringLiteral("11 11");
        QTest::newRow("letters") << QStringLiteral("пароль");
        QTest::newRow("above 32 bits") << QStringLiteral("2147483648");
        QTest::newRow("two signs") << QStringLiteral("+-1");
    }
    void aBadPasswordIsRejectedBeforeAnythingElse() {
        QFETCH(QString, password);
        Bench bench;
        auto* frame = showReport(bench);
        // This line has to survive the click with nothing added after it, which shows that the
        // check comes before the log is touched.
        bench.logMemo()->appendPlainText(earlierLog);
        frame->edit("Edit1")->setText(password);
        // Moves the focus off the password field, so that finding it there afterwards proves the
        // rejection put it back.
        frame->pickList("ComboBox1")->setFocus();
        click(frame->executeButton());

        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
        QCOMPARE(bench.boxes().texts()[0], badPassword);
        QCOMPARE(bench.form().focusWidget(), frame->edit("Edit1"));
        QCOMPARE(bench.log(), QStringList{earlierLog});
        // Not even the connection members may be touched, so the check also precedes the
        // connection step.
        QVERIFY(bench.component().calls().empty());
        QVERIFY(bench.panel().button(1)->isEnabled());
    }

    // The text is converted the Pascal way: leading blanks are skipped, a sign is allowed and $
    // starts a hexadecimal number, so $1F is 16 + 15 = 31. 2147483647 is the largest value that
    // passes.
    void thePasswordAndTypeGoByValue_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("type");
        QTest::addColumn<std::int32_t>("sentPassword");
        QTest::newRow("default, without clearing") << QStringLiteral("1111") << 0 << std::int32_t{1111};
        QTest::newRow("with clearing") << QStringLiteral("30") << 1 << std::int32_t{30};
        QTest::newRow("largest") << QStringLiteral("2147483647") << 0 << std::int32_t{2147483647};
        QTest::newRow("leading blanks") << QStringLiteral("  42") << 1 << std::int32_t{42};
        QTest::newRow("negative") << QStringLiteral("-5") << 0 << std::int32_t{-5};
        QTest::newRow("hexadecimal") << QStringLiteral("$1F") << 0 << std::int32_t{31};
    }
    void thePasswordAndTypeGoByValue() {
        QFETCH(QString, password);
        QFETCH(int, type);
        QFETCH(std::int32_t, sentPassword);
        Bench bench;
        auto* frame = showReport(bench);
        frame->edit("Edit1")->setText(password);
        frame->pickList("ComboBox1")->setCurrentIndex(type);
        click(frame->executeButton());

        const QStringList reportMembers{QStringLiteral("PasswordOper"), QStringLiteral("TypeReport"),
                                        QStringLiteral("Reports")};
        // Both puts have to come before Reports, password first, since the call itself carries
        // neither value.
        QCOMPARE(memberSequence(), connection + reportMembers);
        const auto passwordPut = callOf("PasswordOper");
        QVERIFY(passwordPut.isPut);
        QCOMPARE(passwordPut.args.size(), std::size_t{1});
        QCOMPARE(passwordPut.args[0].vt, vtI4);
        QVERIFY(passwordPut.args[0].value == Variant(sentPassword));
        const auto typePut = callOf("TypeReport");
        QCOMPARE(typePut.args[0].vt, vtI4);
        // The type sent is the row index of the pick list: 0 without clearing, 1 with clearing.
        // Reordering the list would change what the device is told to do.
        QVERIFY(typePut.args[0].value == Variant(std::int32_t{type}));
        QCOMPARE(bench.log(), (QStringList{working, ok}));
        // The secret never reaches the log.
        QVERIFY(!bench.logMemo()->toPlainText().contains(password.trimmed()));
        QVERIFY(bench.panel().button(1)->isEnabled());
    }

    void aFailedReportAddsTheOperatorNumber_data() {
        QTest::addColumn<std::int32_t>("operatorNumber");
        QTest::addColumn<QString>("operatorLine");
        QTest::newRow("operator 3") << std::int32_t{3} << QStringLiteral("Номер оператора: 3");
        // Only the low byte of the operator number is shown: 300 - 256 = 44.
        QTest::newRow("narrowed to a byte") << std::int32_t{300} << QStringLiteral("Номер оператора: 44");
    }
    void aFailedReportAddsTheOperatorNumber() {
        QFETCH(std::int32_t, operatorNumber);
        QFETCH(QString, operatorLine);
        Bench bench;
        // The low byte of 0x110 is 0x10, not zero, so the report counts as failed.
        bench.component().setResult("Reports", Variant(std::int32_t{0x110}));
        bench.component().setResult("GetLastErr", Variant(std::int32_t{-1}));
        bench.component().setResult("DescriptionError", Variant(std::u16string(u"Неверный пароль")));
        bench.component().setResult("NumOper", Variant(operatorNumber));
        click(showReport(bench)->executeButton());

        QCOMPARE(bench.log(),
                 (QStringList{working, QStringLiteral("Ошибка: (-1) Неверный пароль"), operatorLine}));
        // The operator number is read last, after the error has been described. A failure in that
        // reading therefore still leaves the error line in the log, as the next test shows.
        QCOMPARE(memberSequence(QStringLiteral("Reports")),
                 (QStringList{QStringLiteral("Reports"), QStringLiteral("GetDescriptionError"),
                              QStringLiteral("DescriptionError"), QStringLiteral("GetLastErr"),
                              QStringLiteral("NumOper")}));
        QVERIFY(bench.panel().button(1)->isEnabled());
    }

    // The password is put before the working line is logged, so that row's log holds the internal
    // error alone. In the other row the report has already failed with a code. Its error line
    // shows 0 and no text, because neither GetLastErr nor DescriptionError is scripted.
    void anAutomationFailureEndsTheProgram_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("password put") << QStringLiteral("PasswordOper") << QStringList{internalError};
        QTest::newRow("operator number")
            << QStringLiteral("NumOper")
            << QStringList{working, QStringLiteral("Ошибка: (0) "), internalError};
    }
    void anAutomationFailureEndsTheProgram() {
        QFETCH(QString, failing);
        QFETCH(QStringList, log);
        Bench bench;
        // A failing result code is needed for the second row, since NumOper is read only after a
        // failed report. The first row ends before Reports is called.
        bench.component().setResult("Reports", Variant(std::int32_t{1}));
        bench.component().failInvoke(failing.toStdString(), automation::status::exception, u"обрыв связи");
        click(showReport(bench)->executeButton());

        QCOMPARE(bench.log(), log);
        QCOMPARE(bench.boxes().texts(), QStringList{internalError});
        // The window may close after click() has returned, so the check keeps the event loop
        // running until it does.
        QTRY_VERIFY(!bench.form().isVisible());
        // Nothing more is put after the failed password: the type stays unsent.
        if (failing == QStringLiteral("PasswordOper"))
            QVERIFY(!memberSequence().contains(QStringLiteral("TypeReport")));
    }
};

QTEST_MAIN(ShiftTest)
#include "shift_test.moc"
