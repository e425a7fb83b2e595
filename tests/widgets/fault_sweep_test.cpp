// Fault sweeps: for every command frame, each member access of its run fails
// in turn, in each of the three ways an automation call can fail, and the
// outcome must be exactly the exception path: the log lines, the one error
// box, the window closed, the accesses after the failing one not made, and
// the component's object released once the window is gone.
#include "widget_support.h"

#include "shell/drv_frame.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>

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

// A line a run writes just before it makes the access at `step`.
struct LineBefore {
    std::size_t step;
    QString text;
};

// The lines of `lines` written before a run stopped at `stop`.
QStringList writtenBefore(const std::vector<LineBefore>& lines, std::size_t stop) {
    QStringList written;
    for (const auto& line : lines) {
        if (line.step <= stop)
            written << line.text;
    }
    return written;
}

// One command frame's run, as data.
struct FrameRun {
    const char* name;
    int button; // the command panel's button that shows the frame
    // Fills the shown frame's fields and sets the component's answers so that
    // the run makes every access of `steps`.
    std::function<void(Bench&, QWidget* frame)> prepare;
    std::vector<Step> steps;
    // "Выполняем... Ждите..." is logged just before this step.
    std::size_t workingBefore;
    // The text of the error box for a failure at a step (some commands name
    // the step in it).
    std::function<QString(std::size_t failing)> boxText = [](std::size_t) { return internalError; };
    // Lines logged after "Выполняем... Ждите..." that a failure later in the
    // run leaves in the log.
    std::vector<LineBefore> laterLogLines = {};
    // For a frame with a report memo (`Memo1`): the report lines written
    // along the run, which a failure must leave in place.
    std::optional<std::vector<LineBefore>> report = std::nullopt;
    // Whether the commands are enabled again after the exception path.
    bool unlocksAfterFailure = false;
};

const std::vector<Step> connectionPush{
    {"NamePort", Access::Put}, {"SpeedPort", Access::Put}, {"TimeOut", Access::Put}, {"NumKKM", Access::Put}};

const std::vector<Step> fullReport{
    {"GetDescriptionError", Access::Call}, {"DescriptionError", Access::Read}, {"GetLastErr", Access::Call}};

enum class Report { Short, Full };

// A command's run: the connection push, the puts of its parameters, the
// method, and for the full report the three accesses that ask for the error.
std::vector<Step> command(const std::vector<const char*>& puts, const char* method, Report report) {
    std::vector<Step> steps = connectionPush;
    for (const char* member : puts)
        steps.push_back({member, Access::Put});
    steps.push_back({method, Access::Call});
    if (report == Report::Full)
        steps.insert(steps.end(), fullReport.begin(), fullReport.end());
    return steps;
}

const std::vector<const char*> itemPuts{"NameGoods", "KolGoods", "PriceGoods",  "Section",
                                        "TaxGroup",  "IsMark",   "AttrRaschet", "TypeRaschet"};

// A command method that fails with code 1, so that the full error report runs
// too, after the frame's edit boxes got the texts given (object name, text).
std::function<void(Bench&, QWidget*)> methodFails(const char* method,
                                                  std::vector<std::pair<const char*, QString>> edits = {}) {
    return [method, edits](Bench& bench, QWidget* frame) {
        for (const auto& [name, text] : edits)
            child<QLineEdit>(frame, name)->setText(text);
        bench.component().setResult(method, Variant(std::int32_t{1}));
    };
}

// The failure box of the state query names the step number of the failing
// access; `numbers` gives it for each step of the run.
std::function<QString(std::size_t)> numberedBox(std::vector<int> numbers) {
    return [numbers](std::size_t failing) {
        return QStringLiteral("Внутрення ошибка драйвера! Номер отладочной строки %1")
            .arg(numbers.at(failing));
    };
}

const std::vector<int> stateQueryNumbers{1, 2, 3, 4, 7};

// The state values a successful query reads, in order, with their answers.
const std::vector<std::pair<const char*, Variant>> stateValues{
    {"ModeVx", Variant(std::int32_t{1})},    {"ErrFpVx", Variant(std::int32_t{2})},
    {"ErrEklz", Variant(std::int32_t{3})},   {"StateBatVx", Variant(std::int32_t{0})},
    {"CurDocVx", Variant(std::int32_t{17})}, {"StateDocVx", Variant(std::int32_t{0})},
    {"DayKKM", Variant(std::int32_t{5})},    {"MonKKM", Variant(std::int32_t{3})},
    {"YearKKM", Variant(std::int32_t{24})},  {"HourKKM", Variant(std::int32_t{9})},
    {"MinKKM", Variant(std::int32_t{5})},    {"NumKKM", Variant(std::int64_t{123456})},
    {"LastSmen", Variant(std::int32_t{42})}, {"InnVx", Variant(u"7701234567")},
};

// The successful state query: every state value read, then the battery
// state read again just before its report line.
FrameRun stateQueryRead() {
    // A query that succeeds asks for no error description.
    std::vector<Step> steps = command({}, "GetStateVx", Report::Short);
    std::vector<int> numbers = stateQueryNumbers;
    const std::size_t firstRead = steps.size();
    for (std::size_t i = 0; i < stateValues.size(); ++i) {
        steps.push_back({stateValues[i].first, Access::Read});
        numbers.push_back(15 + static_cast<int>(i));
    }
    const std::size_t batteryAgain = steps.size();
    steps.push_back({"StateBatVx", Access::Read});
    numbers.push_back(34);
    return {
        .name = "state",
        .button = 8,
        .prepare =
            [](Bench& bench, QWidget*) {
                bench.component().setResult("GetStateVx", Variant(std::int32_t{0}));
                for (const auto& [member, value] : stateValues)
                    bench.component().setResult(member, value);
            },
        .steps = steps,
        .workingBefore = 4,
        .boxText = numberedBox(numbers),
        .laterLogLines = {{firstRead, QStringLiteral("Ок...")}},
        // The first three lines are written before the battery is read again.
        .report =
            std::vector<LineBefore>{{batteryAgain, QStringLiteral("Режим работы ККТ................: Р")},
                                    {batteryAgain, QStringLiteral("Код ошибки ФП...................: 2")},
                                    {batteryAgain, QStringLiteral("Код ошибки ЭКЛЗ/ФН..............: 3")}},
        .unlocksAfterFailure = true,
    };
}

// The state query that the device answers with an error code: the error is
// asked for and the report stays empty.
FrameRun stateQueryRefused() {
    std::vector<int> numbers = stateQueryNumbers;
    numbers.insert(numbers.end(), {9, 10, 11});
    return {
        .name = "state refused",
        .button = 8,
        .prepare = methodFails("GetStateVx"),
        .steps = command({}, "GetStateVx", Report::Full),
        .workingBefore = 4,
        .boxText = numberedBox(numbers),
        .report = std::vector<LineBefore>{},
        .unlocksAfterFailure = true,
    };
}

// The shift report under the default operator password, which passes the
// password check.
const std::vector<const char*> shiftReportPuts{"PasswordOper", "TypeReport"};

FrameRun shiftReportPrinted() {
    return {
        .name = "shift report",
        .button = 7,
        .prepare = [](Bench& bench,
                      QWidget*) { bench.component().setResult("Reports", Variant(std::int32_t{0})); },
        .steps = command(shiftReportPuts, "Reports", Report::Short),
        .workingBefore = 6,
    };
}

// A refused shift report: after the error line the operator number is read.
FrameRun shiftReportRefused() {
    std::vector<Step> steps = command(shiftReportPuts, "Reports", Report::Full);
    const std::size_t operatorNumber = steps.size();
    steps.push_back({"NumOper", Access::Read});
    return {
        .name = "shift report refused",
        .button = 7,
        .prepare =
            [](Bench& bench, QWidget*) {
                bench.component().setResult("Reports", Variant(std::int32_t{1}));
                bench.component().setResult("GetLastErr", Variant(std::int32_t{3}));
                bench.component().setResult("DescriptionError", Variant(u"Нет бумаги"));
                bench.component().setResult("NumOper", Variant(std::int32_t{30}));
            },
        .steps = steps,
        .workingBefore = 6,
        .laterLogLines = {{operatorNumber, QStringLiteral("Ошибка: (3) Нет бумаги")}},
    };
}

// The frames whose runs are swept. A frame joins the sweep with a row for
// each distinct sequence of accesses its run can make.
std::vector<FrameRun> frameRuns() {
    return {
        {"open", 16, methodFails("OpenCheck"), command({}, "OpenCheck", Report::Full), 4},
        {"cancel", 4, methodFails("CancelCheck"), command({}, "CancelCheck", Report::Full), 4},
        {.name = "sale",
         .button = 1,
         .prepare = methodFails("Sale"),
         .steps = command(itemPuts, "Sale", Report::Short),
         .workingBefore = 12,
         .unlocksAfterFailure = true},
        {.name = "return",
         .button = 12,
         .prepare = methodFails("CashBack"),
         .steps = command(itemPuts, "CashBack", Report::Full),
         .workingBefore = 12,
         .unlocksAfterFailure = true},
        {"discount", 3, methodFails("Discount", {{"Edit2", QStringLiteral("7")}}),
         command({"CodeDiscount", "StavkaDiscount", "AttrDiscount"}, "Discount", Report::Full), 7},
        {"close", 5, methodFails("CloseCheckExt", {{"Edit3", QStringLiteral("250.75")}}),
         command({"CodePay", "SumPay"}, "CloseCheckExt", Report::Full), 6},
        {"text", 2, methodFails("PrintText", {{"Edit1", QStringLiteral("ТЕКСТ")}}),
         command({"AttrFont", "NumStr_V2019Y", "FlagTextReport", "Text"}, "PrintText", Report::Short), 8},
        {"deposit", 10, methodFails("Deposit", {{"SumEdit", QStringLiteral("100")}}),
         command({"Sum"}, "Deposit", Report::Short), 5},
        {"payout", 11, methodFails("Payment", {{"SumEdit", QStringLiteral("100")}}),
         command({"Sum"}, "Payment", Report::Short), 5},
        {"contact", 13, methodFails("InputTelEmail", {{"Edit1", QStringLiteral("+79001234567")}}),
         command({"TypeTelEmail", "Text"}, "InputTelEmail", Report::Short), 6},
        {"inn", 14,
         methodFails("InputInnClient",
                     {{"Edit1", QStringLiteral("ООО")}, {"Edit2", QStringLiteral("123456789012")}}),
         command({"IsInn", "Text", "Inn_V2019Y"}, "InputInnClient", Report::Short), 7},
        {"ean", 15, methodFails("PrintEan", {{"Edit1", QStringLiteral("4600000000008")}}),
         command({"Text"}, "PrintEan", Report::Full), 5},
        {"open shift", 6, methodFails("OpenSmen"), command({}, "OpenSmen", Report::Full), 4},
        shiftReportPrinted(),
        shiftReportRefused(),
        stateQueryRead(),
        stateQueryRefused(),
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

QStringList lines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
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
        auto* frame = bench.showCommand(run.button);
        run.prepare(bench, frame);
        click(child<QPushButton>(frame, "Button1"));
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
            auto* frame = bench.showCommand(run.button);
            run.prepare(bench, frame);
            makeFail(bench.component(), run.steps, step, failure);
            click(child<QPushButton>(frame, "Button1"));

            QStringList expectedLog;
            if (stop >= run.workingBefore)
                expectedLog << working << writtenBefore(run.laterLogLines, stop);
            expectedLog << internalError;
            QCOMPARE(bench.log(), expectedLog);
            QCOMPARE(bench.boxes().boxes().size(), std::size_t{1});
            QCOMPARE(bench.boxes().boxes()[0].kind, shell::MessageBoxes::Kind::Error);
            QCOMPARE(bench.boxes().texts()[0], run.boxText(stop));
            if (run.report)
                QCOMPARE(lines(child<QPlainTextEdit>(frame, "Memo1")), writtenBefore(*run.report, stop));
            QCOMPARE(bench.panel().button(1)->isEnabled(), run.unlocksAfterFailure);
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
