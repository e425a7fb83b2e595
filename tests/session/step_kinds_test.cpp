// Every kind of step is written once: what its writer gives, its reader reads
// back equal, and the schema fragment the kind describes (and of the kinds'
// fragments only that one) accepts it.

#include "schema_check.h"

#include "session/scenario/scenario.h"
#include "session/scenario/scenario_schema.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using runner::Json;
using runner::Step;

struct Sample {
    const char* name;
    std::string line; // one step as a scenario holds it
};

void PrintTo(const Sample& sample, std::ostream* out) {
    *out << sample.name;
}

// Several of each kind: every field kind, every expectation, values by kind
// and by reference, arguments, names.
const std::vector<Sample> samples{
    {"CommandAlone", R"({"command": "OpenSmen"})"},
    {"CommandWithEveryFieldKind",
     R"({"command": "Sale", "name": "bread", "fields": {"name": "хлеб", "ComboBox1": 2, "CheckBox1": true}})"},
    {"CommandExpectingAnError",
     R"({"command": "Close", "expect": {"error": 103, "log_contains": ["Ошибка"]}})"},
    {"CommandExpectingAnyError", R"({"command": "Cancel", "expect": {"error": true}})"},
    {"CommandRejected", R"({"command": "Sale", "expect": {"rejected": "Неккоректное значение цены!"}})"},
    {"CommandWithItsLogAndReport",
     R"({"command": "State", "expect": {"log": ["Ок..."], "report": {"Заводской номер": "1"}}})"},
    {"ReadAnything", R"({"read": "ModeVx"})"},
    {"ReadAValue", R"({"read": {"ModeVx": 2}, "name": "the mode"})"},
    {"ReadAValueOfAKind", R"({"read": {"Rate": {"currency": "12.5"}}})"},
    {"ReadWithArguments", R"({"read": {"Item": "x"}, "args": [{"int32": 1}, {"text_ref": "a"}]})"},
    {"ReadThatFails", R"({"read": "Keys", "expect": {"fails": "VT_ARRAY"}})"},
    {"PutByValue", R"({"put": {"NewPrice": {"int32": 5}}})"},
    {"PutByReference", R"({"put": {"Day": {"date_ref": "2027-01-04T10:30:00"}}, "name": "the day"})"},
    {"PutThatFails", R"({"put": {"Gone": {"null": null}}, "expect": {"fails": "DISP_E_UNKNOWNNAME"}})"},
    {"CallAlone", R"({"call": "Beep"})"},
    {"CallReturning", R"({"call": "NewMethod", "expect": {"returns": 7}})"},
    {"CallWithArgumentsReturningAKind",
     R"({"call": "Add", "args": [{"int16_ref": 7}], "expect": {"returns": {"bool": true}}})"},
    {"CallWithNoArguments", R"({"call": "Clear", "args": []})"},
    {"CallThatFails", R"({"call": "Boom", "expect": {"fails": "broke"}, "name": "a failure"})"},
};

Step readLine(const std::string& line) {
    return runner::parseScenario(R"({"steps": [)" + line + "]}").steps.at(0);
}

// Each kind's schema with its key, in the kinds' order.
struct Fragments {
    std::vector<Json> schemas;
    std::vector<std::string> keys;
};

Fragments describedFragments() {
    Fragments out;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((out.schemas.push_back(std::variant_alternative_t<I, runner::StepKind>::describe()),
          out.keys.emplace_back(std::variant_alternative_t<I, runner::StepKind>::key)),
         ...);
    }
    (std::make_index_sequence<std::variant_size_v<runner::StepKind>>{});
    return out;
}

class StepKindTest : public testing::TestWithParam<Sample> {};

TEST_P(StepKindTest, WrittenReadsBackEqualAndFitsItsKindsSchemaAlone) {
    const Step step = readLine(GetParam().line);
    const std::string written = runner::stepJson(step);
    EXPECT_EQ(readLine(written), step) << written;

    const Json schema = Json::parse(runner::scenarioSchema());
    const auto fragments = describedFragments();
    // The fragments are what the schema applies where each kind's key is.
    for (std::size_t i = 0; i < fragments.schemas.size(); ++i)
        ASSERT_EQ(fragments.schemas[i], schema["$defs"]["step"]["dependentSchemas"][fragments.keys[i]]);
    const Json line = Json::parse(written);
    std::vector<std::size_t> fitting;
    for (std::size_t i = 0; i < fragments.schemas.size(); ++i) {
        if (schema_check::problem(fragments.schemas[i], line, schema).empty())
            fitting.push_back(i);
    }
    ASSERT_EQ(fitting.size(), 1u) << written;
    EXPECT_EQ(fitting.front(), step.kind.index()) << written;
    EXPECT_EQ(schema_check::problem(schema, Json::parse(R"({"steps": [)" + written + "]}"), schema), "");
}

INSTANTIATE_TEST_SUITE_P(Steps, StepKindTest, testing::ValuesIn(samples),
                         [](const testing::TestParamInfo<Sample>& info) {
                             return std::string(info.param.name);
                         });

TEST(StepKinds, TheSamplesHoldEveryKind) {
    std::set<std::size_t> kinds;
    for (const auto& sample : samples)
        kinds.insert(readLine(sample.line).kind.index());
    EXPECT_EQ(kinds.size(), std::variant_size_v<runner::StepKind>);
}

// The check itself refuses what the schema refuses, so that a pass above says something.
TEST(StepKinds, TheSchemaCheckRefusesWhatTheReaderRefuses) {
    const Json schema = Json::parse(runner::scenarioSchema());
    for (const char* line :
         {R"({"command": "Sale", "args": []})", R"({"read": "A", "fields": {}})",
          R"({"put": {"A": {"int32": 1}}, "args": []})", R"({"call": "A", "expect": "fine"})",
          R"({"command": "Sale", "fields": {"name": 5}})", R"({"read": "no spaces"})",
          R"({"command": "Sale", "read": "A"})", R"({"comand": "Sale"})", R"({"name": "no kind"})",
          R"({"command": "Sael"})", R"({"command": "Sale", "fields": {"pirce": "1.00"}})",
          R"({"command": "OpenCheck", "fields": {"price": "1.00"}})", R"({"put": {"A": {"int23": 1}}})",
          R"({"call": "A", "expect": {"retruns": 1}})", R"({"read": "A", "expect": {"returns": 1}})"}) {
        EXPECT_NE(
            schema_check::problem(schema, Json::parse(R"({"steps": [)" + std::string(line) + "]}"), schema),
            "")
            << line;
        EXPECT_THROW(readLine(line), runner::ScenarioError) << line;
    }
}

} // namespace
