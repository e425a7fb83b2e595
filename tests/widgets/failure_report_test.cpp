// Failures are never silent: what the boxes do not say goes to standard
// error, and a bench that did not do its job ends with a non-zero status.
#include "captured_errors.h"
#include "widget_support.h"

#include "automation/module_host.h"
#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using automation::Variant;
using namespace testing_support;

namespace {

constexpr int saleButton = 1;
constexpr int stateButton = 8;

// Counts matches that do not overlap, so "aa" occurs twice in "aaaa". The part must not be empty,
// or the search would never move on.
int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The bench itself, started as an operator starts it, against the scripted
// component, ending as soon as its window is idle.
struct Run {
    // The initial values describe a failed run, so a bench that never finished cannot pass for one
    // that ended well.
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString errors;
};

// The function inChild runs in the forked child just before the program is loaded, so it should
// keep to plain system calls.
Run runBench(const QStringList& arguments, const std::function<void()>& inChild = {}) {
    QProcess bench;
    // The new environment replaces the inherited one entirely, so it starts as a copy and gains
    // one variable.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DRVTEST_QUIT_WHEN_IDLE"), QStringLiteral("1"));
    bench.setProcessEnvironment(environment);
    if (inChild)
        bench.setChildProcessModifier(inChild);
    bench.start(QStringLiteral(DRVTEST_EXECUTABLE), arguments);
    Run run;
    if (!bench.waitForFinished(60000)) {
        bench.kill();
        // Waits for the killed process to be gone before its QProcess is destroyed; the caller
        // then gets the initial values of Run.
        bench.waitForFinished();
        return run;
    }
    run.exitCode = bench.exitCode();
    run.exitStatus = bench.exitStatus();
    run.errors = QString::fromUtf8(bench.readAllStandardError());
    return run;
}

// In the child, before the bench starts: no file may grow past zero bytes,
// as on a full disk, and the refused write is an error, not a signal.
void fullDisk() {
    // An ignored signal stays ignored when the bench is loaded, and the limit set below is kept
    // too. Without this line the first refused write would kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit none{0, 0};
    ::getrlimit(RLIMIT_FSIZE, &none);
    // Only the soft limit is lowered; the hard one stays as read. The limit concerns files and not
    // pipes, so the error message still reaches the test.
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
}

} // namespace

class FailureReportTest : public QObject {
    Q_OBJECT
private slots:
    void anAutomationFailureKeepsItsBoxAndSaysItsCause_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("method");
        QTest::newRow("a command of the command run") << saleButton << QStringLiteral("Sale");
        QTest::newRow("the state query's own sequence") << stateButton << QStringLiteral("GetStateVx");
    }
    void anAutomationFailureKeepsItsBoxAndSaysItsCause() {
        QFETCH(int, button);
        QFETCH(QString, method);
        const std::string member = method.toStdString();
        Bench bench;
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(button));
        bench.component().failInvoke(member, automation::status::exception, u"Нет связи с ККТ");

        // Capturing starts after the bench is up, so only what the click causes is counted.
        CapturedErrors errors;
        click(frame->executeButton());

        QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
        QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
        // The window may close only after the click has returned, so this waits while events are
        // processed.
        QTRY_VERIFY(!bench.form().isVisible());
        QVERIFY(bench.form().closedByFailure());
        const std::string text = errors.text();
        const std::string cause = "\"" + member + "\" failed: 0x80020009 DISP_E_EXCEPTION: Нет связи с ККТ";
        QVERIFY2(occurrences(text, cause) == 1, text.c_str());
    }

    void aFailedCommandIsNoAutomationFailure() {
        Bench bench;
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(saleButton));
        // The call itself succeeds and returns 3, in contrast to failInvoke above, so the window
        // stays and standard error remains empty.
        bench.component().setResult("Sale", Variant(std::int32_t{3}));
        CapturedErrors errors;
        click(frame->executeButton());
        QVERIFY(bench.form().isVisible());
        QVERIFY(!bench.form().closedByFailure());
        QCOMPARE(errors.text(), std::string());
    }

    void theCauseOfAFailedCreationIsPrintedOnce() {
        BoxRecorder boxes;
        // Whatever component is asked for, the answer is a module path that does not exist, so
        // creation must fail.
        automation::ModuleHost factory(
            [](const std::string&) { return std::filesystem::path("/nonexistent/drvtest-module.so"); });
        // Stands before the form so that output from its constructor is captured as well.
        CapturedErrors errors;
        TForm1 form(factory);
        form.show();
        QTRY_VERIFY(!form.isVisible());
        const std::string text = errors.text();
        QVERIFY2(occurrences(text, "cannot create") == 1, text.c_str());
        QVERIFY2(occurrences(text, "/nonexistent/drvtest-module.so") == 1, text.c_str());
        QVERIFY2(text.starts_with("drvtest: "), text.c_str());
    }

    void aBenchThatDidItsJobEndsWithZeroAndAPrivateTrace() {
        QTemporaryDir folder;
        const QString trace = folder.filePath(QStringLiteral("trace.jsonl"));
        const Run run = runBench({QStringLiteral("--trace"), trace});
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        // Looks only for the bench's own prefix, since Qt may write lines of its own to standard
        // error.
        QVERIFY2(!run.errors.contains(QStringLiteral("drvtest:")), qPrintable(run.errors));
        QVERIFY(QFile(trace).size() > 0);
        // The permissions must match exactly, so a read bit for the group or for others already
        // fails the test.
        QVERIFY(std::filesystem::status(trace.toStdString()).permissions() ==
                (std::filesystem::perms::owner_read | std::filesystem::perms::owner_write));
    }

    void aTraceThatStopsTakingWritesIsReportedAndEndsNonZero() {
        QTemporaryDir folder;
        const QString trace = folder.filePath(QStringLiteral("trace.jsonl"));
        const Run run = runBench({QStringLiteral("--trace"), trace}, fullDisk);
        // Tells an orderly exit with status 1 from a process ended by a signal.
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        const QString said = QStringLiteral("cannot write the trace file ") + trace;
        // The message must appear exactly once, however many writes were refused.
        QVERIFY2(run.errors.count(said) == 1, qPrintable(run.errors));
    }
};

QTEST_MAIN(FailureReportTest)
#include "failure_report_test.moc"
