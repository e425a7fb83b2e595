/*
 * Records what an operator does in the main window to a scenario file and checks the file as text
 * and by loading it back. The first test also replays it through the console runner, so window and
 * runner are compared by way of the file alone. The component is played by the scripted control,
 * which the window and the replay share, so it is reset and given its answers again before each
 * phase that depends on them. The file is read only after the block holding the form has ended.
 */
#include "widget_support.h"

#include "frames/catalogue_frame.h"
#include "runner/console_host.h"
#include "runner/console_report.h"
#include "runner/scenario_run.h"
#include "session/scenario/scenario.h"
#include "session/session_recorder.h"
#include "shell/drv_frame.h"
#include "shell/fonts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>

using automation::Variant;
using namespace testing_support;

namespace {

// Numbers by which the command panel finds its buttons.
constexpr int saleButton = 1;
constexpr int closeButton = 5;
constexpr int openShiftButton = 6;
constexpr int shiftReportButton = 7;
constexpr int openReceiptButton = 16;

// The component answers a receipt's closing with error 42.
void closingFails() {
    // The call's own result and the last error carry the same code. Recording and replay both call
    // this after a reset, because the recorded error is met again only if the component gives the
    // same answers.
    scripted::control().setResult("CloseCheckExt", Variant(std::int32_t{42}));
    scripted::control().setResult("GetLastErr", Variant(std::int32_t{42}));
    scripted::control().setResult("DescriptionError",
                                  Variant(std::u16string(u"Сумма оплаты меньше итога чека")));
}

// A file that cannot be opened yields an empty string rather than an exception, so a missing
// recording shows up as a failed text check in the caller.
std::string fileText(const QString& file) {
    std::ifstream in(file.toStdString());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

class RecordTest : public QObject {
    Q_OBJECT
private slots:
    // Covers the three outcomes a step can be recorded with: done, rejected by the window before
    // sending, and answered with an error by the component. The replay must count all of them as
    // passes, since a step passes when its outcome is the recorded one, not when the command
    // succeeds.
    void aRecordedSessionReplaysToAllPasses() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("session.json"));
        {
            // Declared before the form, as is the factory the form refers to, so both outlive it
            // when the block ends.
            BoxRecorder boxes;
            shell::installFontSubstitutions();
            scripted::control().reset();
            const auto factory = makeObjectFactory();
            TForm1 form(*factory);
            form.recordTo(std::make_unique<runner::SessionRecorder>(file.toStdString()));
            form.show();
            scripted::control().setResult("ShowPropPage", Variant(std::int32_t{0}));
            form.settingsAction->trigger();
            // Opening the settings is only preparation. The reset drops it from the scripted
            // control, and it leaves no step in the file either, as the count of six below shows.
            scripted::control().reset();
            closingFails();

            // Performs one command as the operator would: choose it on the panel, fill in the
            // frame that this brings up, press its execute button. The panel click has to come
            // first because currentFrame() is looked up afterwards. An empty `fill` is skipped, as
            // calling an empty std::function would throw.
            const auto run = [&](int button, const std::function<void(QWidget*)>& fill = {}) {
                click(form.commandPanel()->button(button));
                if (fill)
                    fill(form.currentFrame());
                click(child<QPushButton>(form.currentFrame(), "Button1"));
            };
            run(openShiftButton);
            run(openReceiptButton);
            run(saleButton, [](QWidget* frame) {
                child<QLineEdit>(frame, "Edit1")->setText(QStringLiteral("Хлеб"));
                child<QLineEdit>(frame, "Edit3")->setText(QStringLiteral("45.50"));
            });
            // A price with both a comma and a second separator is not a number, so this sale is
            // refused in the window.
            run(saleButton,
                [](QWidget* frame) { child<QLineEdit>(frame, "Edit3")->setText(QStringLiteral("1,5.5")); });
            run(closeButton,
                [](QWidget* frame) { child<QComboBox>(frame, "ComboBox1")->setCurrentIndex(1); });
            run(shiftReportButton, [](QWidget* frame) {
                child<QComboBox>(frame, "ComboBox1")->setCurrentIndex(1);
                child<QLineEdit>(frame, "Edit1")->setText(QStringLiteral("8642"));
            });
            // Exactly one box: the refused price raises it, while error 42 from the closing raises
            // none.
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Неккоректное значение цены!")});
        }

        const std::string text = fileText(file);
        // The name edit turns what is typed into capitals, and the scenario holds what the window held.
        QVERIFY2(text.find("\"Edit1\": \"ХЛЕБ\"") != std::string::npos, text.c_str());
        QVERIFY2(text.find("{\"rejected\": \"Неккоректное значение цены!\"}") != std::string::npos,
                 text.c_str());
        QVERIFY2(text.find("{\"error\": 42}") != std::string::npos, text.c_str());
        // The password was typed into the shift report's Edit1. The searches above have already
        // shown that the file has content, so this absence cannot come from an empty read.
        QVERIFY2(text.find("8642") == std::string::npos, "the operator password is not written");

        // Played back headless against the same answers, every step meets what the window saw.
        scripted::control().reset();
        closingFails();
        const auto scenario = runner::loadScenario(file.toStdString());
        // One step for each `run` above, with the refused sale and the failed closing included.
        QCOMPARE(scenario.steps.size(), std::size_t{6});
        const auto factory = makeObjectFactory();
        driver::DriverObject driver(factory->create(driver::driverProgId));
        runner::ConsoleHost host(driver, driver::TCOM{});
        std::ostringstream output;
        // The report goes to a string so that its text can explain a failed check below.
        runner::ConsoleReport report(output, nullptr);
        const auto result = runner::runScenario(scenario, host, report);
        report.finish(result);
        QVERIFY2(result.failed() == 0, output.str().c_str());
        QCOMPARE(result.passed(), std::size_t{6});
        // The replayed sale sent what the operator typed.
        const auto names = scripted::callsTo("NameGoods");
        // Two sale steps were replayed but only one name arrived, because the sale with the bad
        // price stops before anything is sent.
        QCOMPARE(names.size(), std::size_t{1});
        QCOMPARE(names.front().args.front().value, Variant(std::u16string(u"ХЛЕБ")));
    }

    // Appending must leave the existing text byte for byte as it was, including a note and field
    // names the recorder itself would not write.
    void aRecordingAppendsToAScenarioInItsOwnWords() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("session.json"));
        // Split right after the last step's brace, the place where the recorder has to insert a
        // comma and the new step. The expected file is then simply head, insertion and tail.
        const std::string head = R"({
  "$schema": "../runner/scenario.schema.json",
  "note": "Bread, written by hand.",
  "steps": [
    {"command": "open-receipt", "name": "a receipt"},
    {"command": "sale", "fields": {"name": "хлеб", "price": "45.50"}})";
        const std::string tail = "\n  ]\n}\n";
        std::ofstream(file.toStdString()) << head << tail;
        {
            BoxRecorder boxes;
            scripted::control().reset();
            const auto factory = makeObjectFactory();
            TForm1 form(*factory);
            form.recordTo(std::make_unique<runner::SessionRecorder>(file.toStdString()));
            form.show();
            scripted::control().setResult("ShowPropPage", Variant(std::int32_t{0}));
            form.settingsAction->trigger();
            scripted::control().reset();
            click(form.commandPanel()->button(saleButton));
            child<QLineEdit>(form.currentFrame(), "Edit1")->setText(QStringLiteral("хлеб"));
            child<QLineEdit>(form.currentFrame(), "Edit3")->setText(QStringLiteral("45.50"));
            click(child<QPushButton>(form.currentFrame(), "Button1"));
        }
        // The hand-written part as it was, the window's sale after it as the window held it.
        QCOMPARE(
            fileText(file),
            head +
                ",\n    {\"command\": \"Sale\", \"fields\": {\"Edit1\": \"ХЛЕБ\", \"Edit3\": \"45.50\"}, "
                "\"expect\": \"ok\"}" +
                tail);
        // The loader takes both vocabularies in one file: two steps with "open-receipt", "sale"
        // and "name", and one with "Sale" and "Edit1".
        QCOMPARE(runner::loadScenario(file.toStdString()).steps.size(), std::size_t{3});
    }

    // The error comes from the recorder's constructor, so an unusable path is known before any
    // window exists or any work is lost.
    void aScenarioThatCannotBeWrittenIsToldAtStartUp() {
        QVERIFY_THROWS_EXCEPTION(runner::RecordingError,
                                 runner::SessionRecorder("/nonexistent-folder/session.json"));
    }
};

// Supplies main() and runs the private slots as tests. The moc file is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(RecordTest)
#include "record_test.moc"
