#pragma once
// A scenario: the connection to use and the steps to run (see
// steps/step.h for the kinds of step). Read from JSON, which is outside
// input: everything is checked before anything runs.

#include "connection_choice.h"
#include "steps/step.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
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
    // Where each step starts in the scenario's text (from 1; 0 when unknown),
    // for the reports: beside the steps rather than in them, since where a
    // step was read is not what it is. Empty for a scenario not read from text.
    std::vector<std::size_t> setupLines;
    std::vector<std::size_t> stepLines;
    std::vector<std::size_t> finallyLines;
    // "vars" (with --var over them): the values every run starts with.
    Values vars;
    // "table": the scenario runs once per row, the row's values added to
    // the vars; its columns in the order written. Empty: it runs once.
    std::vector<Values> table;
    std::vector<std::string> columns;
    // The names whose values fill a secret field: never shown.
    std::set<std::string> secretNames;
};

// What a scenario is read with besides its text.
struct ScenarioInputs {
    std::filesystem::path folder; // where a table file named by the scenario is
    // --var NAME=VALUE, over the scenario's "vars".
    std::vector<std::pair<std::string, std::string>> vars;
};

// Every step of the scenario in the order a run takes them: "setup", then
// "steps", then "finally".
std::vector<const Step*> runOrder(const Scenario& scenario);

// Throws ScenarioError naming the step (counted from 1) and the field.
Scenario parseScenario(std::string_view json, const ScenarioInputs& inputs = {});
// As parseScenario, letting go of the text as it is read, so that a large
// scenario's steps never exist next to its whole text.
Scenario consumeScenario(std::string&& json, const ScenarioInputs& inputs = {});
// As parseScenario, the message prefixed with the file name; a file that
// cannot be read is a ScenarioError too.
Scenario loadScenario(const std::filesystem::path& file,
                      const std::vector<std::pair<std::string, std::string>>& vars = {});

// The text of a file the scenario reads (itself, its table), at most
// `maxBytes` long; a ScenarioError naming it when it cannot be read.
std::string readInputFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

// The scenario as JSON text, one step a line, that parseScenario reads back.
std::string scenarioJson(const Scenario& scenario);
// One step as scenarioJson writes it, on one line; a note, when given, goes
// with it (the note a scenario's step may carry for its readers).
std::string stepJson(const Step& step, std::string_view note = {});

} // namespace runner
