#pragma once
// A scenario: the connection to use and the steps to run (see
// steps/step.h for the kinds of step). Read from JSON, which is outside
// input: everything is checked before anything runs.

#include "connection_choice.h"
#include "steps/step.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct Scenario {
    std::optional<ConnectionChoice> connection;
    // Run before the others; the first that fails ends the scenario (its
    // steps are not run, its "finally" steps are).
    std::vector<Step> setupSteps;
    std::vector<Step> steps;
    // Run after the others whatever failed, to leave the device clean.
    std::vector<Step> finallySteps;
};

// Every step of the scenario in the order a run takes them: "setup", then
// "steps", then "finally".
std::vector<const Step*> runOrder(const Scenario& scenario);

// Throws ScenarioError naming the step (counted from 1) and the field.
Scenario parseScenario(std::string_view json);
// As parseScenario, letting go of the text as it is read, so that a large
// scenario's steps never exist next to its whole text.
Scenario consumeScenario(std::string&& json);
// As parseScenario, the message prefixed with the file name; a file that
// cannot be read is a ScenarioError too.
Scenario loadScenario(const std::filesystem::path& file);

// The scenario as JSON text, one step a line, that parseScenario reads back.
std::string scenarioJson(const Scenario& scenario);
// One step as scenarioJson writes it, on one line; a note, when given, goes
// with it (the note a scenario's step may carry for its readers).
std::string stepJson(const Step& step, std::string_view note = {});

} // namespace runner
