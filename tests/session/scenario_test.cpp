/*
 * Pins down how a JSON scenario text becomes connection settings and steps, and the exact words
 * with which a faulty one is refused. Refusals run mostly from tables: a row holds a text and its
 * whole expected message, and two parameterized tests feed that row to parseScenario, which leaves
 * the text alone, and to consumeScenario, which uses the text up. The remaining tests look into
 * accepted scenarios, at control entries, expectations, member values and starting lines, and
 * several of them write the scenario out and parse it again to compare. The last ones go through
 * loadScenario, which puts the file's path, and the line where one is known, before the message.
 * Expected texts are compared literally, so a changed wording or list of known names has to be
 * changed here too.
 */
#include "session/scenario/scenario.h"
#include "step_parts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include <string>

using runner::Expectation;
using runner::parseScenario;
using runner::ScenarioError;

using automation::Variant;

namespace {

// Turns a refusal into a plain string so that a test can compare it. An accepted text gives
// "(accepted)", which matches none of the expected messages, so the failure shows what happened.
// An exception of another type is not caught here and fails the calling test by itself.
std::string errorOf(const std::string& json) {
    try {
        parseScenario(json);
    } catch (const ScenarioError& error) {
        // what() points into the exception, which ends with this handler, so the text has to leave
        // as a std::string copy.
        return error.what();
    }
    return "(accepted)";
}

// Written and read back, the scenario is the same: its connection and every
// step's kind (its command or member access, fields and expectations), name and place.
void ExpectReadsBackTheSame(const runner::Scenario& scenario) {
    // Goes through the written text and back. If the writer produces something the parser refuses,
    // the ScenarioError leaves this helper and fails the test that called it. Setup and finally
    // steps and the recorded line numbers are not compared here.
    const auto again = parseScenario(runner::scenarioJson(scenario));
    EXPECT_EQ(again.connection, scenario.connection);
    // The loop indexes both lists by the same i, so unequal lengths must stop here. An ASSERT in a
    // helper returns from the helper alone; the calling test goes on.
    ASSERT_EQ(again.steps.size(), scenario.steps.size());
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        // as<CommandStep>() gives a null pointer for a step of another kind, such as a read or a
        // put, so the pointer tells the kind as well.
        const auto* command = scenario.steps[i].as<runner::CommandStep>();
        const auto* commandAgain = again.steps[i].as<runner::CommandStep>();
        // Both pointers must be null or both set. This has to be an ASSERT: the lines below check
        // just the original's pointer before they use commandAgain.
        ASSERT_EQ(commandAgain != nullptr, command != nullptr) << i;
        if (command != nullptr) {
            EXPECT_EQ(commandAgain->entry, command->entry) << i;
            EXPECT_EQ(commandAgain->fields, command->fields) << i;
        }
        // A command step has no member access, so for commands this compares two empty values,
        // while for reads, puts and calls it compares the whole access.
        EXPECT_EQ(again.steps[i].memberAccess(), scenario.steps[i].memberAccess()) << i;
        EXPECT_EQ(again.steps[i].name, scenario.steps[i].name) << i;
        EXPECT_EQ(expectOf(again.steps[i]), expectOf(scenario.steps[i])) << i;
    }
}

// One row of the refusal tables below. The three tables share it, and both parameterized tests run
// over each row, so a new row adds two test cases.
struct BadScenario {
    // Becomes the last part of the test's name through the name generators below. GoogleTest takes
    // only ASCII letters, digits and underscores there, and two rows of one table must not share a
    // name.
    const char* name;
    // The complete scenario text, not just the faulty part; rows about a single step build it with
    // third().
    std::string json;
    std::string message; // the whole message the scenario gets
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const BadScenario& value, std::ostream* out) {
    *out << value.name;
}

// Needs no set-up or state of its own. It exists to tie the rows to the TEST_P bodies, and each
// table joins it under its own prefix, which keeps the case names of the tables apart.
class BadScenarioTest : public testing::TestWithParam<BadScenario> {};

// The text stays whole while parseScenario works on it. Comparing the entire message checks the
// step number, the field as the scenario spelled it, and the hint about what would be accepted.
TEST_P(BadScenarioTest, IsRefusedNamingTheStepAndTheField) {
    // Both sides are std::string here, so this compares contents, and a text that is wrongly
    // accepted shows up as "(accepted)" against the expected message.
    EXPECT_EQ(errorOf(GetParam().json), GetParam().message);
}

// As a scenario file is read: its text let go as it is read.
TEST_P(BadScenarioTest, IsRefusedAlikeWhenItsTextIsLetGoAsItIsRead) {
    // Repeats the check through the other entry point. A parser that gives up its input while
    // reading could lose a name it still needs for the message, so the words must come out the
    // same as from parseScenario.
    try {
        // consumeScenario uses up the string it is handed, while the parameter is const and shared
        // with the other test, so it gets a copy of its own.
        runner::consumeScenario(std::string(GetParam().json));
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& error) {
        // The left side is a C string and the right one a std::string, so the comparison is by
        // contents and not by address.
        EXPECT_EQ(error.what(), GetParam().message);
    }
}

// Two good steps first, so that the step number counts.
const std::string closeItems =
    "(its items: 0 \"Наличные\", 1 \"Безналичные\", 2 \"Пред.оплата(аванс)\", 3 \"Послед.оплата(кредит)\", 4 "
    "\"Иная форма оплаты\")";

// Puts the given JSON value behind two valid steps, so a fault in it is reported as "step 3". The
// text is pasted in as it is and need not be an object: passing the bare text "Cancel" in quotes
// is how the row StepNotAnObject gets "expected an object, got text".
std::string third(const std::string& step) {
    return R"({"steps": [{"command": "OpenSmen"}, {"command": "open-receipt"}, )" + step + "]}";
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, BadScenarioTest,
    testing::Values(
        BadScenario{
            "UnknownCommand", third(R"({"command": "Sell"})"),
            "step 3, \"command\": unknown command \"Sell\" (known: Sale, Wozwrat, Discont, Close, OpenCheck, "
            "Cancel, Text, Wnesenie, Wyplata, TelEmail, Inn, Ean, State, OpenSmen, SmenReport)"},
        BadScenario{
            "UnknownField", third(R"({"command": "Close", "fields": {"Edit1": "5"}})"),
            "step 3, Close, field \"Edit1\": Close has no such field (its fields: payment_type (ComboBox1), "
            "amount (Edit3))"},
        BadScenario{"FieldOfACommandWithoutFields",
                    third(R"({"command": "OpenSmen", "fields": {"Edit1": "5"}})"),
                    "step 3, OpenSmen, field \"Edit1\": OpenSmen has no such field (it has none)"},
        BadScenario{
            "NumberForAnEdit", third(R"({"command": "sale", "fields": {"Edit3": 45.5}})"),
            "step 3, Sale, field \"Edit3\": expected text (an edit's contents), got a fractional number"},
        BadScenario{"TextNotAnItemOfTheList", third(R"({"command": "Close", "fields": {"ComboBox1": "0"}})"),
                    "step 3, Close, field \"ComboBox1\": the list has no item \"0\" " + closeItems},
        BadScenario{"NegativeItemNumber", third(R"({"command": "Close", "fields": {"ComboBox1": -1}})"),
                    "step 3, Close, field \"ComboBox1\": the list has no item -1 " + closeItems},
        BadScenario{"ItemNumberPastTheList", third(R"({"command": "close", "fields": {"payment_type": 5}})"),
                    "step 3, Close, field \"payment_type\": the list has no item 5 " + closeItems},
        BadScenario{
            "SectionPastTheList", third(R"({"command": "Sale", "fields": {"ComboBox1": 10}})"),
            "step 3, Sale, field \"ComboBox1\": the list has no item 10 (its items: 0 \"1\", 1 \"2\", 2 "
            "\"3\", 3 \"4\", 4 \"5\", 5 \"6\", 6 \"7\", 7 \"8\")"},
        BadScenario{
            "ItemNumberTooBig", third(R"({"command": "Sale", "fields": {"ComboBox2": 2147483647}})"),
            "step 3, Sale, field \"ComboBox2\": the list has no item 2147483647 (its items: 0 \"Группа "
            "0\", 1 \"Группа 1\", 2 \"Группа 2\", 3 \"Группа 3\")"},
        BadScenario{"FractionForAPickList", third(R"({"command": "Close", "fields": {"ComboBox1": 1.0}})"),
                    "step 3, Close, field \"ComboBox1\": expected an item's number or text (a pick list's "
                    "choice), got a fractional number"},
        BadScenario{
            "GoodsNameLongerThanTheField",
            third(R"({"command": "Sale", "fields": {"name": ")" + std::string(51, 'x') + R"("}})"),
            "step 3, Sale, field \"name\": the text is 51 characters long, the field takes at most 24"},
        BadScenario{
            "TextLineLongerThanTheField",
            third(R"({"command": "Text", "fields": {"Edit1": ")" + std::string(31, 'x') + R"("}})"),
            "step 3, Text, field \"Edit1\": the text is 31 characters long, the field takes at most 24"},
        BadScenario{
            "PasswordLongerThanTheField",
            third(R"({"command": "shift-report", "fields": {"password": "12345678901"}})"),
            "step 3, SmenReport, field \"password\": the text is 11 characters long, the field takes at "
            "most 10"},
        BadScenario{
            "FieldByBothNames", third(R"({"command": "Sale", "fields": {"price": "1", "Edit3": "2"}})"),
            "step 3, Sale, field \"Edit3\": the field is given twice, by its name \"price\" and by its "
            "control \"Edit3\""},
        BadScenario{"StepsTwice", R"({"steps": [{"command": "Cancel"}], "steps": [{"command": "State"}]})",
                    "the key \"steps\" is given twice"},
        BadScenario{"CommandTwice", third(R"({"command": "State", "command": "Sale"})"),
                    "step 3: the key \"command\" is given twice"},
        BadScenario{"FieldTwice",
                    third(R"({"command": "Wnesenie", "fields": {"SumEdit": "1.00", "SumEdit": "2.00"}})"),
                    "step 3, \"fields\": the key \"SumEdit\" is given twice"},
        BadScenario{"ErrorNumberBeyondTheRange",
                    third(R"({"command": "Cancel", "expect": {"error": 18446744073709551615}})"),
                    "step 3, Cancel, \"expect\", \"error\": the error number 18446744073709551615 is outside "
                    "1..2147483647"},
        BadScenario{"ErrorNumberZero", third(R"({"command": "Cancel", "expect": {"error": 0}})"),
                    "step 3, Cancel, \"expect\", \"error\": the error number 0 is outside 1..2147483647"},
        BadScenario{"ErrorNumberNegative", third(R"({"command": "Cancel", "expect": {"error": -3}})"),
                    "step 3, Cancel, \"expect\", \"error\": the error number -3 is outside 1..2147483647"},
        BadScenario{
            "NumberForATickBox", third(R"({"command": "Text", "fields": {"CheckBox1": 1}})"),
            "step 3, Text, field \"CheckBox1\": expected true or false (a tick box), got a whole number"},
        BadScenario{
            "UnknownStepKey", third(R"({"command": "Cancel", "expected": "ok"})"),
            "step 3: unknown key \"expected\" (known: command, read, put, call, name, note, save, fields, "
            "expect, args)"},
        BadScenario{"NoCommand", third(R"({"fields": {}})"),
                    "step 3: no \"command\" (or \"read\", \"put\", \"call\" for one member)"},
        BadScenario{"CommandAndRead", third(R"({"command": "State", "read": "ModeVx"})"),
                    "step 3: a step is one of \"command\", \"read\", \"put\", \"call\""},
        BadScenario{"FieldsOfARead", third(R"({"read": "ModeVx", "fields": {}})"),
                    "step 3: \"fields\" belong to a command"},
        BadScenario{"MemberNameNotAscii", third(R"({"read": "Режим"})"),
                    "step 3, \"read\": \"Режим\" is not a member name (1 to 255 ASCII letters, digits and "
                    "underscores)"},
        BadScenario{"MemberNameEmpty", third(R"({"call": ""})"),
                    "step 3, \"call\": \"\" is not a member name (1 to 255 ASCII letters, digits and "
                    "underscores)"},
        BadScenario{"ReadOfTwoMembers", third(R"({"read": {"ModeVx": 1, "LastSmen": 0}})"),
                    "step 3, \"read\": expected a member name, or an object of one member and the value it "
                    "must read, got an object"},
        BadScenario{"ReadExpectingAList", third(R"({"read": {"ModeVx": [1]}})"),
                    "step 3, \"read\", ModeVx: expected a whole number (64-bit), a text, true/false or a "
                    "value of a kind named ({\"int16\": 5}), got a list"},
        BadScenario{"PutOfUnknownKind", third(R"({"put": {"Sum": {"int8": 5}}})"),
                    "step 3, \"put\", Sum: unknown kind \"int8\" (kinds: int32, uint8, int64, text, int16, "
                    "bool, double, currency, date, empty, null, int32_ref, uint8_ref, int64_ref, text_ref, "
                    "int16_ref, bool_ref, double_ref, currency_ref, date_ref)"},
        BadScenario{"PutWithoutKind", third(R"({"put": {"Sum": 5}})"),
                    "step 3, \"put\", Sum: expected an object of one kind and its value ({\"int32\": 5}; "
                    "kinds: int32, uint8, int64, text, int16, bool, double, currency, date, empty, null, "
                    "int32_ref, uint8_ref, int64_ref, text_ref, int16_ref, bool_ref, double_ref, "
                    "currency_ref, date_ref), got a whole number"},
        BadScenario{
            "PutByteBeyondItsRange", third(R"({"put": {"IsMark": {"uint8_ref": 256}}})"),
            "step 3, \"put\", IsMark, \"uint8_ref\": expected a whole number from 0 to 255, got a whole "
            "number"},
        BadScenario{
            "PutInt32BeyondItsRange", third(R"({"put": {"Sum": {"int32": -2147483649}}})"),
            "step 3, \"put\", Sum, \"int32\": expected a whole number from -2147483648 to 2147483647, "
            "got a whole number"},
        BadScenario{"PutTextAsNumber", third(R"({"put": {"Text": {"text": 5}}})"),
                    "step 3, \"put\", Text, \"text\": expected text, got a whole number"},
        BadScenario{"ReadExpectingAnError", third(R"({"read": "ModeVx", "expect": {"error": 1}})"),
                    "step 3, read ModeVx, \"expect\": a read expects only \"ok\" or {\"fails\": \"text\"} (a "
                    "read names its value in \"read\")"},
        BadScenario{"FailureWithoutText", third(R"({"put": {"X": {"int32": 1}}, "expect": {"fails": ""}})"),
                    "step 3, put X, \"expect\", \"fails\": the text is empty (name what the failure says)"},
        BadScenario{"FailureAndAnswer", third(R"({"call": "X", "expect": {"fails": "a", "returns": 1}})"),
                    "step 3, call X, \"expect\": unknown expectation of a failing access \"returns\" (known: "
                    "fails)"},
        BadScenario{
            "CallExpectingALog", third(R"({"call": "Sale", "expect": {"log": []}})"),
            "step 3, call Sale, \"expect\": unknown expectation of a call \"log\" (known: returns, fails)"},
        BadScenario{"ReportNotAnObject", third(R"({"command": "State", "expect": {"report": ["ИНН"]}})"),
                    "step 3, State, \"expect\", \"report\": expected an object of report labels and their "
                    "values, got a list"},
        BadScenario{"ReportValueNotText",
                    third(R"({"command": "State", "expect": {"report": {"Номер текущего документа": 3}}})"),
                    "step 3, State, \"expect\", \"report\", \"Номер текущего документа\": expected text, got "
                    "a whole number"},
        BadScenario{"ReportEmpty", third(R"({"command": "State", "expect": {"report": {}}})"),
                    "step 3, State, \"expect\", \"report\": no report line named"},
        BadScenario{"StepNotAnObject", third(R"("Cancel")"), "step 3: expected an object, got text"},
        BadScenario{"UnknownExpectationWord", third(R"({"command": "Cancel", "expect": "fail"})"),
                    "step 3, Cancel, \"expect\": unknown expectation \"fail\" (the only word is \"ok\")"},
        BadScenario{
            "UnknownExpectationKey", third(R"({"command": "Cancel", "expect": {"errors": 3}})"),
            "step 3, Cancel, \"expect\": unknown expectation \"errors\" (known: ok, error, rejected, log, "
            "log_contains, report, printed, printed_contains)"},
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
        BadScenario{"EmptyLogContains", third(R"({"command": "Cancel", "expect": {"log_contains": []}})"),
                    "step 3, Cancel, \"expect\", \"log_contains\": an empty list checks nothing (name a text "
                    "to find, or leave the key out)"},
        BadScenario{"OkFalse", third(R"({"command": "Cancel", "expect": {"ok": false}})"),
                    "step 3, Cancel, \"expect\", \"ok\": false expects nothing: write {\"error\": true} for "
                    "any error"},
        BadScenario{"OkNotTrue", third(R"({"command": "Cancel", "expect": {"ok": "yes"}})"),
                    "step 3, Cancel, \"expect\", \"ok\": expected true, got text"},
        BadScenario{"OkAndError", third(R"({"command": "Cancel", "expect": {"ok": true, "error": 3}})"),
                    "step 3, Cancel, \"expect\": \"ok\" and \"error\" exclude each other"},
        BadScenario{
            "ReportLabelTypo",
            third(R"({"command": "State", "expect": {"report": {"Номер текущего докуменат": "3"}}})"),
            "step 3, State, \"expect\", \"report\", \"Номер текущего докуменат\": no line \"Номер "
            "текущего докуменат\" in the report of State; did you mean \"Номер текущего документа\"? "
            "(its labels: \"Режим работы ККТ\", \"Код ошибки ФП\", \"Код ошибки ЭКЛЗ/ФН\", \"Состояние "
            "батарейки\", \"Номер текущего документа\", \"Состояние текущего документа\", \"Текущая дата\", "
            "\"Текущее время\", \"Заводской номер\", \"Номер последней закрытой смены\", \"ИНН\")"},
        BadScenario{
            "ReportLabelFarOff", third(R"({"command": "State", "expect": {"report": {"Итог": "3"}}})"),
            "step 3, State, \"expect\", \"report\", \"Итог\": no line \"Итог\" in the report of "
            "State (its labels: \"Режим работы ККТ\", \"Код ошибки ФП\", \"Код ошибки ЭКЛЗ/ФН\", \"Состояние "
            "батарейки\", \"Номер текущего документа\", \"Состояние текущего документа\", \"Текущая дата\", "
            "\"Текущее время\", \"Заводской номер\", \"Номер последней закрытой смены\", \"ИНН\")"},
        BadScenario{
            "ReportOfACommandWithoutOne",
            third(R"({"command": "OpenCheck", "expect": {"report": {"ИНН": "1"}}})"),
            "step 3, OpenCheck, \"expect\", \"report\": OpenCheck shows no state report (the commands "
            "that do: State)"},
        BadScenario{
            "AnyOfOne", third(R"({"command": "Cancel", "expect": {"any": ["ok"]}})"),
            "step 3, Cancel, \"expect\", \"any\": one of several outcomes needs two or more (for one, "
            "write it without \"any\")"},
        BadScenario{
            "AnyNested",
            third(R"({"command": "Cancel", "expect": {"any": ["ok", {"any": ["ok", {"error": 1}]}]}})"),
            "step 3, Cancel, \"expect\", \"any\", item 2: \"any\" does not nest (list every outcome "
            "in the one \"any\")"},
        BadScenario{"AnyBesideAnotherKey",
                    third(R"({"command": "Cancel", "expect": {"any": ["ok", {"error": 1}], "log": []}})"),
                    "step 3, Cancel, \"expect\": \"log\" does not go beside \"any\" (each outcome holds its "
                    "own checks)"},
        BadScenario{"AnyNotAList", third(R"({"command": "Cancel", "expect": {"any": "ok"}})"),
                    "step 3, Cancel, \"expect\", \"any\": expected a list of expectations, got text"},
        BadScenario{"AnyItemChecked",
                    third(R"({"command": "Cancel", "expect": {"any": ["ok", {"error": 0}]}})"),
                    "step 3, Cancel, \"expect\", \"any\", item 2, \"error\": the error number 0 is outside "
                    "1..2147483647"},
        BadScenario{"NoSteps", R"({"steps": []})", "\"steps\": no steps to run"},
        BadScenario{"StepsMissing", R"({"connection": {}})", "no \"steps\""},
        BadScenario{
            "UnknownTopKey", R"({"steps": [{"command": "Cancel"}], "name": "x"})",
            "unknown key \"name\" (known: $schema, note, connection, vars, table, setup, steps, finally)"},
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

// Values of every kind a member step names, and a call's arguments: each
// refused value names the step, the member or argument and the kind.
INSTANTIATE_TEST_SUITE_P(
    MemberValues, BadScenarioTest,
    testing::Values(
        BadScenario{"Int16BeyondItsRange", third(R"({"put": {"Flag": {"int16_ref": 32768}}})"),
                    "step 3, \"put\", Flag, \"int16_ref\": expected a whole number from -32768 to 32767, got "
                    "a whole number"},
        BadScenario{"BoolAsNumber", third(R"({"put": {"Flag": {"bool": 1}}})"),
                    "step 3, \"put\", Flag, \"bool\": expected true or false, got a whole number"},
        BadScenario{"DoubleAsText", third(R"({"put": {"Rate": {"double": "1.5"}}})"),
                    "step 3, \"put\", Rate, \"double\": expected a number, got text"},
        BadScenario{
            "CurrencyAsNumber", third(R"({"put": {"Sum": {"currency": 12.5}}})"),
            "step 3, \"put\", Sum, \"currency\": expected an amount as decimal text with at most four "
            "decimals, from \"-922337203685477.5808\" to \"922337203685477.5807\" (\"12.3456\"), got "
            "a fractional number"},
        BadScenario{
            "CurrencyWithFiveDecimals", third(R"({"put": {"Sum": {"currency": "1.23456"}}})"),
            "step 3, \"put\", Sum, \"currency\": expected an amount as decimal text with at most four "
            "decimals, from \"-922337203685477.5808\" to \"922337203685477.5807\" (\"12.3456\"), got "
            "\"1.23456\""},
        BadScenario{
            "CurrencyBeyondItsRange", third(R"({"put": {"Sum": {"currency": "922337203685477.5808"}}})"),
            "step 3, \"put\", Sum, \"currency\": expected an amount as decimal text with at most four "
            "decimals, from \"-922337203685477.5808\" to \"922337203685477.5807\" (\"12.3456\"), got "
            "\"922337203685477.5808\""},
        BadScenario{"DateNotADay", third(R"({"put": {"When": {"date": "2027-02-30"}}})"),
                    "step 3, \"put\", When, \"date\": expected a date as \"2027-01-04T10:30:00\" or "
                    "\"2027-01-04\" (the years 100 to 9999), got \"2027-02-30\""},
        BadScenario{"DateBadHour", third(R"({"put": {"When": {"date_ref": "2027-01-04T24:00:00"}}})"),
                    "step 3, \"put\", When, \"date_ref\": expected a date as \"2027-01-04T10:30:00\" or "
                    "\"2027-01-04\" (the years 100 to 9999), got \"2027-01-04T24:00:00\""},
        BadScenario{"NullWithAValue", third(R"({"put": {"Flag": {"null": 0}}})"),
                    "step 3, \"put\", Flag, \"null\": expected null, got a whole number"},
        BadScenario{"EmptyByReference", third(R"({"put": {"Flag": {"empty_ref": null}}})"),
                    "step 3, \"put\", Flag: unknown kind \"empty_ref\" (kinds: int32, uint8, int64, text, "
                    "int16, bool, double, currency, date, empty, null, int32_ref, uint8_ref, int64_ref, "
                    "text_ref, int16_ref, bool_ref, double_ref, currency_ref, date_ref)"},
        BadScenario{"ArgumentsNotAList", third(R"({"call": "Add", "args": {"text": "a"}})"),
                    "step 3, call Add, \"args\": expected a list of arguments ([{\"text\": \"a\"}, "
                    "{\"int32\": 1}]), got an object"},
        BadScenario{
            "SecondArgumentOutOfRange", third(R"({"call": "Add", "args": [{"text": "a"}, {"uint8": -1}]})"),
            "step 3, call Add, \"args\", argument 2, \"uint8\": expected a whole number from 0 to 255, "
            "got a whole number"},
        BadScenario{"ArgumentWithoutKind", third(R"({"call": "Add", "args": ["a"]})"),
                    "step 3, call Add, \"args\", argument 1: expected an object of one kind and its value "
                    "({\"int32\": 5}; kinds: int32, uint8, int64, text, int16, bool, double, currency, date, "
                    "empty, null, int32_ref, uint8_ref, int64_ref, text_ref, int16_ref, bool_ref, "
                    "double_ref, currency_ref, date_ref), got text"},
        BadScenario{"ArgumentsOfAPut", third(R"({"put": {"Count": {"int32": 1}}, "args": []})"),
                    "step 3: \"args\" belong to a read or a call"},
        BadScenario{
            "ArgumentOfAReadOutOfRange", third(R"({"read": "Item", "args": [{"int16": 99999}]})"),
            "step 3, read Item, \"args\", argument 1, \"int16\": expected a whole number from -32768 to "
            "32767, got a whole number"},
        BadScenario{"ExpectedKindByReference", third(R"({"read": {"Count": {"int32_ref": 1}}})"),
                    "step 3, \"read\", Count: unknown kind \"int32_ref\" (kinds: int32, uint8, int64, text, "
                    "int16, bool, double, currency, date, empty, null)"},
        BadScenario{"ExpectedDateNotADate",
                    third(R"({"call": "Now", "expect": {"returns": {"date": "soon"}}})"),
                    "step 3, call Now, \"expect\", \"returns\", \"date\": expected a date as "
                    "\"2027-01-04T10:30:00\" or \"2027-01-04\" (the years 100 to 9999), got \"soon\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Steps are made while the text is still being read; a fault met later in
// the text, or one checked before the steps, is still the one reported.
INSTANTIATE_TEST_SUITE_P(
    FaultsInTheirOrder, BadScenarioTest,
    testing::Values(
        BadScenario{"FirstBadStepOfSeveral", R"({"steps": [{"command": "Cancel"}, "Cancel", 5]})",
                    "step 2: expected an object, got text"},
        BadScenario{"DuplicateKeyAfterABadStep", R"({"steps": [5, {"command": "State", "command": "Sale"}]})",
                    "step 2: the key \"command\" is given twice"},
        BadScenario{"DuplicateListAfterABadStep", R"({"steps": [5], "finally": [], "finally": []})",
                    "the key \"finally\" is given twice"},
        BadScenario{
            "UnknownTopKeyAfterABadStep", R"({"steps": [5], "name": "x"})",
            "unknown key \"name\" (known: $schema, note, connection, vars, table, setup, steps, finally)"},
        BadScenario{"BadConnectionAfterABadStep", R"({"steps": [5], "connection": {"port": ""}})",
                    "\"connection\", \"port\": the port name is empty"},
        BadScenario{
            "BadStepAfterABadFinallyStep",
            R"({"finally": [5], "steps": [{"command": "Cancel"}, {"command": "Cancel", "expect": "fail"}]})",
            "step 2, Cancel, \"expect\": unknown expectation \"fail\" (the only word is \"ok\")"},
        BadScenario{"NoStepsAfterABadFinallyStep", R"({"finally": [5], "steps": []})",
                    "\"steps\": no steps to run"},
        BadScenario{"StepsNotAList", R"({"steps": {"command": "Cancel"}})",
                    "\"steps\": expected a list, got an object"},
        BadScenario{"BadFinallyStep",
                    R"({"steps": [{"command": "Cancel"}], "finally": [{"command": "Cancel"}, 5]})",
                    "finally step 2: expected an object, got a whole number"},
        BadScenario{"FinallyNotAList", R"({"steps": [{"command": "Cancel"}], "finally": {}})",
                    "\"finally\": expected a list, got an object"}),
    [](const auto& info) { return std::string(info.param.name); });

// A syntax error outranks a faulty step, even when the step comes first in the text and has
// already been looked at.
TEST(ScenarioTest, TextBrokenAfterABadStepIsRefusedAsNotJson) {
    const auto message = errorOf("{\"steps\": [5,\n{\"command\": \"Cancel\",}\n]}");
    // The check stops before the column, so it does not depend on which character the parser
    // blames for the stray comma.
    EXPECT_TRUE(message.starts_with("not JSON: line 2, column ")) << message;
}

// The same stray comma as above with no bad step ahead of it, so the plain path to the syntax
// error is covered as well.
TEST(ScenarioTest, TextThatIsNotJsonIsRefusedWithTheLine) {
    const auto message = errorOf("{\"steps\": [\n{\"command\": \"Cancel\",}\n]}");
    // The opening words and the line are checked apart, which leaves the wording between and after
    // them free.
    EXPECT_TRUE(message.starts_with("not JSON: ")) << message;
    EXPECT_NE(message.find("line 2"), std::string::npos) << message;
}

// 1e309 is well-formed JSON, but it lies beyond the largest double, about 1.8e308. It must be
// refused while the text is read, as a fault of the text with its line, and not arrive in the step
// as infinity.
TEST(ScenarioTest, NumberTooLargeIsRefusedWithTheLine) {
    EXPECT_EQ(
        errorOf("{\"steps\": [\n{\"command\": \"Cancel\", \"expect\": {\"error\": 1e309}}]}").substr(0, 25),
        "not JSON: line 2, column ");
}

// A field may be named readably or by its control, and a pick list's choice may be given as the
// item's text or as its number counted from 0. The first two steps use the readable way and the
// third one the other, and both must land in the same controls.
TEST(ScenarioTest, ReadableNamesAndItemTextsSetTheSameControls) {
    // The commands are written "sale" and "Sale" on purpose: the letter case of a command's name
    // does not matter here.
    const auto scenario = parseScenario(R"({"steps": [
        {"command": "sale", "fields": {"name": "хлеб ржаной", "quantity": "2", "price": "45.50",
                                       "section": "3", "payment_method": "Аванс", "marked": true}},
        {"command": "close", "fields": {"payment_type": "Безналичные", "amount": "91"}},
        {"command": "Sale", "fields": {"Edit1": "Quark ёлка", "ComboBox1": 7}}]})");
    // entries() gives the contents of the command's controls after the step's fields are put in.
    // They are read back by control name, whichever name the scenario used.
    const auto sale = commandOf(scenario.steps[0]).entries();
    // The goods name field makes capitals of what is typed.
    EXPECT_EQ(sale.text("Edit1"), u"ХЛЕБ РЖАНОЙ");
    // An edit holds text, so "2" and "45.50" must come through character for character; turning
    // the price into a number would lose its last zero.
    EXPECT_EQ(sale.text("Edit2"), u"2");
    EXPECT_EQ(sale.text("Edit3"), u"45.50");
    // The section "3" is the text of an item, not its number. The items are "1" to "8" counted
    // from 0, so "3" is item 2.
    EXPECT_EQ(sale.index("ComboBox1"), 2);
    EXPECT_EQ(sale.index("ComboBox3"), 2);
    // "marked" is the readable name of CheckBox2, and true ticks it.
    EXPECT_TRUE(sale.tick("CheckBox2"));
    const auto close = commandOf(scenario.steps[1]).entries();
    // "Безналичные" is item 1 of the payment list, after "Наличные" at 0.
    EXPECT_EQ(close.index("ComboBox1"), 1);
    EXPECT_EQ(close.text("Edit3"), u"91");
    const auto designer = commandOf(scenario.steps[2]).entries();
    // Capitals must work for Latin and Cyrillic in one text. The letter ё is a case of its own,
    // since in Unicode it lies outside the run from а to я and a shift of that range alone would
    // miss it.
    EXPECT_EQ(designer.text("Edit1"), u"QUARK ЁЛКА");
    // A JSON number picks the item by position, so 7 stays 7. It is the last valid choice in a
    // list of eight.
    EXPECT_EQ(designer.index("ComboBox1"), 7);
}

// The other side of the refusals for texts that are too long: 24 characters is the most the goods
// name takes, and a text of just that length must be neither cut nor refused.
TEST(ScenarioTest, TextUpToTheFieldsLimitIsTakenWhole) {
    const std::string name(24, 'z');
    const auto scenario =
        parseScenario(R"({"steps": [{"command": "Sale", "fields": {"name": ")" + name + R"("}}]})");
    // Comparing with 24 capital letters checks the length and the change to capitals at once.
    EXPECT_EQ(commandOf(scenario.steps[0]).entries().text("Edit1"), std::u16string(24, u'Z'));
}

// A text can be valid JSON and still nest so deep that a reader calling itself for each level
// would run out of stack. Such a text has to end in an ordinary ScenarioError that names the
// place.
TEST(ScenarioTest, DeepNestingIsRefusedNamingTheStep) {
    // The brackets are balanced, 100,000 opening and as many closing, so the text is refused for
    // its depth and not as broken JSON.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // The deep value sits in "note", so even a key that holds a remark is held to the limit.
    const auto message = errorOf(third(R"({"command": "Cancel", "note": )" + deep + "}"));
    // The check ends before the number, so the limit itself can change without touching this test.
    EXPECT_TRUE(message.starts_with("step 3, \"note\": the values nest deeper than")) << message;
}

TEST(ScenarioTest, BrokenUtf8IsRefused) {
    // The byte 0xFF cannot occur in UTF-8. The escape ends where it should because a backslash
    // follows it; a hex digit placed right after \xff would be read as part of the same escape.
    EXPECT_TRUE(errorOf("{\"steps\": [{\"command\": \"Sale\xff\"}]}").starts_with("not JSON: "));
}

// Goes from the text to the finished scenario for commands: the connection block, fields that are
// given or left out, and each way a command may be expected to end.
TEST(ScenarioTest, StepsReadWithTheirFieldsAndExpectations) {
    // The speed is written as text and the timeout as a number; the connection block takes both
    // forms for its whole numbers.
    const auto scenario = parseScenario(R"({
      "connection": {"port": "COM3", "speed": "9600", "timeout": 500},
      "steps": [
        {"command": "Sale", "fields": {"Edit1": "Хлеб", "ComboBox1": 2, "CheckBox1": false}},
        {"command": "close", "expect": {"error": 103, "log_contains": ["Ошибка"]}},
        {"command": "Sale", "expect": {"rejected": "Неккоректное значение цены!"}},
        {"command": "State", "expect": {"log": ["Выполняем... Ждите...", "Ок..."]}},
        {"command": "Cancel", "expect": {"error": true}}
      ]})");
    // The connection is optional and is used through -> on the next line, so the test must stop
    // here if it is missing.
    ASSERT_TRUE(scenario.connection);
    // over() lays the block on top of the settings passed in. Port, speed and timeout come from
    // the block, and the serial number 42 stays because the block does not give one.
    EXPECT_EQ(scenario.connection->over(driver::TCOM{u"COM1", 19200, 7500, 42}),
              (driver::TCOM{u"COM3", 9600, 500, 42}));
    // Checked before the steps are indexed, since going past the end of a vector is undefined
    // behaviour.
    ASSERT_EQ(scenario.steps.size(), 5u);

    const auto& sale = scenario.steps[0];
    EXPECT_EQ(commandOf(sale).entry->unit, "Sale");
    // A step without "expect" gets the default expectation, which is the same one that "ok" stands
    // for.
    EXPECT_EQ(expectOf(sale), Expectation{});
    const auto entries = commandOf(sale).entries();
    EXPECT_EQ(entries.text("Edit1"), u"ХЛЕБ");
    EXPECT_EQ(entries.index("ComboBox1"), 2);
    // An explicit false must be accepted and leave the box unticked.
    EXPECT_FALSE(entries.tick("CheckBox1"));
    // A field left out keeps the frame's initial entry.
    EXPECT_EQ(entries.text("Edit3"), commandOf(sale).entry->initialEntries().text("Edit3"));

    // The entry's unit carries the command's own spelling, "Close", although the scenario wrote
    // "close".
    EXPECT_EQ(commandOf(scenario.steps[1]).entry->unit, "Close");
    EXPECT_EQ(expectOf(scenario.steps[1]).end, Expectation::End::DriverError);
    // An error number narrows the expected end to that one error. Compare the last step, where
    // "error": true leaves the number empty.
    EXPECT_EQ(expectOf(scenario.steps[1]).errorNumber, 103);
    EXPECT_EQ(expectOf(scenario.steps[1]).logContains, std::vector<std::u16string>{u"Ошибка"});
    EXPECT_EQ(expectOf(scenario.steps[2]).end, Expectation::End::Rejected);
    // The refusal text is kept letter for letter, including its spelling, because it is matched
    // against what the program really says.
    EXPECT_EQ(expectOf(scenario.steps[2]).refusal, u"Неккоректное значение цены!");
    // The log's checks go with success unless an error or a refusal is named.
    EXPECT_EQ(expectOf(scenario.steps[3]).end, Expectation::End::Succeeded);
    EXPECT_EQ(expectOf(scenario.steps[3]).log,
              (std::vector<std::u16string>{u"Выполняем... Ждите...", u"Ок..."}));
    EXPECT_EQ(expectOf(scenario.steps[4]).end, Expectation::End::DriverError);
    // "error": true means that any error will do, which is stored as a missing number and not as
    // some special value.
    EXPECT_FALSE(expectOf(scenario.steps[4]).errorNumber);
}

// Covers command steps on the way out and back in, with one expectation of each sort, and then
// compares both ways of reading the same text.
TEST(ScenarioTest, WrittenScenarioReadsBackTheSame) {
    // The price holds a quotation mark, which the writer has to escape again or the second parse
    // fails. The connection gives just a serial number, so the settings left out must stay left
    // out. An empty "log" is accepted here, unlike an empty "log_contains", which the table above
    // refuses.
    const std::string json = R"({"connection": {"serial": "7"}, "steps": [
        {"command": "Sale", "fields": {"Edit3": "1\"0", "ComboBox1": 1, "CheckBox2": true}},
        {"command": "Close", "expect": {"error": 3}},
        {"command": "Close", "expect": {"error": true}},
        {"command": "Sale", "expect": {"rejected": "Неккоректное значение цены!"}},
        {"command": "State", "expect": {"log_contains": ["Заводской номер"], "log": []}}]})";
    const auto scenario = parseScenario(json);
    ExpectReadsBackTheSame(scenario);
    // Read as a scenario file is, its text let go as it is read: the same steps.
    const auto consumed = runner::consumeScenario(std::string(json));
    // Both lists are indexed together below, so their lengths have to agree first.
    ASSERT_EQ(consumed.steps.size(), scenario.steps.size());
    // This compares whole steps with their own equality, not part by part as the helper does.
    for (std::size_t i = 0; i < scenario.steps.size(); ++i)
        EXPECT_TRUE(consumed.steps[i] == scenario.steps[i]) << i;
    EXPECT_EQ(consumed.connection, scenario.connection);
}

// Covers reads, puts and calls of single members. An answer written as a bare value carries no
// exact kind, while a put always names the kind it sends.
TEST(ScenarioTest, MemberStepsReadWithTheirKindsAndAnswers) {
    const auto scenario = parseScenario(R"({"steps": [
        {"read": "ModeVx"},
        {"read": {"DescriptionError": "Ошибок нет"}, "name": "no error"},
        {"read": {"LastSmen": -1}},
        {"put": {"PriceGoods": {"int32": -5}}},
        {"put": {"IsMark": {"uint8_ref": 255}}},
        {"put": {"Sum": {"int64": 9223372036854775807}}},
        {"put": {"Text": {"text_ref": "строка"}}},
        {"call": "Sale", "expect": {"returns": 0}},
        {"call": "Beep", "expect": "ok"},
        {"command": "State", "expect": {"report": {"Номер текущего документа": "3", "ИНН": ""}}}]})");
    // The checks below go up to step 9, so the count must be right before they index.
    ASSERT_EQ(scenario.steps.size(), 10u);
    using Kind = runner::MemberAccess::Kind;
    using runner::PutValue;
    // value() throws if the step is a command and has no member access, so a wrong kind fails the
    // test cleanly instead of reading an empty optional.
    const auto access = [&](std::size_t i) { return scenario.steps[i].memberAccess().value(); };
    // A read that names no value checks nothing about the answer: beyond the kind and the member's
    // name, everything stays empty.
    EXPECT_EQ(access(0), (runner::MemberAccess{Kind::Read, "ModeVx", {}, {}, {}, {}}));
    // A text answer is held as UTF-16, converted from the UTF-8 of the scenario.
    EXPECT_EQ(access(1).answer, runner::ExpectedValue(std::u16string(u"Ошибок нет")));
    EXPECT_EQ(scenario.steps[1].name, "no error");
    // A bare whole number is held as 64-bit whatever its size, so even -1 is an std::int64_t here.
    EXPECT_EQ(access(2).answer, runner::ExpectedValue(std::int64_t{-1}));
    // The second part of a PutValue tells whether the value goes by reference. Plain "int32" gives
    // false, and a kind ending in "_ref", as on the next line, gives true with the same sort of
    // value inside.
    EXPECT_EQ(access(3).value, (PutValue{Variant(std::int32_t{-5}), false}));
    EXPECT_EQ(access(4).value, (PutValue{Variant(std::uint8_t{255}), true}));
    // This is the largest 64-bit signed number. If it passed through a double on the way it would
    // round up to 9223372036854775808, which no longer fits.
    EXPECT_EQ(access(5).value, (PutValue{Variant(std::int64_t{9223372036854775807}), false}));
    EXPECT_EQ(access(6).value, (PutValue{Variant(u"строка"), true}));
    EXPECT_EQ(access(7),
              (runner::MemberAccess{Kind::Call, "Sale", {}, runner::ExpectedValue(std::int64_t{0}), {}, {}}));
    // For a call, "ok" adds nothing to the access: it equals a call with no answer, failure or
    // arguments named.
    EXPECT_EQ(access(8), (runner::MemberAccess{Kind::Call, "Beep", {}, {}, {}, {}}));
    // The step has no name, so its title is made of the kind and the member, the same words the
    // refusals use in "step 3, call Sale".
    EXPECT_EQ(scenario.steps[7].title(), "call Sale");
    // The step is a command, and the helper above relies on such a step giving no member access.
    EXPECT_FALSE(scenario.steps[9].memberAccess());
    // A label may expect an empty text, and that entry must not be dropped as if it were missing.
    // The pairs are expected in the order of the scenario, which is not alphabetical.
    EXPECT_EQ(expectOf(scenario.steps[9]).report, (std::vector<std::pair<std::u16string, std::u16string>>{
                                                      {u"Номер текущего документа", u"3"}, {u"ИНН", u""}}));

    ExpectReadsBackTheSame(scenario);
}

// Every kind by value and by reference, a call's arguments and answers of a
// kind named read as the values they name, and write back the same.
TEST(ScenarioTest, EveryKindAndCallArgumentsReadAndWriteBackTheSame) {
    const auto scenario = parseScenario(R"({"steps": [
        {"put": {"A": {"int16": -32768}}},
        {"put": {"B": {"bool_ref": true}}},
        {"put": {"C": {"double": 0.25}}},
        {"put": {"D": {"currency_ref": "-12.3456"}}},
        {"put": {"E": {"date": "2027-01-04T10:30:00"}}},
        {"put": {"F": {"date_ref": "1899-12-29"}}},
        {"put": {"G": {"empty": null}}},
        {"put": {"H": {"null": null}}},
        {"put": {"I": {"double_ref": 3}}},
        {"call": "Add", "args": [{"text": "a"}, {"int32": 1}, {"int16_ref": 7}]},
        {"call": "Clear", "args": []},
        {"read": {"Rate": {"currency": "12.5"}}},
        {"call": "Now", "expect": {"returns": {"date": "2027-01-04"}}},
        {"read": "Keys", "expect": {"fails": "VT_ARRAY"}}]})");
    // Steps are reached by number up to 13 below, so a lost step must stop the test here.
    ASSERT_EQ(scenario.steps.size(), 14u);
    // "fails" stores a piece of the expected failure's text in place of an answer.
    EXPECT_EQ(scenario.steps[13].memberAccess().value().failure, "VT_ARRAY");
    using runner::PutValue;
    // Unwraps twice: the first value() fails for a command step, the second for a read or a call,
    // which has nothing to put. Either failure throws and ends the test.
    const auto value = [&](std::size_t i) { return scenario.steps[i].memberAccess().value().value.value(); };
    // The lowest 16-bit number, so the bottom of the range is shown to be included; the table
    // above refuses 32768 just past the top.
    EXPECT_EQ(value(0), (PutValue{Variant(std::int16_t{-32768}), false}));
    EXPECT_EQ(value(1), (PutValue{Variant(true), true}));
    EXPECT_EQ(value(2), (PutValue{Variant(0.25), false}));
    // A currency counts ten-thousandths in a whole number, so "-12.3456" becomes -123456 without
    // any rounding. That is also why the scenario gives amounts as text with at most four
    // decimals.
    EXPECT_EQ(value(3), (PutValue{Variant(automation::Currency{-123456}), true}));
    // 10:30 is seven sixteenths of a day, exact as a double.
    EXPECT_EQ(value(4), (PutValue{Variant(automation::Date{46391.4375}), false}));
    // Dates count days from 1899-12-30, which is 0, so the day before is -1.
    EXPECT_EQ(value(5), (PutValue{Variant(automation::Date{-1.0}), true}));
    // Empty and null are two different values: "empty" gives a Variant holding nothing, and "null"
    // on the next line gives one that holds Null. Both are written with a JSON null.
    EXPECT_EQ(value(6), (PutValue{Variant(), false}));
    EXPECT_EQ(value(7), (PutValue{Variant(automation::Null{}), false}));
    // The scenario gives the whole number 3, which the double kinds accept and store as 3.0.
    EXPECT_EQ(value(8), (PutValue{Variant(3.0), true}));
    const auto add = scenario.steps[9].memberAccess().value();
    // The list is dereferenced on the next line, so it has to exist.
    ASSERT_TRUE(add.arguments);
    // Arguments keep their order, and each one carries its own kind and its own by-reference mark;
    // here just the third goes by reference.
    EXPECT_EQ(*add.arguments, (std::vector<PutValue>{{Variant(u"a"), false},
                                                     {Variant(std::int32_t{1}), false},
                                                     {Variant(std::int16_t{7}), true}}));
    // "args": [] is kept as a list that is present and empty, which differs from a call with no
    // "args" at all, where the optional is empty.
    ASSERT_TRUE(scenario.steps[10].memberAccess().value().arguments);
    EXPECT_TRUE(scenario.steps[10].memberAccess().value().arguments->empty());
    // An answer that names its kind becomes an ExactAnswer around a Variant, unlike the bare
    // numbers and texts of the test above. The amount "12.5" is 125000 ten-thousandths.
    EXPECT_EQ(scenario.steps[11].memberAccess().value().answer,
              runner::ExpectedValue(runner::ExactAnswer{Variant(automation::Currency{125000})}));
    // A date without a time means midnight, so 2027-01-04 is the whole number 46391.
    EXPECT_EQ(scenario.steps[12].memberAccess().value().answer,
              runner::ExpectedValue(runner::ExactAnswer{Variant(automation::Date{46391.0})}));

    ExpectReadsBackTheSame(scenario);
}

// Settings given as KEY=VALUE go through the same checks as a scenario's "connection" block, with
// the given argument quoted in front of the message.
TEST(ScenarioTest, ConnectionSettingsFromTheCommandLineAreCheckedAsTheBlock) {
    // Values arrive as text, so the speed and the serial number rely on the decimal text form
    // being accepted.
    const auto choice = runner::connectionSettings({"port=COM7", "speed=9600", "serial=12"});
    // No timeout was given, so 7500 stays from the settings underneath.
    EXPECT_EQ(choice.over(driver::TCOM{u"COM1", 19200, 7500, 0}), (driver::TCOM{u"COM7", 9600, 7500, 12}));
    // Over a scenario's block, what is given wins and the rest stays.
    runner::ConnectionChoice block;
    // The block and the arguments overlap in the port alone, which shows who wins; the timeout is
    // set in the block alone, which shows what stays.
    block.port = u"COM2";
    block.timeout = 100;
    // Three layers meet here. The port COM7 beats the block's COM2, speed 9600 and serial 12 come
    // from the arguments, and the timeout 100 comes from the block and beats the 7500 at the
    // bottom.
    EXPECT_EQ(block.overriddenBy(choice).over(driver::TCOM{u"COM1", 19200, 7500, 0}),
              (driver::TCOM{u"COM7", 9600, 100, 12}));
    // Each row pairs a list of arguments with its whole message. "port=" has a key with an empty
    // value, while "COM1" has no equals sign at all, and the two are told apart. The row with two
    // ports is refused even though each argument alone would be fine.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"baud=9600"}, "\"baud=9600\": unknown setting \"baud\" (known: port, speed, timeout, serial)"},
        {{"speed=fast"},
         "\"speed=fast\": \"speed\": expected a whole number from 0 to 4294967295 (or its decimal text), got "
         "text"},
        {{"port="}, "\"port=\": \"port\": the port name is empty"},
        {{"COM1"}, "\"COM1\" is not KEY=VALUE"},
        {{"port=COM1", "port=COM2"}, "\"port\" is given twice"},
    };
    // One wrongly accepted row is recorded and the loop goes on, so a single run shows every row
    // that fails.
    for (const auto& [given, message] : bad) {
        try {
            (void)runner::connectionSettings(given);
            // Reached when nothing was thrown; the first argument tells which row it was.
            ADD_FAILURE() << given.front() << " accepted";
        } catch (const ScenarioError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

// A file that cannot be opened comes out as a ScenarioError like any other fault, with the path in
// front, so a caller needs one kind of handler.
TEST(ScenarioTest, UnreadableFileIsAScenarioErrorNamingIt) {
    try {
        runner::loadScenario("/nonexistent/scenario.json");
        FAIL() << "accepted";
    } catch (const ScenarioError& error) {
        // No line number follows the path, because no text was read.
        EXPECT_EQ(std::string(error.what()),
                  "/nonexistent/scenario.json: cannot be read: there is no such file");
    }
}

// A path may exist and still be no scenario. /dev/zero has no end, so trying to read it whole
// would never finish, and /tmp is a directory. The kind of file therefore has to be checked before
// reading. Both paths are those of a Unix-like system.
TEST(ScenarioTest, OnlyARegularFileIsRead) {
    for (const char* file : {"/dev/zero", "/tmp"}) {
        try {
            runner::loadScenario(file);
            ADD_FAILURE() << file << " accepted";
        } catch (const ScenarioError& error) {
            // Both cases get the same words after the path; the message does not say what the path
            // is instead.
            EXPECT_EQ(std::string(error.what()), std::string(file) + ": cannot be read: not a regular file");
        }
    }
}

// "any" takes one of several outcomes; the log's and the report's checks go
// with success unless another end is named, and "ok": true says so.
TEST(ScenarioTest, OutcomesAndImpliedSuccessReadAndWriteBackTheSame) {
    // The steps come in pairs to compare: the second and third differ just in a spelled-out "ok":
    // true, and the last one holds nothing else.
    const auto scenario = parseScenario(R"({"steps": [
        {"command": "Cancel", "expect": {"any": ["ok", {"error": 14}]}},
        {"command": "State", "expect": {"ok": true, "log_contains": ["Ок"]}},
        {"command": "State", "expect": {"log_contains": ["Ок"]}},
        {"command": "Cancel", "expect": {"any": [{"error": true, "log_contains": ["Ошибка"]}, {"rejected": "x"}]}},
        {"command": "State", "expect": {"ok": true}}]})");
    const auto cleanup = expectOf(scenario.steps[0]);
    // The two outcomes are indexed right below, so there must be two.
    ASSERT_EQ(cleanup.any.size(), 2u);
    // Inside "any" the word "ok" gives the same default expectation as it does on its own.
    EXPECT_EQ(cleanup.any[0], Expectation{});
    EXPECT_EQ(cleanup.any[1].end, Expectation::End::DriverError);
    EXPECT_EQ(cleanup.any[1].errorNumber, 14);
    EXPECT_EQ(expectOf(scenario.steps[1]).end, Expectation::End::Succeeded);
    // Saying "ok": true beside a log check changes nothing, so the two steps must be equal.
    EXPECT_EQ(expectOf(scenario.steps[1]), expectOf(scenario.steps[2]));
    // Each outcome holds its own log checks, so the text is found in the first outcome and not in
    // the expectation around it. at() throws if the list is empty.
    EXPECT_EQ(expectOf(scenario.steps[3]).any.at(0).logContains, std::vector<std::u16string>{u"Ошибка"});
    EXPECT_EQ(expectOf(scenario.steps[4]), Expectation{});
    // Pins the written form itself and not just its meaning: a plain success goes back to the
    // short word "ok" inside "any".
    EXPECT_EQ(runner::stepJson(scenario.steps[0]),
              R"({"command": "Cancel", "expect": {"any": ["ok", {"error": 14}]}})");
    // The "ok": true of the scenario is not written back, since the log check already implies
    // success.
    EXPECT_EQ(runner::stepJson(scenario.steps[1]),
              R"({"command": "State", "expect": {"log_contains": ["Ок"]}})");
    ExpectReadsBackTheSame(scenario);
}

// An expectation that leaves the end unchecked (no scenario says so now) is
// written as success or any error with its checks, which reads back to the
// same verdicts for a command the driver ran.
TEST(ScenarioTest, AnUncheckedEndIsWrittenAsEveryEnd) {
    // Built by hand, because no scenario text leads to an unchecked end.
    runner::Scenario scenario;
    runner::CommandStep step;
    // A command step points to its entry in the driver's commands, and the writer needs that entry
    // for the command's name.
    step.entry = driver::findCommand("Cancel");
    // edit() gives access for changing the step's expectation; the default would expect success.
    step.expect.edit().end = Expectation::End::Unchecked;
    step.expect.edit().logContains = {u"Выполняем"};
    // The step is copied into the scenario, so the local one keeps its expectation for the
    // comparison at the end of the test.
    scenario.steps.push_back(runner::Step{step, {}, {}});
    const auto again = parseScenario(runner::scenarioJson(scenario));
    const auto read = expectOf(again.steps.at(0));
    // One outcome stands for success and one for any error, which together cover both ends a run
    // command can have.
    ASSERT_EQ(read.any.size(), 2u);
    // The word "Выполняем" is part of the first two logs and missing from the third, so the
    // records cover success, an error with the text, and an error without it. Just whether a
    // reason is given is compared, since the wording may differ between the two forms of the
    // expectation.
    for (const auto& seen :
         {runner::StepRecord{driver::Outcome::Succeeded, {u"Выполняем... Ждите..."}, {}, {}},
          runner::StepRecord{
              driver::Outcome::Failed, {u"Выполняем... Ждите...", u"Ошибка: (14) Чек не открыт"}, {}, {}},
          runner::StepRecord{driver::Outcome::Failed, {u"Ошибка: (14) Чек не открыт"}, {}, {}}})
        EXPECT_EQ(runner::unmetReason(read, seen).empty(), runner::unmetReason(step.expect, seen).empty());
}

// Each step keeps the line where it starts, for the reports; texts, nested
// lists and escaped quotes before it do not throw the count off.
TEST(ScenarioTest, EveryStepKeepsTheLineWhereItStarts) {
    const auto scenario =
        parseScenario("{\"note\": \"a [note] with \\\"steps\\\": [1, 2]\",\n"
                      " \"steps\": [\n"
                      "  {\"command\": \"OpenSmen\"},\n"
                      "\n"
                      "  {\"command\": \"Sale\", \"name\": \"a\\nb, [c]\",\n"
                      "   \"fields\": {\"Edit1\": \"x\"}}, {\"read\": \"ModeVx\"},\n"
                      "  {\"call\": \"Beep\", \"args\": [{\"int32\": 1}, {\"text\": \"}\"}]}\n"
                      " ],\n"
                      " \"finally\": [{\"command\": \"Cancel\"},\n"
                      "   {\"command\": \"SmenReport\"}]}");
    // The numbers stand in the order of the steps, one for each, so the index of a step is the
    // index of its line.
    EXPECT_EQ(scenario.stepLines, (std::vector<std::size_t>{3, 5, 6, 7}));
    EXPECT_EQ(scenario.finallyLines, (std::vector<std::size_t>{9, 10}));
}

// The setup steps keep their lines as the others do.
TEST(ScenarioTest, SetupStepsKeepTheLinesWhereTheyStart) {
    const auto scenario = parseScenario("{\"setup\": [{\"command\": \"OpenSmen\"},\n"
                                        "   {\"read\": \"ModeVx\"}],\n"
                                        " \"steps\": [\n  {\"command\": \"State\"}]}");
    EXPECT_EQ(scenario.setupLines, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(scenario.stepLines, (std::vector<std::size_t>{4}));
    // Without a "finally" key the list of lines is empty too.
    EXPECT_TRUE(scenario.finallyLines.empty());
}

// A scenario file's text is let go in pieces as it is read: the lines are
// found while it is whole, so steps well past the first piece keep theirs,
// and a bad one there is named by its line as when the text is kept.
TEST(ScenarioTest, StepsKeepTheirLinesWhenTheTextIsLetGoAsItIsRead) {
    // Well over three of the pieces the text is let go in.
    constexpr std::size_t count = 4000;
    std::string json = "{\"steps\": [\n";
    std::vector<std::size_t> lines;
    for (std::size_t i = 0; i < count; ++i) {
        // The separator holds two line breaks, which leaves a blank line between steps and moves
        // each one two lines further down.
        json += i == 0 ? "" : ",\n\n";
        json += R"({"command": "State", "name": "step )" + std::to_string(i + 1) + R"( of the long day"})";
        lines.push_back(2 + 2 * i);
    }
    // Guards the test's own premise. A step with its separator takes about 60 bytes, so 4000 of
    // them make about 239,000, above the 196,608 of three 64 KiB pieces. Shorter steps or a
    // smaller count would stop the test from reaching the later pieces.
    ASSERT_GT(json.size(), 3U * 64 * 1024);
    // The sum is a new string, so json stays open-ended and can be continued in another way below.
    const auto consumed =
        runner::consumeScenario(std::string(json + "],\n \"finally\": [{\"command\": \"Cancel\"}]}"));
    EXPECT_EQ(consumed.stepLines, lines);
    EXPECT_EQ(consumed.finallyLines, std::vector<std::size_t>{1 + 2 * count});

    const std::string bad = json + ",\n\n  {\"command\": \"Cancel\", \"expect\": \"fine\"}]}";
    const std::size_t badLine = 2 + 2 * count;
    // Both readers must report the same line and the same words; letGo tells in the output which
    // one failed.
    for (const bool letGo : {false, true}) {
        try {
            if (letGo)
                runner::consumeScenario(std::string(bad));
            else
                parseScenario(bad);
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& error) {
            // The error carries the line apart from its message, which at this level names no
            // line. For a file the line goes into the text, as the next test shows.
            EXPECT_EQ(error.line, badLine) << letGo;
            EXPECT_EQ(std::string(error.what()),
                      "step " + std::to_string(count + 1) +
                          ", Cancel, \"expect\": unknown expectation \"fine\" (the only word is \"ok\")")
                << letGo;
        }
    }
}

// A bad step names the file and the line where it starts, as editors and CI
// logs take a reader there.
TEST(ScenarioTest, ABadStepInAFileNamesItsLine) {
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"{\"steps\": [\n  {\"command\": \"OpenSmen\"},\n  {\"command\": \"Cancel\", \"expect\": "
         "\"fine\"}\n]}",
         ":3: step 2, Cancel, \"expect\": unknown expectation \"fine\" (the only word is \"ok\")"},
        {"{\"steps\": [{\"command\": \"OpenSmen\"}],\n \"finally\": [\n\n  {\"command\": \"Cancel\", "
         "\"command\": "
         "\"Cancel\"}]}",
         ":4: finally step 1: the key \"command\" is given twice"},
        {"{\"steps\": [\n  {\"command\": \"State\", \"expect\": {\"report\": {\"ИНН\": 1}}}]}",
         ":2: step 1, State, \"expect\", \"report\", \"ИНН\": expected text, got a whole number"},
        {"{\"setup\": [{\"command\": \"OpenSmen\"},\n  {\"command\": \"OpenCheck\", \"expect\": {\"report\": "
         "{\"ИНН\": \"1\"}}}],\n \"steps\": [{\"command\": \"State\"}]}",
         ":2: setup step 2, OpenCheck, \"expect\", \"report\": OpenCheck shows no state report (the commands "
         "that do: State)"},
        {"{\"steps\": []}", ": \"steps\": no steps to run"},
    };
    // One path serves all the cases, each overwriting the one before it.
    const auto file = std::filesystem::temp_directory_path() / "drvtest-scenario-line-test.json";
    for (const auto& c : cases) {
        {
            // The stream lives in a block of its own, so it is closed and its text is in the file
            // before loadScenario opens it. Opening it this way empties the file first, so nothing
            // of a longer case is left behind a shorter one, and binary mode keeps the line breaks
            // as written.
            std::ofstream out(file, std::ios::binary);
            out << c.text;
        }
        try {
            runner::loadScenario(file);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const ScenarioError& error) {
            // The path is joined straight to the expected rest, which begins with its own colon,
            // giving the form path:line: message.
            EXPECT_EQ(std::string(error.what()), file.string() + c.message);
        }
    }
    // Failed checks in the loop do not leave the test, so the file is removed after them as well.
    std::filesystem::remove(file);
}

} // namespace
