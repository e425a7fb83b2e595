// A scenario's "setup" steps and the checks of what the emulator printed:
// read, written back, checked before the run, and run against the scripted
// component; --fresh-device=each on the command line.
#include "scripted_client.h"
#include "tests/session/step_parts.h"

#include "runner/command_line.h"
#include "runner/console_report.h"
#include "runner/printed_lines.h"
#include "runner/scenario_run.h"
#include "session/scenario/scenario.h"

#include "automation/object_factory.h"
#include "automation/status.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using automation::Variant;

namespace {

using Lines = std::vector<std::u16string>;

// An empty answer means no lines at all, yet each line break starts another line even with nothing
// after it. So "а\n" gives two lines, the second empty, and "\n" alone gives two empty ones.
TEST(PrintedLines, AreTheMembersTextSplitAtLineBreaks) {
    const struct {
        std::u16string answer;
        Lines lines;
    } cases[] = {
        {u"", {}},
        {u"ИТОГ =91.00", {u"ИТОГ =91.00"}},
        {u"а\nб\nв", {u"а", u"б", u"в"}},
        {u"а\n\nв", {u"а", u"", u"в"}},
        {u"а\n", {u"а", u""}},
        {u"\n", {u"", u""}},
    };
    // The answer is streamed as UTF-8 so that a failing case can be told from the others.
    for (const auto& c : cases)
        EXPECT_EQ(runner::printedLines(c.answer), c.lines) << automation::toUtf8(c.answer);
}

// A check has two independent halves: an exact list of lines, and texts that must each occur
// inside some line. std::nullopt switches the exact comparison off, whereas an empty list demands
// that nothing was printed. When both halves are unmet, their messages are joined with "; ".
TEST(PrintedCheck, SaysWhereThePrintedLinesDifferFromWhatIsExpected) {
    // The padding matters: the wide gap in the second line and the three blanks ending the third
    // are what the cases below trip over. Dropping them would change the expected messages, such
    // as "ends in 3 blanks".
    const Lines receipt{u"ХЛЕБ", u"ИТОГ                      =91.00", u"СПАСИБО   "};
    const struct {
        const char* what;
        // Given as {exact lines, contained texts}, in that order.
        runner::PrintedCheck check;
        Lines printed;
        std::string unmet; // empty: met
    } cases[] = {
        {"the same lines", {receipt, {}}, receipt, ""},
        {"nothing printed, nothing expected", {Lines{}, {}}, {}, ""},
        {"a line differs",
         {Lines{u"ХЛЕБ", u"ИТОГ =91.00", u"СПАСИБО   "}, {}},
         receipt,
         "printed: line 2: expected \"ИТОГ =91.00\", got \"ИТОГ                      =91.00\""},
        {"a Latin letter among Cyrillic ones",
         {Lines{u"ХЛEБ", receipt[1], receipt[2]}, {}},
         receipt,
         "printed: line 1: expected \"ХЛEБ\", got \"ХЛЕБ\" (at 3: expected \"E\" U+0045 (Latin), actual "
         "\"Е\" "
         "U+0415 (Cyrillic))"},
        {"blanks at the end of the printed line",
         {Lines{receipt[0], receipt[1], u"СПАСИБО"}, {}},
         receipt,
         "printed: line 3: expected \"СПАСИБО\", got \"СПАСИБО   \" (the printed line ends in 3 blanks)"},
        {"a line more printed",
         {Lines{receipt[0], receipt[1]}, {}},
         receipt,
         "printed: 3 lines printed, 2 lines expected; line 3 \"СПАСИБО   \" not expected"},
        {"a line less printed",
         {receipt, {}},
         Lines{receipt[0]},
         "printed: 1 line printed, 3 lines expected; line 2: expected \"ИТОГ                      =91.00\", "
         "not "
         "printed"},
        {"nothing printed",
         {Lines{u"ХЛЕБ"}, {}},
         {},
         "printed: 0 lines printed, 1 line expected; line 1: expected "
         "\"ХЛЕБ\", not printed"},
        {"a control character is shown escaped",
         {Lines{u"a\tb"}, {}},
         Lines{u"a b"},
         "printed: line 1: expected \"a\\x09b\", got \"a b\" (at 2: expected \"\\x09\" U+0009 (other), "
         "actual \" \" "
         "U+0020 (other))"},
        {"each text in some line", {std::nullopt, {u"=91.00", u"ХЛЕБ", u"СПАС"}}, receipt, ""},
        {"a text no line holds",
         {std::nullopt, {u"ХЛЕБ", u"МОЛОКО"}},
         receipt,
         "no printed line contains \"МОЛОКО\" (3 lines printed for the last document)"},
        {"a look-alike of the text inside a line",
         {std::nullopt, {u"ИТOГ"}},
         receipt,
         "no printed line contains \"ИТOГ\"; line 2 has \"ИТОГ\" (at 3: expected \"O\" U+004F (Latin), "
         "actual \"О\" "
         "U+041E (Cyrillic)) (3 lines printed for the last document)"},
        {"a text spread over two lines is in neither",
         {std::nullopt, {u"ХЛЕБ\nИТОГ"}},
         receipt,
         "no printed line contains \"ХЛЕБ\\x0AИТОГ\" (3 lines printed for the last document)"},
        {"both checks, both unmet",
         {Lines{u"ХЛЕБ"}, {u"СДАЧА"}},
         Lines{u"ХЛЕБ", u"ИТОГ"},
         "printed: 2 lines printed, 1 line expected; line 2 \"ИТОГ\" not expected; no printed line contains "
         "\"СДАЧА\" (2 lines printed for the last document)"},
    };
    // The whole message is compared, not a part of it, so a change of wording in unmetPrinted must
    // be repeated in the table. Positions in the messages count from 1: in "ХЛEБ" the Latin letter
    // is the third character, hence "at 3".
    for (const auto& c : cases)
        EXPECT_EQ(runner::unmetPrinted(c.check, c.printed), c.unmet) << c.what;
}

// Parses a scenario with all three sections, checks what was understood, then writes it out and
// parses it again. The four main steps cover a list with an empty line, an empty list, contained
// texts, and an expected error combined with both printed checks.
TEST(SetupAndPrinted, ReadAndWriteBackTheSame) {
    const auto scenario = runner::parseScenario(R"({
        "setup": [{"command": "OpenSmen", "name": "open the shift"}, {"read": "ModeVx"}],
        "steps": [
            {"command": "Text", "fields": {"Edit1": "Спасибо"}, "expect": {"printed": ["СПАСИБО", ""]}},
            {"command": "Text", "expect": {"printed": []}},
            {"command": "Close", "expect": {"printed_contains": ["ИТОГ"], "log_contains": ["Ок..."]}},
            {"command": "Close", "expect": {"error": 3, "printed": ["x"], "printed_contains": ["y"]}}],
        "finally": [{"command": "Cancel"}]})");
    ASSERT_EQ(scenario.setupSteps.size(), 2u);
    EXPECT_EQ(scenario.setupSteps[0].name, "open the shift");
    // A step that reads a member instead of sending a command is allowed in the setup section too.
    EXPECT_TRUE(scenario.setupSteps[1].memberAccess());
    using End = runner::Expectation::End;
    // The printed checks alone still want the command to succeed.
    EXPECT_EQ(expectOf(scenario.steps[0]).end, End::Succeeded);
    // The loop includes the second step, whose list is empty: an empty list is still a check and
    // must not be read as "no check". The assertion also guards the dereferences of printed
    // further down.
    for (std::size_t i = 0; i < 4; ++i)
        ASSERT_TRUE(expectOf(scenario.steps[i]).printed) << i;
    EXPECT_FALSE(expectOf(scenario.setupSteps[0]).printed)
        << "a step that checks nothing printed holds no check";
    EXPECT_EQ(expectOf(scenario.steps[0]).printed->lines, (Lines{u"СПАСИБО", u""}));
    EXPECT_EQ(expectOf(scenario.steps[1]).printed->lines, Lines{});
    EXPECT_EQ(expectOf(scenario.steps[2]).printed->contains, Lines{u"ИТОГ"});
    // Stating an error replaces the default wish for success, and the printed checks beside it
    // stay in force.
    EXPECT_EQ(expectOf(scenario.steps[3]).end, End::DriverError);
    // The order holds pointers to the scenario's own steps, so the scenario has to outlive it. Two
    // setup steps, four main steps and one finally step make 7 entries, which puts the first main
    // step at index 2 and the finally step at index 6.
    const auto order = runner::runOrder(scenario);
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[0], &scenario.setupSteps[0]);
    EXPECT_EQ(order[2], &scenario.steps[0]);
    EXPECT_EQ(order[6], &scenario.finallySteps[0]);

    // Comparing parsed steps rather than JSON text leaves the writer free in its layout, but each
    // field that takes part in step equality has to survive the round trip.
    const auto again = runner::parseScenario(runner::scenarioJson(scenario));
    EXPECT_EQ(again.setupSteps, scenario.setupSteps);
    EXPECT_EQ(again.steps, scenario.steps);
    EXPECT_EQ(again.finallySteps, scenario.finallySteps);
}

// Mistakes in a scenario must surface while it is parsed, before a driver is involved; no
// component is created here. The messages locate the mistake by section, step number from 1,
// command and key, and a setup step is called "setup step" so that it can't be confused with a
// main step of the same number.
TEST(SetupAndPrinted, AreCheckedBeforeTheRun) {
    const struct {
        std::string json;
        // Needs to be only a part of the message, as it is searched for in the error text.
        std::string message;
    } cases[] = {
        {R"({"setup": {"command": "OpenSmen"}, "steps": [{"command": "State"}]})",
         "\"setup\": expected a list, got an object"},
        {R"({"setup": [], "steps": [{"command": "State"}]})",
         "\"setup\": no setup steps (leave \"setup\" out for none)"},
        {R"({"setup": [{"command": "State"}, {"command": "Sael"}], "steps": [{"command": "State"}]})",
         "setup step 2, \"command\": unknown command \"Sael\""},
        {R"({"setup": [{"command": "State", "fields": {"x": 1}}], "steps": [{"command": "State"}]})",
         "setup step 1, State, field \"x\": State has no such field"},
        {R"({"setup": [{"command": "State"}]})", "no \"steps\""},
        {R"({"steps": [{"command": "Text", "expect": {"printed": "ИТОГ"}}]})",
         "step 1, Text, \"expect\", \"printed\": expected a list of texts, got text"},
        {R"({"steps": [{"command": "Text", "expect": {"printed": ["a", 5]}}]})",
         "step 1, Text, \"expect\", \"printed\""},
        {R"({"steps": [{"command": "Text", "expect": {"printed": ["a\nb"]}}]})",
         "step 1, Text, \"expect\", \"printed\", item 1: a printed line holds no line break"},
        {R"({"steps": [{"command": "Text", "expect": {"printed_contains": []}}]})",
         "step 1, Text, \"expect\", \"printed_contains\": no text to look for"},
        {R"({"steps": [{"command": "Text", "expect": {"printed_contains": ["x"], "printed_contain": ["y"]}}]})",
         "unknown expectation \"printed_contain\""},
        {R"({"setup": [{"command": "Text", "expect": {"printed": [1]}}], "steps": [{"command": "State"}]})",
         "setup step 1, Text, \"expect\", \"printed\""},
    };
    // The trace adds the JSON to a failure, since the loop gives the cases no names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            (void)runner::parseScenario(c.json);
            // Reached only when the parser accepted the text without throwing.
            ADD_FAILURE() << "read";
        } catch (const runner::ScenarioError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// Runs scenarios given as JSON through the real parser, runner, console host and driver object,
// with only the component at the far end replaced by a scripted one. Tests set the component's
// answers through scripted::control() before calling run(), then look at the result, the console
// text and the calls the component received.
class SetupAndPrintedRun : public testing::Test {
protected:
    // The scripted control is reached through a free function and not owned by the fixture, so
    // answers set by an earlier test have to be reset before this one creates its driver.
    void SetUp() override {
        scripted::control().reset();
        factory_ = automation::makeDefaultObjectFactory();
        driver_ = std::make_unique<driver::DriverObject>(factory_->create("DrvTest.Scripted"));
        host_ = std::make_unique<runner::ConsoleHost>(*driver_, driver::TCOM{u"COM4", 9600, 500, 0});
    }

    // plannedRun lays out an entry for each step beforehand and runScenario fills them in, so
    // steps that never run still appear in the result. The report writes to output_, and finish()
    // has to come after the run because it takes the completed result.
    runner::RunResult run(const std::string& json) {
        runner::ConsoleReport report(output_, nullptr);
        const auto scenario = runner::parseScenario(json);
        auto result = runner::plannedRun(scenario, {});
        runner::runScenario(scenario, *host_, report, result);
        report.finish(result);
        return result;
    }

    // Counts component calls by the method name the catalogue gives for a command, as that may
    // differ from the command's own name. The command must exist in the catalogue.
    static std::size_t methodCalls(std::string_view command) {
        return scripted::callsTo(std::string(driver::findCommand(command)->method)).size();
    }

    // Not cleared between calls of run(), so it gathers the console text of all runs in one test.
    std::ostringstream output_;

private:
    // Members are destroyed in reverse order of declaration: the host goes before the driver it
    // was built on, and the driver before the factory that created its object. Keep this order
    // when adding members.
    std::unique_ptr<automation::ObjectFactory> factory_;
    std::unique_ptr<driver::DriverObject> driver_;
    std::unique_ptr<runner::ConsoleHost> host_;
};

// All sections share one result list in running order, while step numbers start again at 1 in the
// main section. That is why the third entry has number 1 and the console says "setup 2" and then
// "step 1".
TEST_F(SetupAndPrintedRun, SetupStepsRunFirstAndAreReportedAsSuch) {
    const auto result = run(R"({"setup": [{"command": "OpenSmen"}, {"command": "Wnesenie"}],
        "steps": [{"command": "Wnesenie"}], "finally": [{"command": "Wnesenie"}]})");
    ASSERT_EQ(result.steps.size(), 4u);
    EXPECT_EQ(result.passed(), 4u) << output_.str();
    EXPECT_TRUE(result.steps[0].setupStep);
    EXPECT_TRUE(result.steps[1].setupStep);
    EXPECT_EQ(result.steps[1].number, 2u);
    EXPECT_FALSE(result.steps[2].setupStep);
    EXPECT_EQ(result.steps[2].number, 1u);
    EXPECT_TRUE(result.steps[3].finallyStep);
    EXPECT_EQ(methodCalls("OpenSmen"), 1u);
    // One call comes from each section: setup, steps and finally.
    EXPECT_EQ(methodCalls("Wnesenie"), 3u);
    EXPECT_NE(output_.str().find("setup 1: OpenSmen: passed\n"), std::string::npos) << output_.str();
    EXPECT_NE(output_.str().find("setup 2: Wnesenie: passed\n"), std::string::npos) << output_.str();
    EXPECT_NE(output_.str().find("step 1: Wnesenie: passed\n"), std::string::npos) << output_.str();
}

// A failed setup step leaves the rest of the setup and all main steps unrun, since they would
// start from the wrong state, but the finally step still gets its turn.
TEST_F(SetupAndPrintedRun, AFailedSetupStepSkipsTheStepsAndTheFinallyStepsStillRun) {
    scripted::control().setResult(std::string(driver::findCommand("OpenSmen")->method),
                                  Variant(std::int32_t{0x103}));
    // The error number in the message is this 11, taken from GetLastErr, and not the 0x103 that
    // the method itself returned.
    scripted::control().setResult("GetLastErr", Variant(std::int32_t{11}));
    const auto result = run(R"({"setup": [{"command": "OpenSmen"}, {"command": "Wnesenie"}],
        "steps": [{"command": "Wnesenie"}, {"command": "Wnesenie"}], "finally": [{"command": "Wyplata"}]})");
    ASSERT_EQ(result.steps.size(), 5u);
    EXPECT_EQ(result.steps[0].unmet, "expected success, but the driver reported error 11");
    // Index 1 is the second setup step, 2 and 3 are the main steps. Each keeps its entry and names
    // the setup step that stopped it.
    for (std::size_t i : {1u, 2u, 3u}) {
        EXPECT_FALSE(result.steps[i].ran) << i;
        EXPECT_EQ(result.steps[i].unmet, "not run: setup step 1 failed") << i;
    }
    EXPECT_TRUE(result.steps[4].ran);
    EXPECT_EQ(methodCalls("Wnesenie"), 0u);
    EXPECT_EQ(methodCalls("Wyplata"), 1u);
    EXPECT_EQ(result.skipped(), 3u);
    // An error reported by the driver makes its step fail but isn't counted by errors().
    EXPECT_EQ(result.errors(), 0u);
}

TEST_F(SetupAndPrintedRun, PrintedChecksReadTheLastDocumentThroughTheDriverAfterTheCommand) {
    // The component answers with one text, and its single line break makes two printed lines. The
    // third step lists only the first of them, so it fails on the surplus line.
    scripted::control().setResult("LastDocumentLines", Variant(std::u16string(u"СПАСИБО\nИТОГ =91.00")));
    const auto result = run(R"({"steps": [
        {"command": "Text", "expect": {"printed": ["СПАСИБО", "ИТОГ =91.00"]}},
        {"command": "Text", "expect": {"printed_contains": ["=91"]}},
        {"command": "Text", "expect": {"printed": ["СПАСИБО"]}},
        {"command": "Text"}]})");
    ASSERT_EQ(result.steps.size(), 4u);
    EXPECT_TRUE(result.steps[0].passed()) << result.steps[0].unmet;
    EXPECT_TRUE(result.steps[1].passed()) << result.steps[1].unmet;
    EXPECT_EQ(result.steps[2].unmet,
              "printed: 2 lines printed, 1 line expected; line 2 \"ИТОГ =91.00\" not expected");
    // Read once per step that checks, after its command's own accesses.
    EXPECT_EQ(scripted::callsTo("LastDocumentLines").size(), 3u);
    const auto sequence = scripted::memberSequence();
    const auto firstCommand =
        std::find(sequence.begin(), sequence.end(), driver::findCommand("Text")->method);
    const auto firstRead = std::find(sequence.begin(), sequence.end(), "LastDocumentLines");
    // Without this assertion a missing read would go unnoticed: firstRead would be the end
    // iterator, and any command found would compare as earlier than it. A missing command needs no
    // such guard, because then the comparison below fails by itself.
    ASSERT_NE(firstRead, sequence.end());
    EXPECT_LT(firstCommand, firstRead) << "the read comes after the command";
}

// Both steps send the same failing command and both find the line they expect. The first names no
// outcome, so success is implied and the driver's error 3 makes it fail; the second expects that
// error and passes.
TEST_F(SetupAndPrintedRun, PrintedChecksAloneStillWantTheCommandToSucceed) {
    scripted::control().setResult(std::string(driver::findCommand("OpenSmen")->method),
                                  Variant(std::int32_t{0x103}));
    scripted::control().setResult("GetLastErr", Variant(std::int32_t{3}));
    scripted::control().setResult("LastDocumentLines", Variant(std::u16string(u"СПАСИБО")));
    const auto result = run(R"({"steps": [{"command": "OpenSmen", "expect": {"printed": ["СПАСИБО"]}},
        {"command": "OpenSmen", "expect": {"error": 3, "printed": ["СПАСИБО"]}}]})");
    EXPECT_EQ(result.steps[0].unmet, "expected success, but the driver reported error 3");
    EXPECT_TRUE(result.steps[1].passed()) << result.steps[1].unmet;
}

// A printed check needs a member that the component may lack. The lack is reported as that step's
// unmet expectation and doesn't end the run, and a step without printed checks passes because it
// never asks for the member.
TEST_F(SetupAndPrintedRun, AComponentWithoutTheEmulatorsMemberFailsThePrintedCheckSayingSo) {
    scripted::control().failLookup("LastDocumentLines");
    const auto result = run(R"({"steps": [{"command": "Text", "expect": {"printed_contains": ["x"]}},
        {"command": "Text"}]})");
    EXPECT_EQ(result.steps[0].unmet,
              "the component has no member LastDocumentLines: printed checks need the bench's emulator");
    EXPECT_FALSE(result.steps[0].endedRun);
    EXPECT_TRUE(result.steps[1].passed()) << "the run goes on: " << result.steps[1].unmet;
}

// The bare option sets freshDevice alone, while "=each" sets freshDeviceEach as well. Other
// values, even an empty one after "=", are refused, and so is "=each" together with options that
// settle the register or trace in their own way: --keep-device, --replay and --compare-with.
TEST(FreshDeviceEach, IsAScenarioRunsOption) {
    const struct {
        std::vector<std::string> arguments;
        bool fresh;
        bool each;
        std::string error; // empty: accepted
    } cases[] = {
        {{"a.json"}, false, false, ""},
        {{"--fresh-device", "a.json"}, true, false, ""},
        {{"--fresh-device=each", "a.json", "b.json"}, true, true, ""},
        {{"--fresh-device=all", "a.json"},
         false,
         false,
         "--fresh-device takes no value or =each (a new register for each scenario file), got \"all\""},
        {{"--fresh-device=", "a.json"}, false, false, "got \"\""},
        {{"--fresh-device=each", "--keep-device", "d", "a.json"},
         false,
         false,
         "--keep-device keeps one register in its folder; with --fresh-device=each run each scenario with "
         "its "
         "own --keep-device DIR"},
        {{"--fresh-device=each", "--replay", "t.jsonl"}, false, false, "a replay has one trace"},
        {{"--fresh-device=each", "--compare-with", "fresh-emulator", "a.json"},
         false,
         false,
         "a comparison makes one register a run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const auto line = runner::parseCommandLine(c.arguments);
        // A refused command line is judged by its action and error text only. The loop then moves
        // on, so the two false flags in those rows are fillers and are not compared.
        if (!c.error.empty()) {
            EXPECT_EQ(line.action, runner::CommandLine::Action::Invalid);
            EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
            continue;
        }
        EXPECT_EQ(line.action, runner::CommandLine::Action::Run) << line.error;
        EXPECT_EQ(line.freshDevice, c.fresh);
        EXPECT_EQ(line.freshDeviceEach, c.each);
    }
    // The usage text has to show the optional value too, not just the bare option.
    EXPECT_NE(runner::usageText().find("--fresh-device[=each]"), std::string::npos);
}

} // namespace
