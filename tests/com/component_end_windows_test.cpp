// The window on Windows against a COM server that crashes, exits or hangs
// inside OpenSmen in its component host (drvtest-host.exe): the
// automation-failure path (the box, the window closes, the cause on
// standard error), the not-answering question and its Stop, and the
// question's box withdrawn by itself when the answer comes (the answer's
// event through QWinEventNotifier). The Linux twin is component_end_test.
#include "component_end_checks.h"

#include "automation/isolation/isolated_factory.h"
#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"
#include "shell/not_answering_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace testing_support;

namespace {

constexpr int openShiftButton = 6;

// The driver's ProgID served by the hostile COM server, in a component host.
class HostileAsDriver : public automation::ObjectFactory {
public:
    explicit HostileAsDriver(automation::IsolationOptions options) : isolated_(std::move(options)) {}
    std::unique_ptr<automation::Dispatch> create(const std::string&) override {
        // The ProgID asked for is ignored, so the form gets the hostile server whatever name it
        // passes.
        return isolated_.create("DrvTest.Hostile");
    }

private:
    automation::IsolatedObjectFactory isolated_;
};

struct IsolatedBench {
    BoxRecorder boxes;
    HostileAsDriver factory;
    TForm1 form;

    explicit IsolatedBench(automation::IsolationOptions options = {})
        : factory(std::move(options)), form(factory) {
        form.show();
        form.settingsAction->trigger();
    }

    frames::CatalogueFrame* showOpenShift() {
        click(form.commandPanel()->button(openShiftButton));
        return form.currentFrame();
    }
};

} // namespace

class ComponentEndWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { shell::NotAnsweringBox::setAnswer({}); }
    // The answer is static and outlives a test. The hang test's lambda refers to that test's local
    // list, so it must be dropped before another question can call it.
    void cleanup() { shell::NotAnsweringBox::setAnswer({}); }

    void aComponentThatEndsTakesTheFailurePath_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("cause");
        QTest::newRow("access violation")
            << QByteArray("segfault") << QStringLiteral("exception 0xC0000005 \\(access violation\\)");
        QTest::newRow("exit 3") << QByteArray("exit3") << QStringLiteral("it exited with status 3");
    }
    void aComponentThatEndsTakesTheFailurePath() {
        QFETCH(QByteArray, mode);
        QFETCH(QString, cause);
        const HostileMode hostile(mode.constData(), "OpenSmen");
        IsolatedBench bench;
        auto* frame = bench.showOpenShift();
        QVERIFY(frame);
        CapturedErrors errors;
        click(frame->executeButton());
        expectTheFailurePath(
            bench.form, bench.boxes, errors,
            QRegularExpression(
                QStringLiteral("drvtest: automation failure, the bench closes: call of \"OpenSmen\" failed: "
                               "0x800706BE RPC_S_CALL_FAILED: the component ended during OpenSmen: ") +
                cause));
    }

    void aComponentThatDoesNotAnswerIsAskedAboutThenStopped() {
        const HostileMode hostile("hang", "OpenSmen");
        automation::IsolationOptions options;
        options.slowAnswer = std::make_shared<shell::NotAnsweringBox>(std::chrono::milliseconds(200));
        IsolatedBench bench(options);
        auto* frame = bench.showOpenShift();
        QStringList questions;
        shell::NotAnsweringBox::setAnswer([&](const QString& text) {
            questions << text;
            return questions.size() == 1 ? shell::NotAnsweringBox::Choice::Wait
                                         : shell::NotAnsweringBox::Choice::Stop;
        });
        CapturedErrors errors;
        click(frame->executeButton());
        expectStoppedAfterTheSecondQuestion(bench.form, errors, questions, QStringLiteral("OpenSmen"));
    }

    void theQuestionWithdrawsItselfWhenTheAnswerComes() {
        const HostileMode hostile("slow", "OpenSmen");
        automation::IsolationOptions options;
        options.slowAnswer = std::make_shared<shell::NotAnsweringBox>(std::chrono::milliseconds(200));
        IsolatedBench bench(options);
        auto* frame = bench.showOpenShift();
        bool boxShown = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr)
                boxShown = true;
        });
        watcher.start(20);
        click(frame->executeButton());
        watcher.stop();
        QVERIFY(boxShown);
        expectTheAnswerArrived(bench.form);
    }
};

QTEST_MAIN(ComponentEndWindowsTest)
#include "component_end_windows_test.moc"
