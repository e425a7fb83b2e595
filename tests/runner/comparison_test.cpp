/*
 * Runs one JSON scenario against two fake devices and checks which differences between them are
 * reported, for which step and in what words. Each side puts a fake device behind a tracing
 * object, and the capture that this object writes to is handed to the comparison along with the
 * host. The comparison fills in a planned run, which the tests inspect together with the console
 * text. Two tests skip the devices and compare hand-made step records, and the last one checks how
 * the command line selects a comparison. Sides keep state between calls, so a test that compares
 * twice builds a new pair.
 */
#include "runner/command_line.h"
#include "runner/comparison.h"

#include "automation/trace.h"
#include "automation/variant.h"
#include "driver/bench_settings.h"
#include "driver/trace_secrets.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using automation::Variant;

namespace {

// A device whose members answer what a test sets (0 when it set nothing),
// taking every put; after `endsAt` is called the
// component is gone, as a host that crashed would make it.
class FakeDevice : public automation::Dispatch {
public:
    // Looked up on each invoke by the exact name, so a test can still change an answer after the
    // device has been wrapped.
    std::map<std::u16string, Variant> values;
    std::u16string endsAt;

    // Accepts any name and gives it its position in names_, counted from 1: the third new name
    // gets id 3. The id is worked out before the name is added, because growing the vector
    // invalidates the iterator.
    automation::Status lookup(std::u16string_view name, automation::DispId& id) override {
        const auto known = std::find(names_.begin(), names_.end(), name);
        id = static_cast<automation::DispId>(known - names_.begin() + 1);
        if (known == names_.end())
            names_.emplace_back(name);
        return automation::status::ok;
    }
    automation::Status invoke(automation::DispId id, std::uint32_t flags, std::span<Variant>, Variant* result,
                              automation::ExceptionInfo&) override {
        // The reverse of lookup. Id 0 or one never handed out makes at() throw.
        const std::u16string& name = names_.at(static_cast<std::size_t>(id) - 1);
        // The call to endsAt itself already fails, and gone_ then makes every later call fail,
        // puts included, whatever its name.
        if (gone_ || name == endsAt) {
            gone_ = true;
            return automation::status::callFailed;
        }
        if ((flags & automation::invokePropertyPut) != 0)
            return automation::status::ok; // the answers are the test's
        // A caller that wants no result passes null. The default of 0 also lets a command such as
        // OpenSmen count as successful.
        if (result != nullptr) {
            const auto value = values.find(name);
            *result = value != values.end() ? value->second : Variant(std::int32_t{0});
        }
        return automation::status::ok;
    }

private:
    // Names in order of first lookup; none is removed or moved, so an id stays valid for the life
    // of the device.
    std::vector<std::u16string> names_;
    bool gone_ = false;
};

// One side as the runner makes it: the device behind a traced driver object.
struct TestSide {
    // Members are initialized in the order of their declaration, not of this list, and each builds
    // on earlier ones: the raw pointer is taken before fake is moved away, object needs capture,
    // host needs object, and side needs both host and capture. Reordering the fields would break
    // this.
    explicit TestSide(std::unique_ptr<FakeDevice> fake)
        : device(fake.get()), capture(std::make_shared<runner::TraceCapture>()),
          object(std::make_unique<automation::TracingDispatch>(std::move(fake), capture,
                                                               driver::traceSecrets())),
          host(object, driver::TCOM{u"COM1", 19200, 7500, 0}), side{host, *capture} {}

    // Not owned: the device belongs to the tracing object. Kept so that a test can change answers
    // or set endsAt after construction.
    FakeDevice* device;
    std::shared_ptr<runner::TraceCapture> capture;
    driver::DriverObject object;
    runner::ConsoleHost host;
    runner::ComparedSide side;
};

// The hour is 10 on every device made here, so the clock differs between two sides only when a
// test changes it.
std::unique_ptr<FakeDevice> device(const std::u16string& inn, std::int32_t serial) {
    auto fake = std::make_unique<FakeDevice>();
    fake->values[u"InnVx"] = Variant(inn);
    fake->values[u"NumKKM"] = Variant(serial);
    fake->values[u"HourKKM"] = Variant(std::int32_t{10});
    return fake;
}

struct Compared {
    runner::RunResult run;
    std::string console;
};

// Runs the scenario on both sides and returns the run with everything written to the console. The
// sides are changed by it: a component that ended stays ended.
Compared compare(const std::string& json, TestSide& driver, TestSide& reference,
                 const runner::ComparisonOptions& options = {}) {
    std::ostringstream console;
    runner::ComparisonReport report(console, nullptr);
    const auto scenario = runner::parseScenario(json);
    // The plan lists all steps, those under "finally" included, before anything runs. A step that
    // is never reached therefore still has its place in the result, with ran false.
    Compared out{runner::plannedRun(scenario, "test"), {}};
    runner::compareScenario(scenario, driver.side, reference.side, report, out.run, options);
    // Writes the closing totals that the tests look for at the end, so the console text is taken
    // only afterwards.
    report.summarize({out.run});
    out.console = console.str();
    return out;
}

// The tests index these four steps from 0 while the console counts from 1: steps[1] is "step 2:
// State".
constexpr const char* shiftWithState = R"({"steps": [
    {"command": "OpenSmen"},
    {"command": "State"},
    {"read": {"InnVx": "1234567894"}},
    {"command": "Sale", "fields": {"price": "1,5.5"}}]})";

TEST(Comparison, SidesThatAnswerAlikeAreTheSameOnEveryStep) {
    TestSide driver(device(u"1234567894", 10000001));
    TestSide reference(device(u"1234567894", 10000001));
    const auto compared = compare(shiftWithState, driver, reference);
    EXPECT_EQ(compared.run.failed(), 0u) << compared.console;
    EXPECT_NE(compared.console.find("step 2: State: same\n"), std::string::npos) << compared.console;
    EXPECT_TRUE(compared.console.ends_with("4 same, 0 different\n")) << compared.console;
    // Both logs go to the report, each under its side's name.
    const auto& log = compared.run.steps[3].record.log;
    // Counts log lines that equal the label exactly, so a label written twice or left out is
    // noticed.
    EXPECT_EQ(std::count(log.begin(), log.end(), u"driver:"), 1) << compared.console;
    EXPECT_EQ(std::count(log.begin(), log.end(), u"reference:"), 1) << compared.console;
}

// The reference need not be the emulator: no side is asked what it printed,
// for a step's own printed checks or for those of its outcomes.
TEST(Comparison, PrintedChecksAreLeftOutOnBothSidesInEveryOutcome) {
    TestSide driver(device(u"1234567894", 10000001));
    TestSide reference(device(u"1234567894", 10000001));
    // Turns a forbidden question into a visible failure: reading LastDocumentLines on either side
    // would end its component and with it the run.
    driver.device->endsAt = u"LastDocumentLines";
    reference.device->endsAt = u"LastDocumentLines";
    const auto compared = compare(R"({"steps": [
        {"command": "OpenSmen", "expect": {"printed": ["x"]}},
        {"command": "OpenSmen", "expect": {"any": [{"printed_contains": ["x"]}, {"error": true, "printed": []}]}}]})",
                                  driver, reference);
    // Stops here on a wrong count; the loop below would pass without checking anything if the run
    // had no steps.
    ASSERT_EQ(compared.run.steps.size(), 2u);
    for (const auto& step : compared.run.steps) {
        EXPECT_FALSE(step.endedRun) << step.unmet;
        EXPECT_TRUE(step.passed()) << step.unmet;
    }
    EXPECT_TRUE(compared.console.ends_with("2 same, 0 different\n")) << compared.console;
}

TEST(Comparison, EachDifferenceIsReportedWhereItIsAndNowhereElse) {
    TestSide driver(device(u"7707083893", 20000002));
    TestSide reference(device(u"1234567894", 10000001));
    const auto compared = compare(shiftWithState, driver, reference);
    ASSERT_EQ(compared.run.steps.size(), 4u);
    EXPECT_TRUE(compared.run.steps[0].passed());
    EXPECT_TRUE(compared.run.steps[3].passed());
    // One differing value shows up twice, first as a line of the state report and then as the raw
    // read with its type. Report lines come before accesses, and the equal hour adds nothing.
    EXPECT_EQ(runner::differencesOf(compared.run.steps[1]),
              (std::vector<std::string>{
                  "state report \"Заводской номер\": driver \"20000002\", reference \"10000001\"",
                  "state report \"ИНН\": driver \"7707083893\", reference \"1234567894\"",
                  "NumKKM (read): result: driver VT_I4 20000002, reference VT_I4 10000001",
                  "InnVx (read): result: driver VT_BSTR \"7707083893\", reference VT_BSTR \"1234567894\""}));
    // The read's own expectation is not what decides: the reference is.
    EXPECT_EQ(runner::differencesOf(compared.run.steps[2]),
              (std::vector<std::string>{
                  "InnVx (read): result: driver VT_BSTR \"7707083893\", reference VT_BSTR \"1234567894\""}));
    EXPECT_TRUE(compared.console.ends_with("2 same, 2 different\n")) << compared.console;
}

TEST(Comparison, IgnoredMembersLeaveTheirAccessesAndReportLinesOut) {
    TestSide driver(device(u"7707083893", 20000002));
    TestSide reference(device(u"1234567894", 10000001));
    // The sides now differ in three members; two of them are ignored below, which leaves the hour
    // as the only difference to report.
    reference.device->values[u"HourKKM"] = Variant(std::int32_t{11});
    runner::ComparisonOptions options;
    // The lower-case name still has to match NumKKM, so names are compared without regard to case.
    // Ignoring a member must also drop the report line made from it, here the one with the serial
    // number.
    options.ignored = {u"numkkm", u"InnVx"};
    auto compared = compare(shiftWithState, driver, reference, options);
    EXPECT_EQ(
        runner::differencesOf(compared.run.steps[1]),
        (std::vector<std::string>{"state report \"Текущее время\": driver \"10:00\", reference \"11:00\"",
                                  "HourKKM (read): result: driver VT_I4 10, reference VT_I4 11"}));
    // New sides, so that nothing captured or changed in the first comparison reaches the second.
    TestSide driver2(device(u"7707083893", 20000002));
    TestSide reference2(device(u"1234567894", 10000001));
    reference2.device->values[u"HourKKM"] = Variant(std::int32_t{11});
    // Added to the two names already ignored. The hour was the last difference, so a run without
    // failures shows that the clock members cover it.
    for (const auto& member : runner::clockMembers())
        options.ignored.push_back(automation::fromUtf8(member));
    compared = compare(shiftWithState, driver2, reference2, options);
    EXPECT_EQ(compared.run.failed(), 0u) << compared.console;
}

TEST(Comparison, ADifferentOutcomeIsNamedOnBothSides) {
    TestSide driver(device(u"1234567894", 10000001));
    TestSide reference(device(u"1234567894", 10000001));
    // The command's own answer and GetLastErr both carry 42, which makes the step end as error 42
    // on the reference only.
    reference.device->values[u"OpenSmen"] = Variant(std::int32_t{42});
    reference.device->values[u"GetLastErr"] = Variant(std::int32_t{42});
    const auto compared = compare(R"({"steps": [{"command": "OpenSmen"}]})", driver, reference);
    const auto differences = runner::differencesOf(compared.run.steps[0]);
    ASSERT_FALSE(differences.empty()) << compared.console;
    // The outcome has to come first in the list, ahead of differences in the accesses that the
    // error brings with it.
    EXPECT_EQ(differences.front(), "outcome: driver ok, reference error 42") << compared.console;
}

TEST(Comparison, ASideWhoseComponentEndsEndsTheScenarioNamingTheSide) {
    TestSide driver(device(u"1234567894", 10000001));
    TestSide reference(device(u"1234567894", 10000001));
    // The first State does not touch this member and still passes; the component is lost in the
    // second step.
    reference.device->endsAt = u"OpenSmen";
    const auto compared = compare(R"({"steps": [{"command": "State"}, {"command": "OpenSmen"},
        {"command": "State"}], "finally": [{"command": "Cancel"}]})",
                                  driver, reference);
    // Three steps and the one under "finally", although the run ends at the second.
    ASSERT_EQ(compared.run.steps.size(), 4u);
    EXPECT_TRUE(compared.run.steps[0].passed());
    const auto& ended = compared.run.steps[1];
    EXPECT_TRUE(ended.endedRun);
    EXPECT_TRUE(ended.unmet.starts_with("the reference: ")) << ended.unmet;
    EXPECT_NE(ended.unmet.find("outcome: driver ok, reference the automation failed"), std::string::npos)
        << ended.unmet;
    // Only the side that broke is marked as lost; the other host stays usable.
    EXPECT_TRUE(reference.host.lostComponent());
    EXPECT_FALSE(driver.host.lostComponent());
    // Index 2 is the second State and index 3 the Cancel under "finally": with a component gone,
    // not even the closing steps are run.
    for (std::size_t later : {2u, 3u})
        EXPECT_FALSE(compared.run.steps[later].ran) << later;
    EXPECT_NE(compared.console.find("step 2: OpenSmen: ENDED: the reference: "), std::string::npos)
        << compared.console;
}

TEST(Comparison, StepDifferencesCompareOutcomes) {
    using driver::Outcome;
    // Builds a side's record without any accesses, so that only outcome, log and message boxes can
    // make a difference.
    const auto step = [](Outcome outcome, std::vector<std::u16string> log,
                         std::vector<std::u16string> boxes = {}) {
        runner::SideStep side;
        side.record.outcome = outcome;
        side.record.log = std::move(log);
        side.record.messages = std::move(boxes);
        return side;
    };
    struct Case {
        runner::SideStep driver;
        runner::SideStep reference;
        std::string difference; // empty: none
    };
    // The error number is read from the log line, so "(3)" against "(4)" differs although both
    // steps failed. A refusal is described by the text of its message box, and an aborted step
    // needs neither.
    const std::vector<Case> cases{
        {step(Outcome::Succeeded, {u"Ок..."}), step(Outcome::Succeeded, {u"Ок..."}), ""},
        {step(Outcome::Failed, {u"Ошибка: (3) нет"}), step(Outcome::Failed, {u"Ошибка: (3) нет"}), ""},
        {step(Outcome::Failed, {u"Ошибка: (3) нет"}), step(Outcome::Failed, {u"Ошибка: (4) нет"}),
         "outcome: driver error 3, reference error 4"},
        {step(Outcome::Rejected, {}, {u"Неккоректное значение цены!"}), step(Outcome::Succeeded, {}),
         "outcome: driver refused: \"Неккоректное значение цены!\", reference ok"},
        {step(Outcome::Aborted, {}), step(Outcome::Succeeded, {}),
         "outcome: driver the automation failed, reference ok"},
    };
    for (const auto& c : cases) {
        const auto differences = runner::stepDifferences(c.driver, c.reference, {});
        // Streaming front() is fine here although the list is normally empty: the message is
        // evaluated only when the check fails, and then there is an element.
        if (c.difference.empty())
            EXPECT_TRUE(differences.empty()) << differences.front();
        else
            EXPECT_EQ(differences, std::vector<std::string>{c.difference});
    }
}

TEST(Comparison, AccessesOutOfStepAreReportedOnce) {
    runner::SideStep driver;
    runner::SideStep reference;
    // Makes one trace line in which only the member and the kind vary, so two lines differ only by
    // what a test passes in.
    const auto line = [](const std::string& member, const std::string& kind) {
        return R"({"member":")" + member + R"(","kind":")" + kind +
               R"(","args":[],"result":null,"status":"0x00000000","status_name":"S_OK","description":""})";
    };
    // The first accesses agree and the second pair is Sale against GetLastErr. Everything after
    // that is out of step, so neither the third access nor the different lengths gets a line of
    // its own.
    driver.accesses = {line("NamePort", "put"), line("Sale", "method"), line("GetLastErr", "read")};
    reference.accesses = {line("NamePort", "put"), line("GetLastErr", "read")};
    EXPECT_EQ(runner::stepDifferences(driver, reference, {}),
              std::vector<std::string>{"access 2: driver Sale (method), reference GetLastErr (read)"});
    // Puts the missing Sale in second place, so the first three accesses agree. Beep then makes it
    // 3 against 4, reported as the two counts and the first surplus access.
    reference.accesses.insert(reference.accesses.begin() + 1, line("Sale", "method"));
    reference.accesses.push_back(line("Beep", "method"));
    EXPECT_EQ(
        runner::stepDifferences(driver, reference, {}),
        std::vector<std::string>{"accesses: driver 3, reference 4 (the first one more: Beep (method))"});
}

TEST(Comparison, TheCommandLineNamesTheReference) {
    struct Case {
        std::vector<std::string> arguments;
        runner::CommandLine::Action action;
        std::string error; // a part of it
    };
    using Action = runner::CommandLine::Action;
    // Covers the value given both as a separate argument and after '=', then the combinations
    // refused: a replay together with a reference, a missing value, and --ignore without a
    // comparison.
    const std::vector<Case> cases{
        {{"--compare-with", "fresh-emulator", "s.json"}, Action::Compare, ""},
        {{"--compare-with=Other.Driver", "--ignore", "HourKKM", "s.json"}, Action::Compare, ""},
        {{"--compare-with", "fresh-emulator", "--ignore-clock", "s.json"}, Action::Compare, ""},
        {{"--compare-with", "x", "--replay", "t.jsonl"}, Action::Invalid, "a replay compares with its trace"},
        {{"--compare-with"}, Action::Invalid, "--compare-with needs a ProgID or fresh-emulator"},
        {{"--ignore", "HourKKM", "s.json"}, Action::Invalid, "--ignore leaves members out of a comparison"},
    };
    for (const auto& c : cases) {
        const auto line = runner::parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << c.arguments.front() << ": " << line.error;
        EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    }
    // Parsed again to look at the result itself: --ignore-clock alone must yield exactly the clock
    // members, and the reference's name is kept as it was typed.
    const auto clock =
        runner::parseCommandLine({"--compare-with", "fresh-emulator", "--ignore-clock", "s.json"});
    EXPECT_EQ(clock.ignoredMembers, runner::clockMembers());
    EXPECT_EQ(clock.compareWith, "fresh-emulator");
}

} // namespace
