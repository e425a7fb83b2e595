// Fault sweeps: for every command frame, each member access of its run fails
// in turn, in each of the three ways an automation call can fail, and the
// outcome must be exactly the exception path: the log lines, the one error
// box, the window closed, the accesses after the failing one not made, and
// the component's object released once the window is gone.
#include "widget_support.h"

#include "shell/drv_frame.h"

#include <QPushButton>
#include <QTest>

#include <functional>

using automation::Variant;
using namespace testing_support;

namespace {

enum class Access { Put, Read, Call };

struct Step {
    const char* member;
    Access access;
};

enum class Failure { UnknownName, FailedInvoke, ResultDoesNotConvert };

const QString working = QStringLiteral("Выполняем... Ждите...");
const QString internalError = QStringLiteral("Внутрення ошибка драйвера!");

// One command frame's run, as data.
struct FrameRun {
    const char* name;
    int button; // the command panel's button that shows the frame
    // Sets the fields and the component's answers so that the run makes
    // every access of `steps`.
    std::function<void(Bench&)> prepare;
    std::vector<Step> steps;
    // "Выполняем... Ждите..." is logged just before this step.
    std::size_t workingBefore;
    // The text of the error box for a failure at a step (some commands name
    // the step in it).
    std::function<QString(std::size_t failing)> boxText = [](std::size_t) { return internalError; };
};

const std::vector<Step> connectionPush{
    {"NamePort", Access::Put}, {"SpeedPort", Access::Put}, {"TimeOut", Access::Put}, {"NumKKM", Access::Put}};

const std::vector<Step> fullReport{
    {"GetDescriptionError", Access::Call}, {"DescriptionError", Access::Read}, {"GetLastErr", Access::Call}};

std::vector<Step> concat(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A command method that fails with code 1, so that the full error report runs too.
std::function<void(Bench&)> methodFails(const char* method) {
    return [method](Bench& bench) { bench.component().setResult(method, Variant(std::int32_t{1})); };
}

// The frames whose runs are swept. A frame joins the sweep with one row.
std::vector<FrameRun> frameRuns() {
    return {
        {"open", 16, methodFails("OpenCheck"),
         concat({connectionPush, {{"OpenCheck", Access::Call}}, fullReport}), 4},
        {"cancel", 4, methodFails("CancelCheck"),
         concat({connectionPush, {{"CancelCheck", Access::Call}}, fullReport}), 4},
    };
}

const char* failureName(Failure failure) {
    switch (failure) {
    case Failure::UnknownName:
        return "unknown name";
    case Failure::FailedInvoke:
        return "failed invoke";
    case Failure::ResultDoesNotConvert:
        return "result does not convert";
    }
    return "";
}

bool sameMember(const Step& a, const Step& b) {
    return QString::fromLatin1(a.member).compare(QString::fromLatin1(b.member), Qt::CaseInsensitive) == 0;
}

// The step at which the run really stops. An unknown name fails the first
// lookup of that name, and a result set for a member answers its first read
// or call, so a repeated member fails where it first appears that way.
std::optional<std::size_t> stoppingStep(const std::vector<Step>& steps, std::size_t failing,
                                        Failure failure) {
    if (failure == Failure::FailedInvoke)
        return failing;
    if (failure == Failure::ResultDoesNotConvert && steps[failing].access == Access::Put)
        return std::nullopt; // a put has no result
    for (std::size_t i = 0; i <= failing; ++i) {
        const bool counts = failure == Failure::UnknownName || steps[i].access != Access::Put;
        if (counts && sameMember(steps[i], steps[failing]))
            return i;
    }
    return failing;
}

void makeFail(scripted::Control& component, const std::vector<Step>& steps, std::size_t failing,
              Failure failure) {
    const std::string member = steps[failing].member;
    switch (failure) {
    case Failure::UnknownName:
        component.failLookup(member);
        break;
    case Failure::FailedInvoke: {
        // The occurrence of this member that the failing step is.
        int occurrence = 0;
        for (std::size_t i = 0; i <= failing; ++i)
            occurrence += sameMember(steps[i], steps[failing]) ? 1 : 0;
        component.failInvoke(member, automation::status::exception, u"сбой связи", occurrence);
        break;
    }
    case Failure::ResultDoesNotConvert:
        // An error code converts to no number and no text.
        component.setResult(member, Variant(automation::ErrorCode{automation::status::fail}));
        break;
    }
}

QStringList memberNames(const std::vector<Step>& steps, std::size_t count) {
    QStringList names;
    for (std::size_t i = 0; i < count; ++i)
        names << QString::fromLatin1(steps[i].member);
    return names;
}

} // namespace

Q_DECLARE_METATYPE(Failure)

class FaultSweepTest : public QObject {
    Q_OBJECT
private slots:
    // Without a failure every run makes exactly the accesses its row lists,
    // so the sweep below reaches each of them.
    void theRowsDescribeTheRuns_data() {
        QTest::addColumn<int>("row");
        const auto runs = frameRuns();
        for (std::size_t r = 0; r < runs.size(); ++r)
            QTest::newRow(runs[r].name) << static_cast<int>(r);
    }
    void theRowsDescribeTheRuns() {
        QFETCH(int, row);
        const FrameRun run = frameRuns()[static_cast<std::size_t>(row)];
        Bench bench;
        run.prepare(bench);
        click(child<QPushButton>(bench.showCommand(run.button), "Button1"));
        QCOMPARE(memberSequence(), memberNames(run.steps, run.steps.size()));
        QVERIFY(bench.form().isVisible());
    }

    void eachAccessFailsInTurn_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("failing");
        QTest::addColumn<Failure>("failure");
        const auto runs = frameRuns();
        for (std::size_t r = 0; r < runs.size(); ++r) {
            for (std::size_t step = 0; step < runs[r].steps.size(); ++step) {
                for (Failure failure :
                     {Failure::UnknownName, Failure::FailedInvoke, Failure::ResultDoesNotConvert}) {
                    if (!stoppingStep(runs[r].steps, step, failure))
                        continue;
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                 .arg(QString::fromLatin1(runs[r].name))
                                                 .arg(step)
                                                 .arg(QString::fromLatin1(runs[r].steps[step].member),
                                                      QString::fromLatin1(failureName(failure)))))
                        << static_cast<int>(r) << static_cast<int>(step) << failure;
                }
            }
        }
    }
    void eachAccessFailsInTurn() {
        QFETCH(int, row);
        QFETCH(int, failing);
        QFETCH(Failure, failure);
        const FrameRun run = frameRuns()[static_cast<std::size_t>(row)];
        const auto step = static_cast<std::size_t>(failing);
        const std::size_t stop = *stoppingStep(run.steps, step, failure);
        {
            Bench bench;
            run.prepare(bench);
            makeFail(bench.component(), run.steps, step, failure);
            click(child<QPushButton>(bench.showCommand(run.button), "Button1"));

            const QStringList expectedLog =
                stop < run.workingBefore ? QStringList{internalError} : QStringList{working, internalError};
            QCOMPARE(bench.log(), expectedLog);
            QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
            QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
            QCOMPARE(bench.boxes().texts()[0], run.boxText(stop));
            QTRY_VERIFY(!bench.form().isVisible());
            // An unknown name is never invoked; any other failing access is,
            // and nothing after it is.
            const std::size_t invoked = failure == Failure::UnknownName ? stop : stop + 1;
            QCOMPARE(memberSequence(), memberNames(run.steps, invoked));
        }
        QCOMPARE(scripted::control().liveObjects(), 0);
    }
};

QTEST_MAIN(FaultSweepTest)
#include "fault_sweep_test.moc"
