// Values carried between the steps of a run against the scripted
// component: what a step saves is what a later step sends, a use without a
// value fails its step naming it, and each row of a table runs with its own.
#include "scripted_client.h"

#include "runner/console_report.h"
#include "runner/scenario_run.h"

#include "automation/object_factory.h"

#include <gtest/gtest.h>

#include <sstream>

using automation::Variant;

namespace {

// Runs scenarios against the scripted component and looks at what it was sent. The host is
// declared after the driver it is built on, so it is destroyed first.
class ValuesRunTest : public testing::Test {
protected:
    // The scripted control outlives a single test, so its answers are reset before the driver
    // object is created.
    void SetUp() override {
        scripted::control().reset();
        factory_ = automation::makeDefaultObjectFactory();
        driver_ = std::make_unique<driver::DriverObject>(factory_->create("DrvTest.Scripted"));
        host_ = std::make_unique<runner::ConsoleHost>(*driver_, driver::TCOM{u"COM4", 9600, 500, 0});
    }

    // The row picks the table line whose values the run uses. It goes to both the plan and the
    // run, and the two must agree, or the planned entries would belong to another row.
    runner::RunResult run(const std::string& json, std::size_t row = 0) {
        runner::ConsoleReport report(output_, nullptr);
        const auto scenario = runner::parseScenario(json);
        auto result = runner::plannedRun(scenario, {}, row);
        runner::runScenario(scenario, *host_, report, result, {}, row);
        report.finish(result);
        return result;
    }

    // The values put into `member`, in order.
    static std::vector<Variant> putsTo(const std::string& member) {
        std::vector<Variant> values;
        for (const auto& call : scripted::callsTo(member)) {
            // Reads and method calls of the same name are left out. The value put is the last
            // argument of a put, which is why back() is taken and empty argument lists are
            // skipped.
            if (call.isPut && !call.args.empty())
                values.push_back(call.args.back().value);
        }
        return values;
    }

    std::ostringstream output_;

private:
    std::unique_ptr<automation::ObjectFactory> factory_;
    std::unique_ptr<driver::DriverObject> driver_;
    std::unique_ptr<runner::ConsoleHost> host_;
};

TEST_F(ValuesRunTest, AnAnswerSavedIsWhatLaterStepsSendAndExpect) {
    scripted::control().setResult("CurDocVx", Variant(std::int32_t{56}));
    scripted::control().setResult("Beep", Variant(u"звук"));
    const auto result = run(R"({"steps": [
        {"read": "CurDocVx", "save": "doc"},
        {"call": "Beep", "save": "sound"},
        {"put": {"Number": {"int32": "${doc+1}"}}},
        {"put": {"Note": {"text": "№${doc}: ${sound} $${doc}"}}},
        {"read": {"CurDocVx": "${doc}"}, "name": "still ${doc}"},
        {"read": {"CurDocVx": "${doc+1}"}}]})");
    ASSERT_EQ(result.steps.size(), 6u);
    // Only the first five steps are meant to pass; the sixth expects 57 where the component still
    // answers 56.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(result.steps[i].passed()) << i << ": " << result.steps[i].unmet;
    // The saved 56 plus the 1 in "${doc+1}" gives 57, sent as a 32-bit integer.
    EXPECT_EQ(putsTo("Number"), (std::vector<Variant>{Variant(std::int32_t{57})}));
    // "$$" stands for a plain dollar sign, so "$${doc}" arrives as the text "${doc}" while the
    // earlier "${doc}" becomes 56.
    EXPECT_EQ(putsTo("Note"), (std::vector<Variant>{Variant(u"№56: звук ${doc}")}));
    // The step's name takes the values the run has when it starts.
    EXPECT_EQ(result.steps[4].name, "still 56");
    EXPECT_EQ(result.steps[5].unmet, "read CurDocVx: expected \"57\", got VT_I4 56");
}

TEST_F(ValuesRunTest, AUseWithoutAValueFailsItsStepNamingItAndSendsNothing) {
    // The read fails, so "doc" is never saved, and the second step fails in turn for lack of it.
    scripted::control().failLookup("CurDocVx");
    scripted::control().setResult("Title", Variant(u"хлеб"));
    const auto result = run(R"({"steps": [
        {"read": "CurDocVx", "save": "doc"},
        {"put": {"Number": {"int32": "${doc}"}}},
        {"read": "Title", "save": "title"},
        {"put": {"Number": {"int32": "${title+1}"}}},
        {"put": {"Number": {"int32": "${title}"}}},
        {"put": {"Note": {"text": "${title}"}}}]})");
    ASSERT_EQ(result.steps.size(), 6u);
    EXPECT_NE(result.steps[0].unmet.find("nothing to save as \"doc\": the step gave no answer"),
              std::string::npos)
        << result.steps[0].unmet;
    EXPECT_EQ(result.steps[1].unmet, "${doc} has no value yet (nothing saved it before this step)");
    // The step counts as run although nothing was sent, unlike a step skipped after a failed
    // setup.
    EXPECT_TRUE(result.steps[1].ran);
    EXPECT_TRUE(result.steps[2].passed()) << result.steps[2].unmet;
    // Counting on with "+1" needs a whole number. Without it the text is filled in as it is, and
    // the next step is then refused by the type check for int32.
    EXPECT_EQ(result.steps[3].unmet, "${title} is \"хлеб\", not a whole number to count on from");
    EXPECT_EQ(result.steps[4].unmet,
              "with the run's values: \"put\", Number, \"int32\": expected a whole number from "
              "-2147483648 to 2147483647, got text");
    EXPECT_TRUE(result.steps[5].passed()) << result.steps[5].unmet;
    // Three steps tried to put Number and none reached the component, while the same saved text is
    // accepted where text is wanted.
    EXPECT_TRUE(putsTo("Number").empty());
    EXPECT_EQ(putsTo("Note"), (std::vector<Variant>{Variant(u"хлеб")}));
    // The run went on past them, as past any unmet step.
    EXPECT_NE(output_.str().find("step 6: put Note: passed"), std::string::npos) << output_.str();
}

// The length can't be judged when the scenario is parsed, as the field then holds only "${title}".
// It is checked once the value is filled in: 30 characters against a limit of 24.
TEST_F(ValuesRunTest, ASavedValueTooLongForItsFieldFailsTheStepBeforeItsCommandIsSent) {
    scripted::control().setResult("Title", Variant(std::u16string(30, u'Я')));
    const auto result = run(R"({"steps": [
        {"read": "Title", "save": "title"},
        {"command": "Text", "fields": {"line": "${title}"}}]})");
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.steps[1].unmet, "with the run's values: Text, field \"line\": the text is 30 characters "
                                     "long, the field takes at most 24");
    EXPECT_TRUE(scripted::callsTo(std::string(driver::findCommand("Text")->method)).empty());
}

TEST_F(ValuesRunTest, EachRowRunsWithItsOwnValuesOverTheVars) {
    const std::string json = R"({"vars": {"unit": "шт"},
        "table": [{"name": "хлеб", "price": "45.5"}, {"name": "сыр", "price": "300"}],
        "steps": [{"put": {"Price": {"currency": "${price}"}}, "name": "${name}"},
                  {"put": {"Note": {"text": "${name}, ${unit}"}}}]})";
    // Both runs share the fixture, and nothing is reset in between, so the puts of row 0 and row 1
    // are found one after the other below.
    const auto first = run(json, 0);
    const auto second = run(json, 1);
    EXPECT_EQ(first.passed(), 2u) << output_.str();
    EXPECT_EQ(second.passed(), 2u) << output_.str();
    EXPECT_EQ(first.steps[0].name, "хлеб");
    EXPECT_EQ(second.steps[0].name, "сыр");
    // Currency holds ten-thousandths: 45.5 becomes 455000 and 300 becomes 3000000.
    EXPECT_EQ(putsTo("Price"), (std::vector<Variant>{Variant(automation::Currency{455000}),
                                                     Variant(automation::Currency{3000000})}));
    // The name changes with the row, while the unit comes from "vars" and is the same for both.
    EXPECT_EQ(putsTo("Note"), (std::vector<Variant>{Variant(u"хлеб, шт"), Variant(u"сыр, шт")}));
}

} // namespace
