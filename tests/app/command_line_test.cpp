// The bench's command line: its own options on Qt's parser, and Qt's
// standard options working beside them.
#include "app/command_line_parser.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

using app::CommandLine;

namespace {

// What one run of the bench left behind. The exit code stays -1 unless the process ended normally,
// so a failed start, a crash and a timeout all fail a comparison with 0 or 2.
struct Run {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the bench with no display and no platform chosen by the environment,
// with `extra` added to its environment. A bench that has not ended after a
// minute reads as exit code -1.
Run runBench(const QStringList& arguments, const QProcessEnvironment& extra = {}) {
    QProcess bench;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Without this a run that opens the window would wait for someone to close it, and end only at
    // the timeout below.
    environment.insert(QStringLiteral("DRVTEST_QUIT_WHEN_IDLE"), QStringLiteral("1"));
    // Inserted last, so a caller's value wins over the inherited ones and those set above.
    environment.insert(extra);
    bench.setProcessEnvironment(environment);
    bench.start(QStringLiteral(DRVTEST_EXECUTABLE), arguments);
    Run run;
    if (!bench.waitForFinished(60000)) {
        bench.kill();
        // Waits for the killed process to be gone before QProcess is destroyed. Its output is not
        // collected, so such a run comes back with empty strings.
        bench.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit; a crash is turned into -1.
    run.exitCode = bench.exitStatus() == QProcess::NormalExit ? bench.exitCode() : -1;
    run.output = QString::fromUtf8(bench.readAllStandardOutput());
    run.errors = QString::fromUtf8(bench.readAllStandardError());
    return run;
}

} // namespace

// Two kinds of test: some call the parser and the argument scans inside this process, others start
// the built bench through runBench() and judge its exit code and output. Qt Test runs each private
// slot, once for every row where a slot of the same name ending in _data supplies rows.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parses_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("trace");
        // Module and trace default to empty, and parses() compares them in every row. The invalid
        // rows therefore also demand that nothing of a rejected command line is handed on:
        // "--register a.so --unregister b.so" must give no module at all.
        const auto row = [](const char* name, QStringList arguments, CommandLine::Action action,
                            QString module = {}, QString trace = {}) {
            QTest::newRow(name) << arguments << static_cast<int>(action) << module << trace;
        };
        row("nothing", {}, CommandLine::Action::Run);
        row("trace", {"--trace", "sale.jsonl"}, CommandLine::Action::Run, {}, "sale.jsonl");
        row("trace with =", {"--trace=sale.jsonl"}, CommandLine::Action::Run, {}, "sale.jsonl");
        row("register", {"--register", "/opt/d/driver.so"}, CommandLine::Action::Register,
            "/opt/d/driver.so");
        row("unregister", {"--unregister", "gone.so"}, CommandLine::Action::Unregister, "gone.so");
        // The two options are independent: a trace file named beside a registry edit is still
        // reported, and the edit decides the action.
        row("register and trace", {"--trace", "t", "--register", "m.so"}, CommandLine::Action::Register,
            "m.so", "t");
        row("help", {"--help"}, CommandLine::Action::Help);
        row("short help", {"-h"}, CommandLine::Action::Help);
        row("version", {"--version"}, CommandLine::Action::Version);
        row("short version", {"-v"}, CommandLine::Action::Version);
        row("unknown option", {"--frobnicate"}, CommandLine::Action::Invalid);
        // An option that takes a value but comes last has none to take, which must be an error and
        // not an empty module.
        row("missing module", {"--register"}, CommandLine::Action::Invalid);
        row("missing trace file", {"--trace"}, CommandLine::Action::Invalid);
        row("stray argument", {"extra"}, CommandLine::Action::Invalid);
        row("both registry edits", {"--register", "a.so", "--unregister", "b.so"},
            CommandLine::Action::Invalid);
        row("two modules", {"--register", "a.so", "--register", "b.so"}, CommandLine::Action::Invalid);
    }
    void parses() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, module);
        QFETCH(QString, trace);
        app::CommandLineParser parser;
        // The parser expects the program's name first, as in a process's own argument list.
        const auto parsed = parser.parse(QStringList{QStringLiteral("drvtest")} + arguments);
        QCOMPARE(static_cast<int>(parsed.action), action);
        QCOMPARE(QString::fromStdString(parsed.module), module);
        QCOMPARE(QString::fromStdString(parsed.traceFile), trace);
        // An error text and the Invalid action go together: neither may appear without the other.
        QCOMPARE(parsed.error.empty(), parsed.action != CommandLine::Action::Invalid);
    }

    void progIdIsTheDriversUnlessAnotherIsNamed_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("progId");
        QTest::addColumn<QString>("error");
        // Each row fills either the ProgID or the error; an empty error marks the command line as
        // valid.
        QTest::newRow("none") << QStringList{} << "AddIn.tarvik_v2019y" << QString();
        QTest::newRow("another") << QStringList{"--progid", "Scripting.Dictionary"} << "Scripting.Dictionary"
                                 << QString();
        QTest::newRow("with =") << QStringList{"--progid=VBScript.RegExp"} << "VBScript.RegExp" << QString();
        QTest::newRow("a blank")
            << QStringList{"--progid", "Scripting Dictionary"} << QString()
            << "--progid: \"Scripting Dictionary\" holds a character a ProgID does not have";
        QTest::newRow("a path") << QStringList{"--progid", "/tmp/x.so"} << QString()
                                << "--progid: \"/tmp/x.so\" does not start with a letter, as a ProgID does";
        // One character past the limit of 39. Only the end of the message is expected here, since
        // the test looks for the text anywhere in the error.
        QTest::newRow("too long") << QStringList{"--progid", QString(40, 'A')} << QString()
                                  << "is 40 characters long; a ProgID is at most 39";
    }
    void progIdIsTheDriversUnlessAnotherIsNamed() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, progId);
        QFETCH(QString, error);
        app::CommandLineParser parser;
        const auto parsed = parser.parse(QStringList{QStringLiteral("drvtest")} + arguments);
        if (error.isEmpty()) {
            QCOMPARE(static_cast<int>(parsed.action), static_cast<int>(CommandLine::Action::Run));
            QCOMPARE(QString::fromStdString(parsed.progId), progId);
        } else {
            QCOMPARE(static_cast<int>(parsed.action), static_cast<int>(CommandLine::Action::Invalid));
            // On failure the whole error is printed, as a plain "not found" would not show what
            // the parser said.
            QVERIFY2(QString::fromStdString(parsed.error).contains(error), parsed.error.c_str());
        }
        // What the component host is started for before Qt reads the arguments is the same.
        std::vector<QByteArray> storage{QByteArrayLiteral("drvtest")};
        // The storage owns the bytes that argv points to, so it has to stay alive and unchanged
        // until the call below is done.
        for (const auto& argument : arguments)
            storage.push_back(argument.toUtf8());
        std::vector<const char*> argv;
        for (const auto& argument : storage)
            argv.push_back(argument.constData());
        // Rejected ProgIDs are left out: the test fixes what the early scan answers only for
        // command lines the parser accepts.
        if (error.isEmpty())
            QCOMPARE(QString::fromStdString(app::progIdAskedFor(static_cast<int>(argv.size()), argv.data())),
                     progId);
    }

    void plainActionsNeedNoWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("noWindow");
        QTest::newRow("run") << QStringList{} << false;
        QTest::newRow("trace") << QStringList{"--trace", "x"} << false;
        QTest::newRow("help") << QStringList{"--help"} << true;
        QTest::newRow("version") << QStringList{"-v"} << true;
        // The value joined with = must be recognised as well as the value given as the next
        // argument.
        QTest::newRow("register=") << QStringList{"--register=m.so"} << true;
        QTest::newRow("unregister") << QStringList{"--unregister", "m.so"} << true;
        // Begins with "--register" but is another word, so a scan that compared only the beginning
        // would wrongly answer true.
        QTest::newRow("similar name") << QStringList{"--registered"} << false;
    }
    void plainActionsNeedNoWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, noWindow);
        std::vector<QByteArray> storage{QByteArrayLiteral("drvtest")};
        for (const auto& argument : arguments)
            storage.push_back(argument.toUtf8());
        // Built as main() receives it, except that no null pointer closes the array: the count
        // passed along is its only bound.
        std::vector<const char*> argv;
        for (const auto& argument : storage)
            argv.push_back(argument.constData());
        QCOMPARE(app::asksForNoWindow(static_cast<int>(argv.size()), argv.data()), noWindow);
    }

    void helpListsTheBenchsOptions() {
        // No display and no platform are given, so exit code 0 also shows that help needs neither.
        const auto run = runBench({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        for (const char* option :
             {"--trace <FILE>", "--register <MODULE>", "--unregister <MODULE>", "--help", "--version"})
            QVERIFY2(run.output.contains(QLatin1String(option)), qPrintable(run.output));
            // Where components come from is this platform's: COM servers that
            // register themselves on Windows, registry files elsewhere.
#ifdef Q_OS_WIN
        const QStringList told{QStringLiteral("DllRegisterServer"), QStringLiteral("HKEY_CLASSES_ROOT")};
        const QStringList untold{QStringLiteral("DRVTEST_COMPONENTS"), QStringLiteral("user's registry")};
#else
        const QStringList told{QStringLiteral("DRVTEST_COMPONENTS"), QStringLiteral("user's registry")};
        const QStringList untold{QStringLiteral("DllRegisterServer"), QStringLiteral("HKEY_CLASSES_ROOT")};
#endif
        // Both directions are checked, so help that described the two platforms' ways side by side
        // would fail as well.
        for (const auto& text : told)
            QVERIFY2(run.output.contains(text), qPrintable(run.output));
        for (const auto& text : untold)
            QVERIFY2(!run.output.contains(text), qPrintable(run.output));
    }

    void versionIsPrinted() {
        const auto run = runBench({QStringLiteral("--version")});
        QCOMPARE(run.exitCode, 0);
        // The version macro has to be a string literal, as it is joined to the name at compile
        // time; trimming drops the line ending.
        QCOMPARE(run.output.trimmed(), QStringLiteral("drvtest " DRVTEST_VERSION));
    }

    void qtsOwnOptionsWork() {
        // Only -platform lets the bench start here: there is no display.
        const auto run = runBench({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                   QStringLiteral("-style"), QStringLiteral("fusion")});
        // A zero exit code means that both Qt options were accepted and the window came up and
        // quit by itself. A refused option would give 2, a run that never ended -1.
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    }

#ifdef Q_OS_WIN
    // On the system's own window system (not offscreen), where the bench
    // hands its window to the component host to own the component's pages:
    // the window shows, creates the driver (the emulator, registered as the
    // driver), and quits once idle. With --in-process no host is started,
    // so a host that cannot start does not matter.
    void theWindowQuitsWhenIdleOnTheSystemsWindows_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("host");
        QTest::newRow("in a component host") << QStringList{} << QString();
        // The host path names nothing that exists, so this row passes only if the bench does
        // without it.
        QTest::newRow("in process, no host started") << QStringList{QStringLiteral("--in-process")}
                                                     << QStringLiteral("C:\\nonexistent\\drvtest-host.exe");
    }
    void theWindowQuitsWhenIdleOnTheSystemsWindows() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, host);
        QProcessEnvironment extra;
        // An empty host leaves the variable as the environment has it, so the bench finds its host
        // in the usual way.
        if (!host.isEmpty())
            extra.insert(QStringLiteral("DRVTEST_HOST"), host);
        const auto run = runBench(arguments, extra);
        QVERIFY2(
            run.exitCode == 0,
            qPrintable(QStringLiteral("exit code %1 (-1: still running after a minute): ").arg(run.exitCode) +
                       run.errors));
    }
#endif

    void aWrongOptionIsNamedWithTheHelp() {
        // The offscreen platform is named so that a missing display cannot be what ends the run.
        const auto run = runBench(
            {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--frobnicate")});
        // The code 2 tells a refused command line from a crash or a timeout, which read as -1.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(QStringLiteral("frobnicate")), qPrintable(run.errors));
        // This option was not passed, so its name can come only from the help, which must go to
        // standard error with the complaint.
        QVERIFY(run.errors.contains(QStringLiteral("--register")));
    }
};

// Supplies main(), which creates the application object and runs the slots. The class is declared
// in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
