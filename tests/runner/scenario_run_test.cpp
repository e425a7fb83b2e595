/*
 * Runs JSON scenarios against a scripted automation component and checks what each step recorded,
 * which calls the component received and what the console report printed. A scenario text is
 * parsed, planned into a RunResult and then executed through the host and the driver object, and
 * the run fills that result in. The scripted control is state shared between tests, so it is reset
 * before each one; results, write-backs and failures have to be scripted after the reset and
 * before the run. Many messages are compared word for word, so rewording one in the runner means
 * changing it here too.
 */
#include "scripted_client.h"

#include "runner/console_report.h"
#include "runner/scenario_run.h"

#include "automation/object_factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using automation::Variant;
using driver::Outcome;

namespace {

// Fixture that owns the chain a run needs: the object factory, the driver made from its object,
// and the host working on that driver. Tests touch the chain through run(), host_ and the scripted
// control, which sees the calls at the far end.
class ScenarioRunTest : public testing::Test {
protected:
    // The reset comes first so that scripted answers and recorded calls of an earlier test cannot
    // count in this one. Two tests call SetUp again in their body, because a run that ended early
    // leaves the host closed and the call log filled.
    void SetUp() override {
        scripted::control().reset();
        factory_ = automation::makeDefaultObjectFactory();
        driver_ = std::make_unique<driver::DriverObject>(factory_->create("DrvTest.Scripted"));
        // The port name differs from a blank setting on purpose of comparison: the first test
        // looks for COM4 among the values sent to the component.
        host_ = std::make_unique<runner::ConsoleHost>(*driver_, driver::TCOM{u"COM4", 9600, 500, 0});
    }

    // Does a whole run as one call: parse, plan, run, then the closing totals. A text that
    // parseScenario refuses throws out of here before anything is sent. Without options the run
    // has no stop cause and goes through to its own end.
    runner::RunResult run(const std::string& json, const runner::RunOptions& options = {}) {
        runner::ConsoleReport report(output_, nullptr);
        const auto scenario = runner::parseScenario(json);
        // The plan has to exist before the run, which fills it in place. This is why steps that
        // never ran still appear in result.steps, with ran false and a reason in unmet.
        auto result = runner::plannedRun(scenario, {});
        runner::runScenario(scenario, *host_, report, result, options);
        // Must follow the run, since it writes the totals line that the tests match at the end of
        // output_.
        report.finish(result);
        return result;
    }

    // Counts by member name whatever the kind of access, so property puts are included as well as
    // method calls.
    static std::size_t callsOf(const std::string& member) { return scripted::callsTo(member).size(); }
    // Translates a catalogue command into the driver method behind it and counts that. The lookup
    // result is dereferenced unchecked, so the command has to be one the catalogue knows.
    static std::size_t methodCalls(std::string_view command) {
        return callsOf(std::string(driver::findCommand(command)->method));
    }

    // Collects the report text of every run() in a test. It is not cleared by SetUp, so a second
    // run appends to the first; checks look at its end or search within it.
    std::ostringstream output_;
    std::unique_ptr<runner::ConsoleHost> host_;

private:
    std::unique_ptr<automation::ObjectFactory> factory_;
    std::unique_ptr<driver::DriverObject> driver_;
};

TEST_F(ScenarioRunTest, StepsRunTheCatalogueCommandsWithTheirFields) {
    const auto result = run(R"({"steps": [
        {"command": "OpenCheck"},
        {"command": "Sale", "fields": {"Edit1": "Хлеб", "Edit2": "2", "Edit3": "45.50"}},
        {"command": "Wnesenie", "fields": {"SumEdit": "100"}}]})");
    // An ASSERT rather than an EXPECT, because the loops and indexes below rely on the steps being
    // there.
    ASSERT_EQ(result.steps.size(), 3u);
    EXPECT_EQ(result.passed(), 3u) << output_.str();
    for (const auto* command : {"OpenCheck", "Sale", "Wnesenie"})
        EXPECT_EQ(methodCalls(command), 1u) << command;
    // The connection given to the host is pushed before every command.
    const auto ports = scripted::callsTo("NamePort");
    // Guards the back() below, which is undefined on an empty list.
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports.back().args.front().value, Variant(std::u16string(u"COM4")));
    // The name typed into the frame reaches the driver, in capitals as the frame's field makes it.
    bool nameSent = false;
    // Searches the puts of every recorded member, so the test does not depend on which property
    // carries the name. isPut is tested before args.front(), since a plain method call may have no
    // arguments to look at.
    for (const auto& call : scripted::memberSequence())
        for (const auto& put : scripted::callsTo(call))
            nameSent = nameSent || (put.isPut && put.args.front().value == Variant(std::u16string(u"ХЛЕБ")));
    EXPECT_TRUE(nameSent);
    // The last log line is the driver's word of success, so anything logged after it would fail
    // this.
    for (const auto& step : result.steps)
        EXPECT_EQ(step.record.log.back(), u"Ок...") << step.command;
    EXPECT_TRUE(output_.str().ends_with("3 passed, 0 failed\n")) << output_.str();
}

// Both steps enter the same price, "1,5.5", which the input check refuses. The first expects that
// refusal and passes; the second states no expectation, which means success, and fails.
TEST_F(ScenarioRunTest, RefusedStepSendsNothingAndMeetsItsRefusal) {
    const auto result = run(R"({"steps": [
        {"command": "Sale", "fields": {"Edit3": "1,5.5"}, "expect": {"rejected": "Неккоректное значение цены!"}},
        {"command": "Sale", "fields": {"Edit3": "1,5.5"}}]})");
    // Zero calls for two steps: the check acts before the component is reached, whether or not the
    // step expected it.
    EXPECT_EQ(methodCalls("Sale"), 0u);
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.steps[0].record.outcome, Outcome::Rejected);
    EXPECT_TRUE(result.steps[0].passed()) << result.steps[0].unmet;
    EXPECT_EQ(result.steps[1].unmet,
              "expected success, but an input check refused it with \"Неккоректное значение цены!\"");
    // The console line counts steps from 1, so steps[1] is printed as step 2.
    EXPECT_NE(output_.str().find("step 2: Sale: FAILED: expected success, but an input check refused it"),
              std::string::npos)
        << output_.str();
    EXPECT_TRUE(output_.str().ends_with("1 passed, 1 failed\n")) << output_.str();
}

TEST_F(ScenarioRunTest, DriverErrorIsReportedWithItsNumber) {
    // The method itself answers 0x103 (259), a nonzero result. The steps expect error 3, the value
    // scripted for GetLastErr, with the text scripted for DescriptionError.
    scripted::control().setResult(std::string(driver::findCommand("OpenSmen")->method),
                                  Variant(std::int32_t{0x103}));
    scripted::control().setResult("GetLastErr", Variant(std::int32_t{3}));
    scripted::control().setResult("DescriptionError", Variant(std::u16string(u"Смена открыта")));
    const auto result = run(R"({"steps": [
        {"command": "OpenSmen", "expect": {"error": 3}},
        {"command": "OpenSmen", "expect": {"error": 4}},
        {"command": "OpenSmen"}]})");
    ASSERT_EQ(result.steps.size(), 3u);
    EXPECT_EQ(result.steps[0].record.outcome, Outcome::Failed);
    // The error number is recovered from the step's log lines, so the wording of those lines
    // matters to the "error" expectation.
    EXPECT_EQ(runner::reportedErrorNumber(result.steps[0].record.log), 3);
    EXPECT_TRUE(result.steps[0].passed()) << result.steps[0].unmet << output_.str();
    // An expected error with another number still fails the step: 4 was asked for and 3 came.
    EXPECT_EQ(result.steps[1].unmet, "expected error 4, but the driver reported error 3");
    EXPECT_EQ(result.steps[2].unmet, "expected success, but the driver reported error 3");
}

// A failure of the automation itself differs from an error the driver reports. The step ends as
// Aborted instead of Failed, so even "error": true does not accept it, and the steps after it are
// not run.
TEST_F(ScenarioRunTest, AutomationFailureFailsItsStepAndEndsTheRun) {
    // The failure is tied to the method behind Sale, so OpenCheck before it still succeeds.
    scripted::control().failInvoke(std::string(driver::findCommand("Sale")->method),
                                   automation::status::exception, u"порт занят");
    const auto result = run(R"({"steps": [
        {"command": "OpenCheck"},
        {"command": "Sale", "expect": {"error": true}},
        {"command": "Close"},
        {"command": "State"}]})");
    ASSERT_EQ(result.steps.size(), 4u);
    EXPECT_TRUE(result.steps[0].passed());
    EXPECT_EQ(result.steps[1].record.outcome, Outcome::Aborted);
    EXPECT_TRUE(result.steps[1].unmet.starts_with("the automation failed")) << result.steps[1].unmet;
    // A step that was not run is not passed either, though the totals count it as skipped and not
    // as failed.
    for (std::size_t i : {2u, 3u}) {
        EXPECT_FALSE(result.steps[i].ran);
        EXPECT_FALSE(result.steps[i].passed());
    }
    EXPECT_EQ(methodCalls("Close"), 0u) << "nothing is sent after the failure";
    // Counted as the JUnit report counts them: the steps not run are skipped.
    EXPECT_TRUE(output_.str().ends_with("1 passed, 1 failed, 2 skipped\n")) << output_.str();
    // The host is closed because the driver's state is no longer known, but the component is not
    // counted as lost: an exception status comes from a component that still answers.
    EXPECT_TRUE(host_->closed());
    EXPECT_FALSE(host_->lostComponent()) << "the component is alive, only in an unknown state";
}

// Member steps name any member directly, without the command catalogue. A bare number or text is
// compared loosely, so the text "1" matches the 32-bit 1 of ModeVx, while the number 0 does not
// match the text in DescriptionError.
TEST_F(ScenarioRunTest, MemberStepsReachAnyMemberAndCompareTheAnswers) {
    scripted::control().setResult("DescriptionError", Variant(std::u16string(u"Ошибок нет")));
    scripted::control().setResult("ModeVx", Variant(std::int32_t{1}));
    scripted::control().setResult("NewMethod", Variant(std::int32_t{7}));
    const auto result = run(R"({"steps": [
        {"read": {"DescriptionError": "Ошибок нет"}},
        {"read": {"ModeVx": "1"}, "name": "the number read as text"},
        {"read": {"ModeVx": 2}},
        {"read": {"DescriptionError": 0}},
        {"put": {"NewPrice": {"int32": -5}}},
        {"put": {"NewFlag": {"uint8_ref": 3}}},
        {"put": {"NewText": {"text_ref": "строка"}}},
        {"put": {"NewSum": {"int64": 5000000000}}},
        {"call": "NewMethod", "expect": {"returns": 7}},
        {"call": "NewMethod", "expect": {"returns": 0}},
        {"call": "NewMethod"}]})");
    ASSERT_EQ(result.steps.size(), 11u);
    // Steps 2, 3 and 9 (from 0) are the mismatches, which leaves eight passes. Step 10 calls the
    // method with no expectation, so its answer of 7 is not judged.
    for (std::size_t i : {0u, 1u, 4u, 5u, 6u, 7u, 8u, 10u})
        EXPECT_TRUE(result.steps[i].passed()) << i << ": " << result.steps[i].unmet;
    EXPECT_EQ(result.steps[2].unmet, "read ModeVx: expected 2, got VT_I4 1");
    EXPECT_EQ(result.steps[3].unmet, "read DescriptionError: expected 0, got VT_BSTR \"Ошибок нет\"");
    EXPECT_EQ(result.steps[9].unmet, "call NewMethod: expected 0, got VT_I4 7");
    EXPECT_EQ(result.steps[1].name, "the number read as text");
    // For a member step the command shown is the kind of access and the member name.
    EXPECT_EQ(result.steps[4].command, "put NewPrice");

    // Each put reaches the component as the kind named, by value or by reference.
    const std::pair<const char*, scripted::Arg> puts[] = {
        {"NewPrice", {0x0003, Variant(std::int32_t{-5})}},
        {"NewFlag", {0x0011 | automation::byRefFlag, Variant(std::uint8_t{3})}},
        {"NewText", {0x0008 | automation::byRefFlag, Variant(std::u16string(u"строка"))}},
        {"NewSum", {0x0014, Variant(std::int64_t{5000000000})}},
    };
    // The kind is compared as well as the value. 5000000000 does not fit in 32 bits, so it has to
    // travel as the 64-bit kind 0x0014, and the "_ref" kinds carry the by-reference flag on top of
    // their base kind.
    for (const auto& [member, sent] : puts) {
        const auto calls = scripted::callsTo(member);
        ASSERT_EQ(calls.size(), 1u) << member;
        EXPECT_TRUE(calls.front().isPut) << member;
        ASSERT_EQ(calls.front().args.size(), 1u) << member;
        EXPECT_EQ(calls.front().args.front().vt, sent.vt) << member;
        EXPECT_EQ(calls.front().args.front().value, sent.value) << member;
    }
    // All three calls were sent, including the one whose answer did not match: the comparison
    // happens after the call.
    EXPECT_EQ(callsOf("NewMethod"), 3u);
    EXPECT_TRUE(output_.str().ends_with("8 passed, 3 failed\n")) << output_.str();
}

// A call's positional arguments reach the component in order, each in the
// kind named; what the component writes into the by-reference ones shows in
// the step's log. A call without "args" still sends the one omitted argument.
TEST_F(ScenarioRunTest, CallsPassPositionalArgumentsAndShowWhatTheByReferenceOnesHoldAfter) {
    scripted::control().setResult("Add", Variant(std::int32_t{1}));
    // Write-backs go by position. The first two are left empty because those arguments are passed
    // by value; the text "12.5" and the 32-bit 9 are converted to the kind of the variable they
    // land in, currency and 16-bit.
    scripted::control().setWriteBacks("Add", {Variant(), Variant(), Variant(u"12.5"), Variant(false),
                                              Variant(u"2027-01-05T08:00:00"), Variant(std::int32_t{9})});
    const auto result = run(R"({"steps": [
        {"call": "Add", "args": [{"text": "a"}, {"int32": 1}, {"currency_ref": "3"}, {"bool_ref": true},
                                 {"date_ref": "2027-01-04"}, {"int16_ref": -1}, {"null": null}],
         "expect": {"returns": {"int32": 1}}},
        {"call": "Add", "args": [], "expect": {"returns": {"int16": 1}}},
        {"call": "Add"},
        {"read": {"Rate": {"currency": "0"}}}]})");
    ASSERT_EQ(result.steps.size(), 4u);
    EXPECT_TRUE(result.steps[0].passed()) << result.steps[0].unmet;
    // Naming a kind in the expectation makes the comparison strict: the value 1 is equal, but
    // VT_I2 was asked for and VT_I4 came. A bare 1 would have matched.
    EXPECT_EQ(result.steps[1].unmet, "call Add: expected VT_I2 1, got VT_I4 1");
    EXPECT_TRUE(result.steps[2].passed()) << result.steps[2].unmet;
    // Nothing was scripted for Rate, so it answers empty, and an empty value does not pass for a
    // currency of zero.
    EXPECT_EQ(result.steps[3].unmet, "read Rate: expected VT_CY 0, got VT_EMPTY");

    const auto calls = scripted::callsTo("Add");
    ASSERT_EQ(calls.size(), 3u);
    const std::vector<scripted::Arg> sent = calls[0].args;
    // These are the values as sent, before any write-back. Currency is held in ten-thousandths, so
    // 3 becomes 30000; a date is the number of days since 30 December 1899, so 2027-01-04 becomes
    // 46391.
    const std::pair<std::uint16_t, Variant> expected[] = {
        {0x0008, Variant(u"a")},
        {0x0003, Variant(std::int32_t{1})},
        {0x0006 | automation::byRefFlag, Variant(automation::Currency{30000})},
        {0x000B | automation::byRefFlag, Variant(true)},
        {0x0007 | automation::byRefFlag, Variant(automation::Date{46391.0})},
        {0x0002 | automation::byRefFlag, Variant(std::int16_t{-1})},
        {0x0001, Variant(automation::Null{})},
    };
    // Equal sizes are required first, as the loop indexes both lists with one counter.
    ASSERT_EQ(sent.size(), std::size(expected));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].vt, expected[i].first) << i;
        EXPECT_EQ(sent[i].value, expected[i].second) << i;
    }
    // An empty "args" list sends no argument at all, unlike a call that leaves "args" out, which
    // sends one omitted argument.
    EXPECT_TRUE(calls[1].args.empty());
    ASSERT_EQ(calls[2].args.size(), 1u);
    EXPECT_EQ(calls[2].args[0].value, Variant::omitted());

    // The returned value comes first, then one line for each by-reference argument. Numbers count
    // from 1 over the whole argument list, so the first such argument, after two by-value ones, is
    // argument 3.
    EXPECT_EQ(result.steps[0].record.log,
              (std::vector<std::u16string>{u"call Add: VT_I4 1", u"    argument 3 after the call: VT_CY 12.5",
                                           u"    argument 4 after the call: VT_BOOL False",
                                           u"    argument 5 after the call: VT_DATE 2027-01-05T08:00:00",
                                           u"    argument 6 after the call: VT_I2 9"}));
}

// A value the component cannot store in a by-reference variable of its kind
// fails the call with the component's status; the run goes on.
TEST_F(ScenarioRunTest, AWriteBackThatDoesNotFitFailsTheCallNamingTheMember) {
    // 70000 is above 32767, the most a 16-bit variable holds, so storing it fails with the
    // overflow status 0x8002000A.
    scripted::control().setWriteBacks("Add", {Variant(std::int32_t{70000})});
    const auto result = run(R"({"steps": [{"call": "Add", "args": [{"int16_ref": 1}]}, {"read": "Next"}]})");
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_NE(result.steps[0].unmet.find("call Add failed: call of \"Add\" failed: 0x8002000A"),
              std::string::npos)
        << result.steps[0].unmet;
    EXPECT_TRUE(result.steps[1].passed());
}

// "(default)" invokes the default member by its id, without a name lookup;
// a read may pass arguments (an indexed property).
TEST_F(ScenarioRunTest, TheDefaultMemberIsInvokedByItsIdAndReadsTakeArguments) {
    scripted::control().setResult("Item", Variant(u"b"));
    // The raw string needs its own delimiter here: the text (default) followed by a quote would
    // end a plain raw string early.
    const auto result = run(R"json({"steps": [
        {"read": "(default)", "args": [{"text": "a"}], "expect": {"fails": "DISP_E_MEMBERNOTFOUND"}},
        {"read": {"Item": "b"}, "args": [{"text": "a"}, {"int16_ref": 2}]}]})json");
    ASSERT_EQ(result.steps.size(), 2u);
    // This step passes because the access fails as expected: the scripted component answers that
    // it has no default member, and the expectation names that status.
    EXPECT_TRUE(result.steps[0].passed()) << result.steps[0].unmet;
    EXPECT_TRUE(result.steps[1].passed()) << result.steps[1].unmet;
    const auto lookups = scripted::control().lookups();
    // Counts name lookups instead of calls, which shows that "(default)" was never sent to be
    // resolved as a name.
    EXPECT_EQ(std::count(lookups.begin(), lookups.end(), "(default)"), 0);
    const auto items = scripted::callsTo("Item");
    ASSERT_EQ(items.size(), 1u);
    // A read with arguments carries both the method and the property-get flag, so the component
    // can treat Item as either one.
    EXPECT_EQ(items[0].flags, automation::invokeMethod | automation::invokePropertyGet);
    ASSERT_EQ(items[0].args.size(), 2u);
    EXPECT_EQ(items[0].args[1].vt, 0x0002 | automation::byRefFlag);
}

// A step may expect its access to fail, naming what the failure says.
TEST_F(ScenarioRunTest, AnAccessExpectedToFailPassesOnlyWithThatFailure) {
    // The description and the status name both end up in the failure text, and "fails" is searched
    // for in that text. So "ключ уже есть" and "DISP_E_EXCEPTION" both match, and "другое" does
    // not.
    scripted::control().failInvoke("Add", automation::status::exception, u"ключ уже есть");
    const auto result = run(R"({"steps": [
        {"call": "Add", "args": [{"text": "a"}], "expect": {"fails": "ключ уже есть"}},
        {"call": "Add", "expect": {"fails": "DISP_E_EXCEPTION"}},
        {"call": "Add", "expect": {"fails": "другое"}},
        {"read": "Count", "expect": {"fails": "нет"}}]})");
    ASSERT_EQ(result.steps.size(), 4u);
    EXPECT_TRUE(result.steps[0].passed()) << result.steps[0].unmet;
    EXPECT_TRUE(result.steps[1].passed()) << result.steps[1].unmet;
    EXPECT_EQ(result.steps[2].unmet,
              "call Add: expected a failure with \"другое\", got: call of \"Add\" failed: 0x80020009 "
              "DISP_E_EXCEPTION: ключ уже есть");
    // Expecting a failure makes success the unmet case: Count answers normally, so this step
    // fails.
    EXPECT_EQ(result.steps[3].unmet, "read Count: expected a failure with \"нет\", but it succeeded");
}

// Covers the two ways an access can be refused: the name is not found, or the member is found and
// its invocation fails. Neither ends the run for a member step, unlike the same exception status
// met by a catalogue command.
TEST_F(ScenarioRunTest, FailedMemberAccessFailsItsStepWithTheDescriptionAndTheRunGoesOn) {
    scripted::control().failLookup("Missing");
    scripted::control().failInvoke("Broken", automation::status::exception, u"нет такого режима");
    const auto result = run(R"({"steps": [
        {"read": "Missing"},
        {"call": "Broken"},
        {"put": {"Broken": {"int32": 1}}},
        {"command": "OpenCheck"}]})");
    ASSERT_EQ(result.steps.size(), 4u);
    EXPECT_EQ(result.steps[0].unmet,
              "read Missing failed: the driver has no member \"Missing\" (0x80020006)");
    // Both the call and the put of Broken fail, as the scripted failure applies to the member
    // however it is invoked.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_NE(result.steps[i].unmet.find("нет такого режима"), std::string::npos)
            << result.steps[i].unmet;
        EXPECT_FALSE(result.steps[i].endedRun);
        EXPECT_EQ(result.steps[i].record.log.size(), 1u);
    }
    EXPECT_TRUE(result.steps[3].passed()) << "the driver is known after a refused access";
    // Refused accesses count as failed steps and not as errors, which are for steps that ended the
    // run.
    EXPECT_EQ(result.errors(), 0u);
}

// A report line is found by its label and its value compared as text. The same label is tried with
// the right value, with a wrong one, and after a command that shows no report, where the message
// says so.
TEST_F(ScenarioRunTest, StateReportLinesAreCheckedByLabel) {
    const auto result = run(R"({"steps": [
        {"command": "State", "expect": {"report": {"Номер текущего документа": "0"}}},
        {"command": "State", "expect": {"report": {"Номер текущего документа": "9"}}},
        {"command": "OpenCheck", "expect": {"report": {"Номер текущего документа": "0"}}}]})");
    ASSERT_EQ(result.steps.size(), 3u);
    EXPECT_TRUE(result.steps[0].passed()) << result.steps[0].unmet << output_.str();
    EXPECT_EQ(result.steps[1].unmet,
              "state report line \"Номер текущего документа\": expected \"9\", got \"0\"");
    EXPECT_EQ(
        result.steps[2].unmet,
        "expected the state report line \"Номер текущего документа\", but the report has no such line (no "
        "report was shown)");
}

TEST_F(ScenarioRunTest, AComponentThatEndsDuringAMemberStepEndsTheRun) {
    scripted::control().failInvoke("Gone", automation::status::callFailed, u"the component ended");
    const auto result = run(R"({"steps": [
        {"call": "Gone"},
        {"command": "OpenCheck"}]})");
    ASSERT_EQ(result.steps.size(), 2u);
    // The call failed status means the component is gone, so here even a member step ends the run,
    // and the host records the loss.
    EXPECT_TRUE(result.steps[0].endedRun);
    EXPECT_TRUE(result.steps[0].unmet.starts_with("the automation failed (call Gone failed: "))
        << result.steps[0].unmet;
    EXPECT_FALSE(result.steps[1].ran);
    EXPECT_EQ(methodCalls("OpenCheck"), 0u);
    EXPECT_TRUE(host_->lostComponent());
}

// A command or a state query whose call finds the component gone tells the
// host so: the run gets a new component for its next scenario.
TEST_F(ScenarioRunTest, AComponentThatEndsDuringACommandIsToldApartFromOtherFailures) {
    // Each row ends the run and closes the host; the rows differ in whether the component counts
    // as lost. Call failed and disconnected say it is gone, while an exception is an answer from a
    // live one.
    const struct {
        const char* command;
        automation::Status status;
        bool lost;
    } cases[] = {
        {"OpenSmen", automation::status::callFailed, true},
        {"OpenSmen", automation::status::disconnected, true},
        {"OpenSmen", automation::status::exception, false},
        {"State", automation::status::callFailed, true},
    };
    for (const auto& each : cases) {
        // A new host and a fresh call log for every row, since the previous row left its host
        // closed.
        SetUp();
        scripted::control().failInvoke(std::string(driver::findCommand(each.command)->method), each.status,
                                       u"нет ответа");
        const auto result = run(std::string(R"({"steps": [{"command": ")") + each.command + R"("}]})");
        ASSERT_EQ(result.steps.size(), 1u);
        EXPECT_TRUE(result.steps[0].endedRun) << each.command;
        EXPECT_TRUE(host_->closed()) << each.command;
        EXPECT_EQ(host_->lostComponent(), each.lost)
            << each.command << " " << automation::statusName(each.status);
    }
}

// An interruption ends the step running as an error with its cause; the
// steps after it are not run, the "finally" steps are.
TEST_F(ScenarioRunTest, AnInterruptionEndsTheStepRunningAndTheFinallyStepsStillRun) {
    const std::string scenario = R"({"steps": [
        {"command": "OpenCheck"},
        {"command": "Sale"},
        {"command": "Close"}],
        "finally": [{"command": "Cancel"}]})";
    const std::string cause = "the run was interrupted by SIGINT";
    // The signal comes while OpenCheck runs (it is asked after the call).
    runner::RunOptions options;
    // An empty string means go on. The cause appears once OpenCheck has been called and stays from
    // then on, so the later Cancel step shows that "finally" steps run in spite of it.
    options.stopCause = [&] { return methodCalls("OpenCheck") > 0 ? cause : std::string(); };
    const auto result = run(scenario, options);
    // The "finally" step follows the ordinary ones in the result, so Cancel is at index 3.
    ASSERT_EQ(result.steps.size(), 4u);
    EXPECT_TRUE(result.steps[0].ran);
    EXPECT_TRUE(result.steps[0].endedRun);
    EXPECT_EQ(result.steps[0].unmet, cause);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_FALSE(result.steps[i].ran) << i;
        // The reason names the step that ended the run, counted from 1.
        EXPECT_EQ(result.steps[i].unmet, "not run: the run ended at step 1") << i;
    }
    EXPECT_TRUE(result.steps[3].passed()) << result.steps[3].unmet;
    EXPECT_EQ(methodCalls("Sale"), 0u);
    EXPECT_EQ(methodCalls("Cancel"), 1u);
    EXPECT_TRUE(output_.str().ends_with("1 passed, 1 failed, 2 skipped\n")) << output_.str();

    // Before the first step: nothing but the "finally" steps reaches the driver.
    SetUp();
    options.stopCause = [&] { return cause; };
    const auto early = run(scenario, options);
    // Step 1 was never sent, yet it carries the cause and is marked as having ended the run. That
    // makes it the one error, with the other two ordinary steps skipped.
    EXPECT_FALSE(early.steps[0].ran);
    EXPECT_TRUE(early.steps[0].endedRun);
    EXPECT_EQ(early.steps[0].unmet, cause);
    EXPECT_EQ(methodCalls("OpenCheck"), 0u);
    EXPECT_TRUE(early.steps[3].passed()) << early.steps[3].unmet;
    EXPECT_EQ(early.errors(), 1u);
    EXPECT_EQ(early.skipped(), 2u);
}

// What a listener heard, one line per event.
class HeardEvents : public runner::RunListener {
public:
    // The number runs over the whole scenario, "finally" steps included, and the name is added in
    // quotes when the step has one.
    void stepStarting(const runner::StepStarting& step) override {
        heard.push_back("starting " + std::to_string(step.number) + "/" + std::to_string(step.count) + " " +
                        step.title + (step.name.empty() ? "" : " \"" + step.name + "\""));
    }
    // The number here is the step's place within its own list, with a "finally " prefix. The last
    // of four steps therefore starts as 4/4 and finishes as "finally 1".
    void stepFinished(const runner::StepResult& result) override {
        heard.push_back("finished " + std::string(result.finallyStep ? "finally " : "") +
                        std::to_string(result.number) + (result.passed() ? " passed" : " " + result.unmet));
    }
    std::vector<std::string> heard;
};

TEST_F(ScenarioRunTest, EveryListenerHearsEachStepThatRunsStartAndEveryStepFinishInOrder) {
    const auto scenario = runner::parseScenario(R"({"steps": [
        {"command": "OpenCheck", "name": "open"},
        {"read": "ModeVx", "expect": {"fails": "nothing fails"}},
        {"command": "Sale"}],
        "finally": [{"command": "Cancel"}]})");
    HeardEvents first;
    HeardEvents second;
    // The listeners are held by address, so both must live until the run is over.
    runner::RunListeners listeners{&first, &second};
    auto result = runner::plannedRun(scenario, {});
    runner::RunOptions options;
    // Step 2 fails, so step 3 is skipped: it gets a finish event with its reason but no start
    // event. The "finally" step still gets both.
    options.failFast = true;
    runner::runScenario(scenario, *host_, listeners, result, options);
    const std::vector<std::string> expected{
        "starting 1/4 OpenCheck \"open\"",
        "finished 1 passed",
        "starting 2/4 read ModeVx",
        "finished 2 read ModeVx: expected a failure with \"nothing fails\", but it succeeded",
        "finished 3 not run: --fail-fast after step 2",
        "starting 4/4 Cancel",
        "finished finally 1 passed",
    };
    EXPECT_EQ(first.heard, expected);
    EXPECT_EQ(second.heard, first.heard);
}

} // namespace
