/*
 * Checks how scenario texts are read: which ones are refused and with what message, what the
 * accepted ones turn into, and that a scenario written out as JSON reads back equal. The refusals
 * are a table of texts and messages run through one parameterized test, and the rest are separate
 * tests. Nothing is run here, so no driver or host is needed, and the tests share no state.
 */
#include "runner/scenario.h"

#include <gtest/gtest.h>

#include <string>

using runner::Expectation;
using runner::parseScenario;
using runner::ScenarioError;

namespace {

// Turns the outcome of parsing into a text that can be compared. Only ScenarioError is caught, so
// another exception type escapes and fails the test instead of passing for a refusal.
std::string errorOf(const std::string& json) {
    try {
        parseScenario(json);
    } catch (const ScenarioError& error) {
        return error.what();
    }
    // Returned when no error came, so that a wrongly accepted scenario shows up as a readable
    // mismatch with the expected message.
    return "(accepted)";
}

// One row of the refusal table: a scenario text with a single thing wrong, and what the parser
// says about it.
struct BadScenario {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char* name;
    std::string json;
    std::string message; // the whole message the scenario gets
};

class BadScenarioTest : public testing::TestWithParam<BadScenario> {};

// Compares the whole message and not a part of it, because the step number, the command and the
// field are what lead a user to the mistake.
TEST_P(BadScenarioTest, IsRefusedNamingTheStepAndTheField) {
    EXPECT_EQ(errorOf(GetParam().json), GetParam().message);
}

// Two good steps first, so that the step number counts.
std::string third(const std::string& step) {
    // The step is pasted in as raw JSON and need not be an object, which lets a row put a bare
    // text in its place. A message about it has to say step 3; a parser that counted from 0 or
    // stopped counting would be caught.
    return R"({"steps": [{"command": "OpenSmen"}, {"command": "open-receipt"}, )" + step + "]}";
}

// The rows go from the step inwards to its fields and expectation, then to the top level and the
// connection. Several sit at a limit: item numbers run from 0 to 999, so -1 and 2147483647 are
// both refused, and 4294967296 is one more than a connection number may be. Messages that list the
// known names change when the catalogue or a frame's fields change, so those rows must follow. The
// function at the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, BadScenarioTest,
    testing::Values(
        BadScenario{
            "UnknownCommand", third(R"({"command": "Sell"})"),
            "step 3, \"command\": unknown command \"Sell\" (known: Sale, Wozwrat, Discont, Close, OpenCheck, "
            "Cancel, Text, Wnesenie, Wyplata, TelEmail, Inn, Ean, State, OpenSmen, SmenReport)"},
        BadScenario{"UnknownField", third(R"({"command": "Close", "fields": {"Edit1": "5"}})"),
                    "step 3, Close, field \"Edit1\": Close has no such field (its fields: ComboBox1, Edit3)"},
        BadScenario{"FieldOfACommandWithoutFields",
                    third(R"({"command": "OpenSmen", "fields": {"Edit1": "5"}})"),
                    "step 3, OpenSmen, field \"Edit1\": OpenSmen has no such field (it has none)"},
        BadScenario{
            "NumberForAnEdit", third(R"({"command": "sale", "fields": {"Edit3": 45.5}})"),
            "step 3, Sale, field \"Edit3\": expected text (an edit's contents), got a fractional number"},
        BadScenario{"TextForAPickList", third(R"({"command": "Close", "fields": {"ComboBox1": "0"}})"),
                    "step 3, Close, field \"ComboBox1\": expected an item number from 0 to 999 (a pick "
                    "list's choice), got text"},
        BadScenario{"NegativeItemNumber", third(R"({"command": "Close", "fields": {"ComboBox1": -1}})"),
                    "step 3, Close, field \"ComboBox1\": expected an item number from 0 to 999 (a pick "
                    "list's choice), got a whole number"},
        BadScenario{"ItemNumberTooBig", third(R"({"command": "Sale", "fields": {"ComboBox1": 2147483647}})"),
                    "step 3, Sale, field \"ComboBox1\": expected an item number from 0 to 999 (a pick "
                    "list's choice), got a whole number"},
        BadScenario{
            "NumberForATickBox", third(R"({"command": "Text", "fields": {"CheckBox1": 1}})"),
            "step 3, Text, field \"CheckBox1\": expected true or false (a tick box), got a whole number"},
        BadScenario{"UnknownStepKey", third(R"({"command": "Cancel", "expected": "ok"})"),
                    "step 3: unknown key \"expected\" (known: command, fields, expect)"},
        BadScenario{"NoCommand", third(R"({"fields": {}})"), "step 3: no \"command\""},
        BadScenario{"StepNotAnObject", third(R"("Cancel")"), "step 3: expected an object, got text"},
        BadScenario{"UnknownExpectationWord", third(R"({"command": "Cancel", "expect": "fail"})"),
                    "step 3, Cancel, \"expect\": unknown expectation \"fail\" (the only word is \"ok\")"},
        BadScenario{
            "UnknownExpectationKey", third(R"({"command": "Cancel", "expect": {"errors": 3}})"),
            "step 3, Cancel, \"expect\": unknown expectation \"errors\" (known: error, rejected, log, "
            "log_contains)"},
        BadScenario{"ErrorFalse", third(R"({"command": "Cancel", "expect": {"error": false}})"),
                    "step 3, Cancel, \"expect\", \"error\": false expects nothing: write \"ok\" for success"},
        BadScenario{"ErrorAsText", third(R"({"command": "Cancel", "expect": {"error": "3"}})"),
                    "step 3, Cancel, \"expect\", \"error\": expected true or the error number, got text"},
        BadScenario{"ErrorAndRejected",
                    third(R"({"command": "Cancel", "expect": {"error": true, "rejected": "x"}})"),
                    "step 3, Cancel, \"expect\": \"error\" and \"rejected\" exclude each other"},
        BadScenario{"EmptyExpectation", third(R"({"command": "Cancel", "expect": {}})"),
                    "step 3, Cancel, \"expect\": an empty expectation (write \"ok\" or name what to expect)"},
        BadScenario{"LogNotTexts", third(R"({"command": "Cancel", "expect": {"log": ["Ок...", 5]}})"),
                    "step 3, Cancel, \"expect\", \"log\", item 2: expected text, got a whole number"},
        BadScenario{"NoSteps", R"({"steps": []})", "\"steps\": no steps to run"},
        BadScenario{"StepsMissing", R"({"connection": {}})", "no \"steps\""},
        BadScenario{"UnknownTopKey", R"({"steps": [{"command": "Cancel"}], "name": "x"})",
                    "unknown key \"name\" (known: connection, steps)"},
        BadScenario{"NotAnObject", R"([1, 2])", "expected an object with \"steps\", got a list"},
        BadScenario{"ConnectionSpeedNotANumber",
                    R"({"connection": {"speed": "fast"}, "steps": [{"command": "Cancel"}]})",
                    "\"connection\", \"speed\": expected a whole number from 0 to 4294967295 (or its decimal "
                    "text), got text"},
        BadScenario{
            "ConnectionTooBig",
            R"({"connection": {"timeout": 4294967296}, "steps": [{"command": "Cancel"}]})",
            "\"connection\", \"timeout\": expected a whole number from 0 to 4294967295 (or its decimal "
            "text), got a whole number"},
        BadScenario{"ConnectionUnknownKey",
                    R"({"connection": {"baud": "9600"}, "steps": [{"command": "Cancel"}]})",
                    "\"connection\": unknown setting \"baud\" (known: port, speed, timeout, serial)"},
        BadScenario{"EmptyPort", R"({"connection": {"port": ""}, "steps": [{"command": "Cancel"}]})",
                    "\"connection\", \"port\": the port name is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScenarioTest, TextThatIsNotJsonIsRefusedWithTheLine) {
    const auto message = errorOf("{\"steps\": [\n{\"command\": \"Cancel\",}\n]}");
    EXPECT_TRUE(message.starts_with("not JSON: ")) << message;
    EXPECT_NE(message.find("line 2"), std::string::npos) << message;
}

TEST(ScenarioTest, BrokenUtf8IsRefused) {
    // The byte 0xFF cannot occur in UTF-8. It sits inside a text, where the structure of the JSON
    // is still correct, so the refusal comes from the encoding and not from the syntax.
    EXPECT_TRUE(errorOf("{\"steps\": [{\"command\": \"Sale\xff\"}]}").starts_with("not JSON: "));
}

// Reads one scenario that uses each kind of expectation, then looks at the parsed values field by
// field.
TEST(ScenarioTest, StepsReadWithTheirFieldsAndExpectations) {
    // The speed is given as text and the timeout as a number, as both forms are accepted. The
    // serial is left out on purpose, to see what happens to it below.
    const auto scenario = parseScenario(R"({
      "connection": {"port": "COM3", "speed": "9600", "timeout": 500},
      "steps": [
        {"command": "Sale", "fields": {"Edit1": "Хлеб", "ComboBox1": 2, "CheckBox1": false}},
        {"command": "close", "expect": {"error": 103, "log_contains": ["Ошибка"]}},
        {"command": "Sale", "expect": {"rejected": "Неккоректное значение цены!"}},
        {"command": "State", "expect": {"log": ["Выполняем... Ждите...", "Ок..."]}},
        {"command": "Cancel", "expect": {"error": true}}
      ]})");
    // The connection is optional, so it has to be present before it is used on the next line.
    ASSERT_TRUE(scenario.connection);
    // The scenario's settings are laid over a base connection: port, speed and timeout are
    // replaced, and the serial, which the scenario does not name, stays 42.
    EXPECT_EQ(scenario.connection->over(driver::TCOM{u"COM1", 19200, 7500, 42}),
              (driver::TCOM{u"COM3", 9600, 500, 42}));
    ASSERT_EQ(scenario.steps.size(), 5u);

    const auto& sale = scenario.steps[0];
    EXPECT_EQ(sale.command->unit, "Sale");
    // A step without "expect" equals a default Expectation, which is what makes success the rule
    // when nothing is said.
    EXPECT_EQ(sale.expect, Expectation{});
    // The entries combine the frame's initial contents with the fields the step gives.
    const auto entries = sale.entries();
    EXPECT_EQ(entries.text("Edit1"), u"Хлеб");
    EXPECT_EQ(entries.index("ComboBox1"), 2);
    EXPECT_FALSE(entries.tick("CheckBox1"));
    // A field left out keeps the frame's initial entry.
    EXPECT_EQ(entries.text("Edit3"), sale.command->initialEntries().text("Edit3"));

    // The scenario says "close" in small letters and still gets the catalogue's Close.
    EXPECT_EQ(scenario.steps[1].command->unit, "Close");
    EXPECT_EQ(scenario.steps[1].expect.end, Expectation::End::DriverError);
    EXPECT_EQ(scenario.steps[1].expect.errorNumber, 103);
    EXPECT_EQ(scenario.steps[1].expect.logContains, std::vector<std::u16string>{u"Ошибка"});
    EXPECT_EQ(scenario.steps[2].expect.end, Expectation::End::Rejected);
    EXPECT_EQ(scenario.steps[2].expect.refusal, u"Неккоректное значение цены!");
    // Naming only log lines leaves the way the step ends unchecked; it does not quietly add a
    // demand for success.
    EXPECT_EQ(scenario.steps[3].expect.end, Expectation::End::Unchecked);
    EXPECT_EQ(scenario.steps[3].expect.log,
              (std::vector<std::u16string>{u"Выполняем... Ждите...", u"Ок..."}));
    EXPECT_EQ(scenario.steps[4].expect.end, Expectation::End::DriverError);
    // With "error": true any driver error will do, so no number is stored, unlike the 103 of the
    // second step.
    EXPECT_FALSE(scenario.steps[4].expect.errorNumber);
}

// Writes a parsed scenario out and parses it again. The two parsed forms are compared, not the
// texts, so the writer is free in its spacing and key order.
TEST(ScenarioTest, WrittenScenarioReadsBackTheSame) {
    // The values are chosen to be easy to lose in writing: a quote inside a text, an empty log
    // list, an error with and without a number, and a connection with a single setting.
    const std::string json = R"({"connection": {"serial": "7"}, "steps": [
        {"command": "Sale", "fields": {"Edit3": "1\"0", "ComboBox1": 1, "CheckBox2": true}},
        {"command": "Close", "expect": {"error": 3}},
        {"command": "Close", "expect": {"error": true}},
        {"command": "Sale", "expect": {"rejected": "Неккоректное значение цены!"}},
        {"command": "State", "expect": {"log_contains": ["Заводской номер"], "log": []}}]})";
    const auto scenario = parseScenario(json);
    const auto again = parseScenario(runner::scenarioJson(scenario));
    EXPECT_EQ(again.connection, scenario.connection);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(again.steps.size(), scenario.steps.size());
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        EXPECT_EQ(again.steps[i].command, scenario.steps[i].command) << i;
        EXPECT_EQ(again.steps[i].fields, scenario.steps[i].fields) << i;
        EXPECT_EQ(again.steps[i].expect, scenario.steps[i].expect) << i;
    }
}

// A file that cannot be opened is reported with the same exception type as a bad scenario, so a
// caller has one kind of error to handle.
TEST(ScenarioTest, UnreadableFileIsAScenarioErrorNamingIt) {
    try {
        runner::loadScenario("/nonexistent/scenario.json");
        // Reached only if the load did not throw; without it the test would pass with nothing
        // checked.
        FAIL() << "accepted";
    } catch (const ScenarioError& error) {
        // The path is put in front of the reason as it was given.
        EXPECT_EQ(std::string(error.what()), "/nonexistent/scenario.json: cannot be read");
    }
}

} // namespace
