// Writes a scenario as people write one: the connection on a line, one step
// a line, each in its kind's own words (steps/step.h).

#include "scenario.h"
#include "scenario_values.h"

namespace runner {

namespace {

// Each step brings its own line break and indent, and every step but the first a comma before it,
// so the caller adds just the brackets. An empty list gives an empty text.
std::string stepsJson(const std::vector<Step>& steps) {
    std::string out;
    for (std::size_t i = 0; i < steps.size(); ++i)
        out += (i == 0 ? "\n    " : ",\n    ") + stepJson(steps[i]);
    return out;
}

} // namespace

std::string stepJson(const Step& step, std::string_view note) {
    return inlineJson(stepLine(step, note));
}

std::string scenarioJson(const Scenario& scenario) {
    std::string out = "{\n";
    if (scenario.connection)
        out += "  \"connection\": " + inlineJson(connectionJson(*scenario.connection)) + ",\n";
    // The values pass through a scratch object, because writeScenarioValues fills keys of a root
    // while this layout keeps the vars on one line and gives each row of the table its own.
    Json values = Json::object();
    writeScenarioValues(values, scenario);
    if (values.contains("vars"))
        out += "  \"vars\": " + inlineJson(values["vars"]) + ",\n";
    if (values.contains("table")) {
        std::string rows;
        for (const auto& row : values["table"])
            rows += (rows.empty() ? "\n    " : ",\n    ") + inlineJson(row);
        out += "  \"table\": [" + rows + "\n  ],\n";
    }
    if (!scenario.setupSteps.empty())
        out += "  \"setup\": [" + stepsJson(scenario.setupSteps) + "\n  ],\n";
    // The steps are written even when there are none, and without a comma after them: "finally" is
    // the one key that can follow, and it brings its own.
    out += "  \"steps\": [" + stepsJson(scenario.steps) + "\n  ]";
    if (!scenario.finallySteps.empty())
        out += ",\n  \"finally\": [" + stepsJson(scenario.finallySteps) + "\n  ]";
    out += "\n}\n";
    return out;
}

} // namespace runner
