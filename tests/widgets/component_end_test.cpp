// A component that crashes, aborts, exits or hangs in its component host is a
// failed call, never a dead bench: in the window (its automation-failure
// path: the box, the window closes, exit status 1, the cause on standard
// error) and in the runner (the step fails with an error in a complete JUnit
// report, the trace holds the fatal call, exit status 1).
#include "component_end_checks.h"

#include "automation/component_exit_guard.h"
#include "automation/isolation/module_backend.h"
#include "automation/module_host.h"
#include "frames/catalogue_frame.h"
#include "runner/console_host.h"
#include "runner/console_report.h"
#include "runner/scenario_run.h"
#include "session/scenario/scenario.h"
#include "session/session_recorder.h"
#include "shell/drv_frame.h"
#include "shell/not_answering_box.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace testing_support;

namespace {

// Number of the panel button whose command calls OpenSmen, the member that the expected messages
// below name.
constexpr int openShiftButton = 6;

#if defined(DRVTEST_SANITIZED)
// Under a sanitizer a bad memory access may end in the sanitizer's own exit instead of the signal,
// so both endings are accepted. The outer brackets keep the alternation together when the text is
// joined into a longer pattern.
const QString crashCause = QStringLiteral("(signal [0-9]+ \\(SIG[A-Z]+\\)|it exited with status [0-9]+)");
#else
// This is a piece of a regular expression, not plain text, hence the escaped brackets. Use it only
// where the whole string becomes a pattern.
const QString crashCause = QStringLiteral("signal 11 \\(SIGSEGV\\)");
#endif

// The window against the hostile module in a component host, unlocked.
struct IsolatedBench {
    // The order of the members matters. The form is built with a reference to the factory, so the
    // factory must come first; destruction runs the other way round, and the window is gone before
    // the factory and the box recorder are.
    BoxRecorder boxes;
    automation::IsolatedObjectFactory factory;
    TForm1 form;

    // The path function ignores the name it is asked for and returns the hostile module whatever
    // is created. An empty recording path means that no session is recorded.
    explicit IsolatedBench(automation::IsolationOptions options = {}, const QString& recording = {})
        : factory(automation::isolation::moduleBackend(
                      [](const std::string&) { return std::filesystem::path(DRVTEST_HOSTILE_MODULE); }),
                  std::move(options)),
          form(factory) {
        if (!recording.isEmpty())
            form.recordTo(std::make_unique<runner::SessionRecorder>(recording.toStdString()));
        form.show();
        // The last step of the set-up, which leaves the window unlocked for the clicks that
        // follow.
        form.settingsAction->trigger();
    }

    frames::CatalogueFrame* showOpenShift() {
        click(form.commandPanel()->button(openShiftButton));
        return form.currentFrame();
    }
};

// exitCode stays -1 when the program did not start or did not finish in time, and is -2 when it
// was ended by a signal. Neither equals a status that the tests expect, so both show up as a
// failed comparison.
struct Run {
    int exitCode = -1;
    QString out;
    QString errors;
};

Run runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    // False means either that the 60 seconds have passed or that the program never started. The
    // kill is followed by a second wait so that the process is gone before the QProcess object is
    // destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash gets a number of its own
    // instead of whatever the call would return.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Builds on the environment of the test itself. A null mode or place leaves that variable unset,
// which is not the same as setting it to an empty text.
QProcessEnvironment hostileEnvironment(const char* mode, const char* at) {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DRVTEST_COMPONENTS"), QStringLiteral(DRVTEST_HOSTILE_REGISTRY));
    // Both variables are removed before they are set, so a value inherited from the surrounding
    // environment cannot reach a program that was meant to run without it.
    environment.remove(QStringLiteral("DRVTEST_HOSTILE_MODE"));
    environment.remove(QStringLiteral("DRVTEST_HOSTILE_AT"));
    if (mode != nullptr)
        environment.insert(QStringLiteral("DRVTEST_HOSTILE_MODE"), QString::fromLatin1(mode));
    if (at != nullptr)
        environment.insert(QStringLiteral("DRVTEST_HOSTILE_AT"), QString::fromLatin1(at));
    return environment;
}

// The test cases of a JUnit report: name -> the element of its outcome
// ("error", "failure", "skipped" or "" for a pass) and its message. Fails
// the test when the report does not parse.
struct TestCase {
    QString outcome;
    QString message;
};
// The map is ordered by the name of the case, not by its place in the report, and two cases of the
// same name would become one entry. The problem text is written only on an error, so the caller
// passes in an empty string.
std::map<QString, TestCase> junitCases(const QString& file, QString& problem) {
    QFile in(file);
    std::map<QString, TestCase> cases;
    if (!in.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("no report");
        return cases;
    }
    QXmlStreamReader xml(&in);
    QString current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QStringLiteral("testcase")) {
            current = xml.attributes().value(QStringLiteral("name")).toString();
            // A case starts as a pass with an empty outcome. An error, failure or skipped element
            // read later, before the next testcase, overwrites it.
            cases[current] = {};
        } else if (xml.name() == QStringLiteral("error") || xml.name() == QStringLiteral("failure") ||
                   xml.name() == QStringLiteral("skipped")) {
            cases[current] = {xml.name().toString(),
                              xml.attributes().value(QStringLiteral("message")).toString()};
        }
    }
    // The loop also ends on a parse error, because atEnd() is true then as well. This check tells
    // a complete report from one that was cut off halfway.
    if (xml.hasError())
        problem = xml.errorString();
    return cases;
}

// A file that cannot be opened gives an empty text, so a caller has to look for something that
// must be present and not just for something that must be absent.
std::string fileText(const QString& file) {
    std::ifstream in(file.toStdString());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Set in the copy of this program that a test starts to run the window in
// its own process.
constexpr const char* inProcessChild = "DRVTEST_TEST_IN_PROCESS_CHILD";

// Dropping empty parts removes the piece after the final line break, so the last element is the
// last record written. An unreadable file gives an empty list.
QStringList traceLines(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false passes the event on, so the widget still paints as usual while it is
    // counted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

class ComponentEndTest : public QObject {
    Q_OBJECT
private slots:
    // The answer is static and so shared by all tests of the program. It is cleared before and
    // after each one, because the answers set below capture local variables by reference and must
    // not be called once their test is over.
    void init() { shell::NotAnsweringBox::setAnswer({}); }
    void cleanup() { shell::NotAnsweringBox::setAnswer({}); }

    // ---- The window --------------------------------------------------------------

    void aComponentThatEndsTakesTheFailurePath_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("cause");
        // The cause column holds regular expressions, so brackets in the messages are escaped.
        QTest::newRow("segfault") << QByteArray("segfault") << crashCause;
        QTest::newRow("abort") << QByteArray("abort") << QStringLiteral("signal 6 \\(SIGABRT\\)");
        QTest::newRow("exit 0") << QByteArray("exit0") << QStringLiteral("it exited with status 0");
        QTest::newRow("exit 3") << QByteArray("exit3") << QStringLiteral("it exited with status 3");
    }
    void aComponentThatEndsTakesTheFailurePath() {
        QFETCH(QByteArray, mode);
        QFETCH(QString, cause);
        // Declared before the bench, the mode is in force before the module can be loaded, and it
        // is lifted only after the window has been destroyed.
        const HostileMode hostile(mode.constData());
        IsolatedBench bench;
        auto* frame = bench.showOpenShift();
        QVERIFY(frame);
        // Capturing starts right before the click. The pattern below is anchored at the start, so
        // any earlier output would make it fail.
        CapturedErrors errors;
        click(frame->executeButton());
        expectTheFailurePath(
            bench.form, bench.boxes, errors,
            QRegularExpression(
                QStringLiteral("^drvtest: automation failure, the bench closes: call of \"OpenSmen\" failed: "
                               "0x800706BE RPC_S_CALL_FAILED: the component ended during OpenSmen: ") +
                cause + QStringLiteral("\n")));
    }

    void aComponentThatEndsInAMenuCommandClosesTheWindowToo() {
        // The second argument names the member in which the component misbehaves. Where it is left
        // out, the tests expect that to be OpenSmen.
        const HostileMode hostile("exit0", "VersionFileServer");
        IsolatedBench bench;
        CapturedErrors errors;
        bench.form.versionAction->trigger();
        QTRY_VERIFY(!bench.form.isVisible());
        // An invisible window alone could have been closed in the ordinary way; this tells that it
        // closed because of the failure.
        QVERIFY(bench.form.closedByFailure());
        QVERIFY2(QString::fromStdString(errors.text())
                     .contains(QStringLiteral(
                         "the component ended during VersionFileServer: it exited with status 0")),
                 errors.text().c_str());
    }

    // While a call goes unanswered the window keeps painting (a timer's
    // repaint comes before the question, not after the call), and the
    // question still comes once its time has passed.
    void theWindowKeepsPaintingWhileAComponentTakesItsTime() {
        const HostileMode hostile("hang");
        automation::IsolationOptions options;
        // The question is due after 1000 ms and the timer below after 300 ms, which leaves 700 ms
        // between them, so a slow machine does not easily swap the two.
        options.slowAnswer = std::make_shared<shell::NotAnsweringBox>(std::chrono::milliseconds(1000));
        IsolatedBench bench(options);
        auto* frame = bench.showOpenShift();
        QStringList order;
        PaintCounter paints(&bench.form);
        // Stop is what ends this test: the component never answers, so the call comes back only
        // because the answer to the question gives it up.
        shell::NotAnsweringBox::setAnswer([&](const QString&) {
            order << QStringLiteral("question");
            return shell::NotAnsweringBox::Choice::Stop;
        });
        // The timer is started before the click because the click does not return until the call
        // is over. It can fire in between only if events are handled while the component is being
        // waited for.
        QTimer::singleShot(300, &bench.form, [&] {
            order << QStringLiteral("timer");
            // repaint() paints at once instead of queuing the work, so the counter can be read on
            // the next line.
            bench.form.repaint();
            if (paints.count > 0)
                order << QStringLiteral("painted");
        });
        CapturedErrors errors;
        click(frame->executeButton());
        QTRY_VERIFY(!bench.form.isVisible());
        // The list is compared in order: had the timer been held back until the question or the
        // end of the call, "question" would come first.
        QCOMPARE(order, (QStringList{QStringLiteral("timer"), QStringLiteral("painted"),
                                     QStringLiteral("question")}));
    }

    void aComponentThatDoesNotAnswerIsAskedAboutThenStopped() {
        // The answers drive this test: the first question is answered with Wait, which must bring
        // a second one, and that is answered with Stop, which ends the call.
        const HostileMode hostile("hang");
        automation::IsolationOptions options;
        options.slowAnswer = std::make_shared<shell::NotAnsweringBox>(std::chrono::milliseconds(100));
        IsolatedBench bench(options);
        auto* frame = bench.showOpenShift();
        QStringList questions;
        bool inputDropped = false;
        shell::NotAnsweringBox::setAnswer([&](const QString& text) {
            questions << text;
            if (questions.size() == 1) {
                // The operator clicks another command meanwhile: dropped.
                auto* other = bench.form.commandPanel()->button(1);
                // The click is sent while the call is still waiting, and the pending events are
                // then handled, so a click that was merely queued would take effect here. The
                // frame must still be the same afterwards.
                QTest::mouseClick(other, Qt::LeftButton);
                QCoreApplication::processEvents();
                // The result is kept in a variable and checked after the click, since QVERIFY
                // returns from the function it stands in and cannot be used in a lambda that
                // returns a choice.
                inputDropped = bench.form.currentFrame() == frame;
                return shell::NotAnsweringBox::Choice::Wait;
            }
            return shell::NotAnsweringBox::Choice::Stop;
        });
        CapturedErrors errors;
        click(frame->executeButton());
        expectStoppedAfterTheSecondQuestion(bench.form, errors, questions, QStringLiteral("OpenSmen"));
        QVERIFY(inputDropped);
    }

    // No answer is set here and init() has cleared any earlier one, so it is the component's late
    // reply that has to end the question, which is due after 100 ms.
    void theQuestionWithdrawsItselfWhenTheAnswerComes() {
        const HostileMode hostile("slow");
        automation::IsolationOptions options;
        options.slowAnswer = std::make_shared<shell::NotAnsweringBox>(std::chrono::milliseconds(100));
        IsolatedBench bench(options);
        auto* frame = bench.showOpenShift();
        click(frame->executeButton());
        expectTheAnswerArrived(bench.form);
    }

    void theBenchEndsWithStatusOneWhenTheComponentEndsAtStartUp_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("cause");
        // The pattern is anchored at both ends and a dot does not match a line break, so standard
        // error may hold this one message and no other text.
        const QString brokeTheRules = QStringLiteral(
            "^drvtest: automation failure, the bench closes: call of \"NamePort\" failed: 0x80004005 E_FAIL: "
            "the component broke the calling rules: .+\n$");
        QTest::newRow("a crash") << QByteArray("segfault") << QStringList{}
                                 << QStringLiteral("the component ended during NamePort: ") + crashCause;
        QTest::newRow("the calling rules broken")
            << QByteArray("overwrite-length") << QStringList{} << brokeTheRules;
        // Breaking the calling rules does not end the process, so the program can still report it
        // when the component is loaded in process. That is why the same message is expected with
        // and without a host.
        QTest::newRow("the calling rules broken in process")
            << QByteArray("overwrite-length") << QStringList{QStringLiteral("--in-process")} << brokeTheRules;
    }
    void theBenchEndsWithStatusOneWhenTheComponentEndsAtStartUp() {
        QFETCH(QByteArray, mode);
        QFETCH(QStringList, arguments);
        QFETCH(QString, cause);
        auto environment = hostileEnvironment(mode.constData(), "NamePort");
        // Lets a program that starts up successfully quit by itself. If the failure did not
        // happen, the test would see a wrong exit status at once instead of waiting for the 60
        // second limit.
        environment.insert(QStringLiteral("DRVTEST_QUIT_WHEN_IDLE"), QStringLiteral("1"));
        const Run run = runProgram(QStringLiteral(DRVTEST_EXECUTABLE), arguments, environment);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(QRegularExpression(cause).match(run.errors).hasMatch(), qPrintable(run.errors));
    }

    void aComponentThatEndsTheProgramInProcessEndsItWithStatusThree_data() {
        QTest::addColumn<QByteArray>("at");
        QTest::addColumn<QString>("during");
        // Names in brackets stand for a stage and not for a member: here the component ends the
        // program while it is being created.
        QTest::newRow("creation") << QByteArray("(create)")
                                  << QStringLiteral("the creation of AddIn.tarvik_v2019y");
        QTest::newRow("start-up reads")
            << QByteArray("NamePort") << QStringLiteral("the start-up reads of the connection settings");
    }
    void aComponentThatEndsTheProgramInProcessEndsItWithStatusThree() {
        QFETCH(QByteArray, at);
        QFETCH(QString, during);
        // The component exits with 0 on purpose. Without the guard the program would seem to have
        // succeeded, so the status expected below is 3.
        auto environment = hostileEnvironment("exit0", at.constData());
        environment.insert(QStringLiteral("DRVTEST_QUIT_WHEN_IDLE"), QStringLiteral("1"));
        const Run run =
            runProgram(QStringLiteral(DRVTEST_EXECUTABLE), {QStringLiteral("--in-process")}, environment);
        QCOMPARE(run.exitCode, 3);
        // Only the end of standard error is compared, so other output may come before the guard's
        // message, but nothing may follow it.
        QVERIFY2(run.errors.endsWith(QStringLiteral("drvtest: the component ended the program during ") +
                                     during + QStringLiteral("\n")),
                 qPrintable(run.errors));
    }

    // The window in process, armed as drvtest --in-process arms it: run in a
    // copy of this program, which the component ends.
    void aComponentThatEndsTheProgramInACommandEndsItWithStatusThree() {
        // The test has two roles. Started normally it skips this block and starts a copy of itself
        // with the variable set; in that copy the block runs the window and is expected never to
        // reach its end.
        if (qEnvironmentVariableIsSet(inProcessChild)) {
            BoxRecorder boxes;
            automation::ModuleHost factory(
                [](const std::string&) { return std::filesystem::path(DRVTEST_HOSTILE_MODULE); });
            // Armed before the form is built, because the component's code already runs while the
            // window starts up. The 3 is the status that the parent checks for.
            automation::component_exit_guard::arm("drvtest", 3);
            TForm1 form(factory);
            form.show();
            form.settingsAction->trigger();
            click(form.commandPanel()->button(openShiftButton));
            click(form.currentFrame()->executeButton());
            // Reached only if the component returned. Disarming first keeps the normal end of this
            // failed test from being taken for an exit caused by the component.
            automation::component_exit_guard::disarm();
            QFAIL("the component did not end the program");
        }
        auto environment = hostileEnvironment("exit0", "OpenSmen");
        environment.insert(QString::fromLatin1(inProcessChild), QStringLiteral("1"));
        // The name of the current test function is passed on so that the copy runs this test alone
        // and not the whole class.
        const Run run = runProgram(QCoreApplication::applicationFilePath(),
                                   {QString::fromLatin1(QTest::currentTestFunction())}, environment);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(
            run.errors.endsWith(QStringLiteral("drvtest: the component ended the program during OpenSmen\n")),
            qPrintable(run.out + run.errors));
    }

    void aCommandDuringWhichTheComponentEndedIsRecordedAsThatFailure() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("session.json"));
        {
            // The inner scope destroys the window, and the recorder it owns, before the session
            // file is read.
            const HostileMode hostile("exit0");
            IsolatedBench bench({}, file);
            auto* frame = bench.showOpenShift();
            CapturedErrors errors;
            click(frame->executeButton());
            QTRY_VERIFY(!bench.form.isVisible());
        }
        const std::string text = fileText(file);
        // A missing file would also pass this check, as its text is empty; the next check, which
        // needs the cause to be present, rules that out.
        QVERIFY2(text.find("\"expect\": \"ok\"") == std::string::npos, text.c_str());
        QVERIFY2(text.find("the component ended during OpenSmen: it exited with status 0") !=
                     std::string::npos,
                 text.c_str());
        const auto scenario = runner::loadScenario(file.toStdString());
        QCOMPARE(scenario.steps.size(), std::size_t{1});

        // Played back against a sound component, the step fails.
        scripted::control().reset();
        // The recorded step expects the failure. The component used here answers normally, so the
        // outcome differs from the recording and exactly one step must fail.
        const auto factory = makeObjectFactory();
        driver::DriverObject driver(factory->create(driver::driverProgId));
        runner::ConsoleHost host(driver, driver::TCOM{});
        std::ostringstream output;
        runner::ConsoleReport report(output, nullptr);
        const auto result = runner::runScenario(scenario, host, report);
        // The report is finished before the output is searched, so that the text is complete.
        report.finish(result);
        QCOMPARE(result.failed(), std::size_t{1});
        QVERIFY2(output.str().find("Внутрення ошибка драйвера!") != std::string::npos, output.str().c_str());
    }

    void inProcessKeepsTodaysPath() {
        auto environment = hostileEnvironment("chatter", nullptr);
        environment.insert(QStringLiteral("DRVTEST_QUIT_WHEN_IDLE"), QStringLiteral("1"));
        // The path leads to no program, so whatever needs the component host must fail. The first
        // run shows that the setting takes effect, with status 1; the second ends with 0 and so
        // did not need the host.
        environment.insert(QStringLiteral("DRVTEST_HOST"), QStringLiteral("/nonexistent/drvtest-host"));
        const Run isolated = runProgram(QStringLiteral(DRVTEST_EXECUTABLE), {}, environment);
        QCOMPARE(isolated.exitCode, 1);
        QVERIFY2(isolated.errors.contains(QStringLiteral("cannot start the component host")),
                 qPrintable(isolated.errors));
        const Run inProcess =
            runProgram(QStringLiteral(DRVTEST_EXECUTABLE), {QStringLiteral("--in-process")}, environment);
        QCOMPARE(inProcess.exitCode, 0);
    }

    void registrationRunsTheModuleInAHost() {
        // The component ends with status 0 while the module is being loaded, and the registration
        // must still end with 1: the component's own status must not pass for success.
        const Run run = runProgram(QStringLiteral(DRVTEST_EXECUTABLE),
                                   {QStringLiteral("--register"), QStringLiteral(DRVTEST_HOSTILE_MODULE)},
                                   hostileEnvironment("exit0", "(entry)"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(QRegularExpression(QStringLiteral("drvtest: the component ended while it loaded module \".*"
                                                   "drvtest_test_hostile.so\": it exited with status 0\n"))
                     .match(run.errors)
                     .hasMatch(),
                 qPrintable(run.errors));
    }

    // ---- The runner --------------------------------------------------------------

    void theRunnerFailsTheStepAndGoesOn_data() {
        // The place is the member in which the component misbehaves, the member is the one the
        // last trace record must name, and the cause is a pattern looked for in the output, the
        // report and the trace alike.
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("at");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("cause");
        QTest::newRow("segfault") << QByteArray("segfault") << QByteArray("OpenSmen")
                                  << QStringLiteral("OpenSmen")
                                  << QStringLiteral("the component ended during OpenSmen: ") + crashCause;
        QTest::newRow("abort") << QByteArray("abort") << QByteArray("OpenSmen") << QStringLiteral("OpenSmen")
                               << QStringLiteral(
                                      "the component ended during OpenSmen: signal 6 \\(SIGABRT\\)");
        QTest::newRow("exit 0") << QByteArray("exit0") << QByteArray("OpenSmen") << QStringLiteral("OpenSmen")
                                << QStringLiteral(
                                       "the component ended during OpenSmen: it exited with status 0");
        QTest::newRow("exit 3") << QByteArray("exit3") << QByteArray("OpenSmen") << QStringLiteral("OpenSmen")
                                << QStringLiteral(
                                       "the component ended during OpenSmen: it exited with status 3");
        // The limit comes from the --call-timeout 1 that the test passes. The pattern takes the
        // time with or without one decimal, such as "1 s" or "1.0 s".
        QTest::newRow("never returns")
            << QByteArray("hang") << QByteArray("OpenSmen") << QStringLiteral("OpenSmen")
            << QStringLiteral("the component did not answer during OpenSmen for "
                              "1(\\.[0-9])? s and was stopped");
        QTest::newRow("length overwrite")
            << QByteArray("overwrite-length") << QByteArray("NamePort") << QStringLiteral("NamePort")
            << QStringLiteral(
                   "the component broke the calling rules: argument 1: the component changed the length "
                   "stored in front of the text");
        // Here the component may end in a later call than the one that did the damage. The member
        // is left empty, which skips its check, and the pattern accepts any member name.
        QTest::newRow("late write") << QByteArray("late-write") << QByteArray("SpeedPort") << QString()
                                    << QStringLiteral("the component ended during [A-Za-z]+: ");
    }
    void theRunnerFailsTheStepAndGoesOn() {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, at);
        QFETCH(QString, member);
        QFETCH(QString, cause);
        QTemporaryDir folder;
        const QString scenario = folder.filePath(QStringLiteral("s.json"));
        {
            // The block closes the stream, so the scenario is fully on disk before the runner
            // starts.
            std::ofstream out(scenario.toStdString());
            out << R"({"steps": [{"command": "OpenSmen"}, {"command": "OpenSmen"}, {"command": "Cancel"},
                                 {"command": "Cancel"}]})";
        }
        const QString junit = folder.filePath(QStringLiteral("report.xml"));
        const QString trace = folder.filePath(QStringLiteral("trace.jsonl"));
        const Run run =
            runProgram(QStringLiteral(DRVTEST_RUN_EXECUTABLE),
                       {QStringLiteral("--call-timeout"), QStringLiteral("1"), QStringLiteral("--junit"),
                        junit, QStringLiteral("--trace"), trace, scenario},
                       hostileEnvironment(mode.constData(), at.constData()));
        // A component that ended or stopped answering: status 3; one that broke the
        // calling rules is alive, its step an automation failure: status 1.
        const int expectedStatus = mode == "overwrite-length" ? 1 : 3;
        QVERIFY2(run.exitCode == expectedStatus, qPrintable(run.out + run.errors));
        // The cause is expected on standard output, as part of the runner's report, and not on
        // standard error.
        QVERIFY2(QRegularExpression(cause).match(run.out).hasMatch(), qPrintable(run.out));
        // The summary has to be printed even though the component was lost on the way.
        QVERIFY2(run.out.contains(QStringLiteral(" passed, ")), qPrintable(run.out));

        QString problem;
        const auto cases = junitCases(junit, problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // All four steps must be in the report, including those that did not run. The commands
        // repeat, so the names must tell the steps apart or the map would hold fewer entries.
        QCOMPARE(cases.size(), std::size_t{4});
        int errors = 0;
        for (const auto& [name, testCase] : cases) {
            if (testCase.outcome == QStringLiteral("error")) {
                ++errors;
                QVERIFY2(QRegularExpression(cause).match(testCase.message).hasMatch(),
                         qPrintable(testCase.message));
            }
        }
        // Exactly one step carries the error; the steps after it must not repeat it as errors of
        // their own.
        QCOMPARE(errors, 1);
        // The last entry of the map is the one whose name sorts highest, so this relies on names
        // that sort in the order of the steps.
        QCOMPARE(cases.rbegin()->second.outcome, QStringLiteral("skipped"));

        const QStringList lines = traceLines(trace);
        QVERIFY(!lines.isEmpty());
        // The trace has one JSON object per line, and the fatal call must be the last one
        // recorded.
        const auto last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
        if (!member.isEmpty())
            QCOMPARE(last.value(QStringLiteral("member")).toString(), member);
        QVERIFY2(
            QRegularExpression(cause).match(last.value(QStringLiteral("description")).toString()).hasMatch(),
            qPrintable(lines.last()));
    }

    void theRunnerSaysWhatTheComponentWroteAsTheComponents() {
        QTemporaryDir folder;
        const QString scenario = folder.filePath(QStringLiteral("s.json"));
        // The stream is a temporary, destroyed at the end of the statement, so the file is written
        // and closed before the runner reads it.
        std::ofstream(scenario.toStdString()) << R"({"steps": [{"command": "OpenSmen"}]})";
        const Run run = runProgram(QStringLiteral(DRVTEST_RUN_EXECUTABLE), {scenario},
                                   hostileEnvironment("chatter", nullptr));
        QCOMPARE(run.exitCode, 0);
        // The doubled backslashes stand for visible text: the runner must print a control
        // character as an escape such as \x1B, and carry on after a null byte instead of ending
        // the line there.
        QVERIFY2(run.errors.contains(QStringLiteral("[component] noise \\x1B[31mred\\x1B[0m \\x07 bell\\x0D "
                                                    "over\\x00after the NUL\n")),
                 qPrintable(run.errors));
        // The raw escape character must not get through, or the component's output could recolour
        // the operator's terminal.
        QVERIFY(!run.errors.contains(QChar(0x1b)));
    }

    void aComponentThatCannotBeCreatedStopsTheRunner_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("cause");
        QTest::newRow("exit 0 in creation")
            << QByteArray("exit0")
            << QStringLiteral(
                   "the component ended while it loaded module \".*\" and created \"AddIn.tarvik_v2019y\": "
                   "it exited with status 0");
        QTest::newRow("a crash in the entry point")
            << QByteArray("segfault")
            << QStringLiteral("the component ended while it loaded module .*: ") + crashCause;
    }
    void aComponentThatCannotBeCreatedStopsTheRunner() {
        QFETCH(QByteArray, mode);
        QFETCH(QString, cause);
        QTemporaryDir folder;
        const QString scenario = folder.filePath(QStringLiteral("s.json"));
        std::ofstream(scenario.toStdString()) << R"({"steps": [{"command": "OpenSmen"}]})";
        // The mode also picks the stage: exit0 strikes while the object is created, the crash
        // already in the module's entry point. The expected messages differ accordingly, as only
        // the first mentions the creation.
        const Run run =
            runProgram(QStringLiteral(DRVTEST_RUN_EXECUTABLE), {scenario},
                       hostileEnvironment(mode.constData(), mode == "exit0" ? "(create)" : "(entry)"));
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(QRegularExpression(cause).match(run.errors).hasMatch(), qPrintable(run.errors));
    }

    // The copy keeps its size and its first 4096 bytes, file header included, while the rest
    // becomes zeros. The module looks genuine at first and fails only when it is put to use.
    void aZeroFilledModuleIsAFailedCreation() {
        QTemporaryDir folder;
        const std::filesystem::path copy = folder.filePath(QStringLiteral("zero_tail.so")).toStdString();
        std::filesystem::copy_file(DRVTEST_HOSTILE_MODULE, copy);
        {
            // Opening for both reading and writing keeps the existing content; opening for writing
            // alone would empty the file.
            std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
            const auto size = std::filesystem::file_size(copy);
            file.seekp(4096);
            // The subtraction is unsigned, so the module has to be larger than 4096 bytes, or the
            // length would wrap round to a huge number.
            const std::string zeros(size - 4096, '\0');
            file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        }
        const QString registry = folder.filePath(QStringLiteral("components.ini"));
        std::ofstream(registry.toStdString())
            << "[components]\nAddIn.tarvik_v2019y = " << copy.string() << "\n";
        const QString scenario = folder.filePath(QStringLiteral("s.json"));
        std::ofstream(scenario.toStdString()) << R"({"steps": [{"command": "OpenSmen"}]})";
        // No mode and no place are set, so the failure comes from the damaged file and not from
        // the module's hostile behaviour.
        auto environment = hostileEnvironment(nullptr, nullptr);
        environment.insert(QStringLiteral("DRVTEST_COMPONENTS"), registry);
        const Run run = runProgram(QStringLiteral(DRVTEST_RUN_EXECUTABLE), {scenario}, environment);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.errors.contains(QStringLiteral("zero_tail.so")), qPrintable(run.errors));
        auto windowEnvironment = environment;
        windowEnvironment.insert(QStringLiteral("DRVTEST_QUIT_WHEN_IDLE"), QStringLiteral("1"));
        const Run window = runProgram(QStringLiteral(DRVTEST_EXECUTABLE), {}, windowEnvironment);
        // The same failed creation gives 3 in the runner and 1 in the window; in both, the message
        // must name the file concerned.
        QCOMPARE(window.exitCode, 1);
        QVERIFY2(window.errors.contains(QStringLiteral("zero_tail.so")), qPrintable(window.errors));
    }

    void inProcessInTheRunnerKeepsTodaysPath() {
        QTemporaryDir folder;
        const QString scenario = folder.filePath(QStringLiteral("s.json"));
        std::ofstream(scenario.toStdString()) << R"({"steps": [{"command": "OpenSmen"}]})";
        auto environment = hostileEnvironment("chatter", nullptr);
        // As in the window's test, a host that does not exist shows which path is taken: the
        // isolated run cannot create the component, the one in process never looks for a host.
        environment.insert(QStringLiteral("DRVTEST_HOST"), QStringLiteral("/nonexistent/drvtest-host"));
        const Run isolated = runProgram(QStringLiteral(DRVTEST_RUN_EXECUTABLE), {scenario}, environment);
        QCOMPARE(isolated.exitCode, 3); // no host: the component cannot be created
        const Run inProcess = runProgram(QStringLiteral(DRVTEST_RUN_EXECUTABLE),
                                         {QStringLiteral("--in-process"), scenario}, environment);
        QVERIFY2(inProcess.exitCode == 0, qPrintable(inProcess.out + inProcess.errors));
    }
};

// The test class is defined in this source file, so the generated code included below must follow
// it.
QTEST_MAIN(ComponentEndTest)
#include "component_end_test.moc"
