// Reads a scenario's text: its connection block and its step lists, each
// step made by its kind's reader (steps/step.h) as soon as it is read.

#include "scenario.h"
#include "scenario_values.h"

#include "strict_json.h"

#include <optional>

namespace runner {

namespace {

// The steps of one list ("steps" or "finally"), each made as soon as the
// reader has it. The first one that does not read is kept and the rest only
// counted: the document is still read to its end, so that a fault in its text
// (or in a key before the list's) is still what is reported, as when the whole
// document was checked before any step.
class StepList {
public:
    explicit StepList(std::string placePrefix) : placePrefix_(std::move(placePrefix)) {}

    void add(std::size_t index, const Json& value) {
        ++count_;
        if (fault_)
            return;
        try {
            steps_.push_back(readStep(Place{placePrefix_ + std::to_string(index + 1)}, value));
        } catch (const ScenarioError& error) {
            fault_ = error;
        }
    }

    std::size_t count() const { return count_; }
    // The steps, or the fault of the first that did not read.
    std::vector<Step> take() {
        if (fault_)
            throw *fault_;
        return std::move(steps_);
    }

private:
    std::string placePrefix_;
    std::vector<Step> steps_;
    std::size_t count_ = 0;
    std::optional<ScenarioError> fault_;
};

// Where in the scenario a path into its JSON leads, in the words the checks use.
Place placeOf(const JsonPath& path) {
    Place place;
    std::size_t next = 0;
    for (const char* list : {"steps", "finally"}) {
        if (path.size() >= 2 && path[0] == JsonPath::value_type(std::string(list)) &&
            std::holds_alternative<std::size_t>(path[1])) {
            place = Place{std::string(list == std::string_view("steps") ? "step " : "finally step ") +
                          std::to_string(std::get<std::size_t>(path[1]) + 1)};
            next = 2;
        }
    }
    // Keys name the place well enough; list positions below a step would
    // only repeat "item 1" down a deeply nested value.
    for (; next < path.size() && std::holds_alternative<std::string>(path[next]); ++next) {
        place = place.at(std::visit(
            [](const auto& segment) -> std::string {
                if constexpr (std::is_same_v<std::decay_t<decltype(segment)>, std::string>)
                    return "\"" + segment + "\"";
                else
                    return "item " + std::to_string(segment + 1);
            },
            path[next]));
    }
    return place;
}

} // namespace

Scenario parseScenario(std::string_view json, const ScenarioInputs& inputs) {
    StepList steps("step ");
    StepList finallySteps("finally step ");
    Json root;
    try {
        // The step lists are the bulk of a scenario: each step is made as it is
        // read, so that the document never exists whole next to its steps.
        root = parseStrictJson(json, {"steps", "finally"},
                               [&](std::string_view key, std::size_t index, Json&& item) {
                                   (key == "steps" ? steps : finallySteps).add(index, item);
                               });
    } catch (const JsonTextError& error) {
        if (error.kind == JsonTextError::Kind::Syntax)
            throw ScenarioError(std::string("not JSON: ") + error.what());
        placeOf(error.path).fail(error.what());
    }
    const Place top;
    if (!root.is_object())
        wrongKind(top, "an object with \"steps\"", root);
    onlyKnownKeys(top, root, {"$schema", "note", "connection", "vars", "table", "steps", "finally"}, "key");
    Scenario scenario;
    if (root.contains("connection"))
        scenario.connection = readConnection(Place{"\"connection\""}, root["connection"]);
    if (!root.contains("steps"))
        top.fail("no \"steps\"");
    if (!root["steps"].is_array())
        wrongKind(Place{"\"steps\""}, "a list", root["steps"]);
    if (steps.count() == 0)
        Place{"\"steps\""}.fail("no steps to run");
    scenario.steps = steps.take();
    if (root.contains("finally")) {
        if (!root["finally"].is_array())
            wrongKind(Place{"\"finally\""}, "a list", root["finally"]);
        scenario.finallySteps = finallySteps.take();
    }
    readScenarioValues(root, scenario, inputs);
    checkValueUses(scenario);
    return scenario;
}

} // namespace runner
