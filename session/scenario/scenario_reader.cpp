// Reads a scenario's text: its connection block and its step lists, each
// step made by its kind's reader (steps/step.h) as soon as it is read.

#include "scenario.h"
#include "scenario_values.h"

#include "list_count.h"
#include "strict_json.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace runner {

namespace {

// The line (from 1) where each item of the top object's "setup", "steps"
// and "finally" lists starts, in the order of the items. A light walk over the
// text, which the strict reader checks in full: on text it refuses, the
// lines found are never used.
struct StepLines {
    std::vector<std::size_t> setupSteps;
    std::vector<std::size_t> steps;
    std::vector<std::size_t> finallySteps;

    static std::size_t of(const std::vector<std::size_t>& lines, std::size_t index) {
        return index < lines.size() ? lines[index] : 0;
    }
};

StepLines stepLines(std::string_view text) {
    StepLines out;
    std::size_t line = 1;
    std::size_t depth = 0;
    std::string lastKey;                      // the last text read in the top object
    std::vector<std::size_t>* list = nullptr; // the step list being read, at depth 2
    bool itemNext = false;                    // the next value starts an item of `list`
    const auto value = [&] {
        if (depth == 2 && list != nullptr && itemNext) {
            list->push_back(line);
            itemNext = false;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\n':
            ++line;
            break;
        case '"': {
            value();
            std::string word;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                if (text[i] == '\n')
                    ++line;
                word += text[i];
            }
            if (depth == 1)
                lastKey = std::move(word);
            break;
        }
        case '{':
        case '[':
            value();
            ++depth;
            if (depth == 2 && c == '[') {
                list = lastKey == "steps"     ? &out.steps
                       : lastKey == "setup"   ? &out.setupSteps
                       : lastKey == "finally" ? &out.finallySteps
                                              : nullptr;
                itemNext = true;
            }
            break;
        case '}':
        case ']':
            if (depth > 0)
                --depth;
            if (depth < 2)
                list = nullptr;
            break;
        case ',':
            if (depth == 2)
                itemNext = true;
            break;
        case ' ':
        case '\t':
        case '\r':
        case ':':
            break;
        default:
            value();
        }
    }
    return out;
}

// The steps of one list ("setup", "steps" or "finally"), each made as soon as the
// reader has it. The first one that does not read is kept and the rest only
// counted: the document is still read to its end, so that a fault in its text
// (or in a key before the list's) is still what is reported, as when the whole
// document was checked before any step.
class StepList {
public:
    // `expected`: how many steps the text's list holds (list_count.h), so
    // that they are stored once; more than the text could hold is not
    // believed. `lines`: where each starts, for its faults.
    StepList(std::string placePrefix, std::size_t expected, std::size_t textSize,
             const std::vector<std::size_t>& lines)
        : placePrefix_(std::move(placePrefix)), lines_(lines) {
        constexpr std::size_t smallestStep = 12; // {"call":"A"}
        steps_.reserve(std::min(expected, textSize / smallestStep));
    }

    void add(std::size_t index, const Json& value) {
        ++count_;
        if (fault_)
            return;
        const std::size_t line = StepLines::of(lines_, index);
        try {
            steps_.push_back(readStep(Place{placePrefix_ + std::to_string(index + 1)}, value));
        } catch (const ScenarioError& error) {
            fault_ = ScenarioError(error.what(), line);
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
    const std::vector<std::size_t>& lines_;
    std::vector<Step> steps_;
    std::size_t count_ = 0;
    std::optional<ScenarioError> fault_;
};

// Where in the scenario a path into its JSON leads, in the words the checks use.
Place placeOf(const JsonPath& path) {
    Place place;
    std::size_t next = 0;
    for (const std::string_view list : {"setup", "steps", "finally"}) {
        if (path.size() >= 2 && path[0] == JsonPath::value_type(std::string(list)) &&
            std::holds_alternative<std::size_t>(path[1])) {
            place = Place{std::string(list == "steps"   ? "step "
                                      : list == "setup" ? "setup step "
                                                        : "finally step ") +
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

// The line of the step a path into the JSON leads into; 0 when it leads
// into no step.
std::size_t lineOf(const StepLines& lines, const JsonPath& path) {
    if (path.size() < 2 || !std::holds_alternative<std::size_t>(path[1]))
        return 0;
    const auto index = std::get<std::size_t>(path[1]);
    if (path[0] == JsonPath::value_type(std::string("steps")))
        return StepLines::of(lines.steps, index);
    if (path[0] == JsonPath::value_type(std::string("finally")))
        return StepLines::of(lines.finallySteps, index);
    if (path[0] == JsonPath::value_type(std::string("setup")))
        return StepLines::of(lines.setupSteps, index);
    return 0;
}

// Reads `json`; from `owned` (which holds it) when given, letting go of
// the text as it is read. The steps' lines are found first, while the text
// is whole.
Scenario readScenario(std::string_view json, const ScenarioInputs& inputs, std::string* owned) {
    auto lines = stepLines(json);
    StepList steps("step ", listItemCount(json, "steps"), json.size(), lines.steps);
    StepList finallySteps("finally step ", listItemCount(json, "finally"), json.size(), lines.finallySteps);
    StepList setupSteps("setup step ", listItemCount(json, "setup"), json.size(), lines.setupSteps);
    Json root;
    try {
        // The step lists are the bulk of a scenario: each step is made as it is
        // read, so that the document never exists whole next to its steps.
        const ListItemSink sink = [&](std::string_view key, std::size_t index, Json&& item) {
            (key == "steps" ? steps : key == "setup" ? setupSteps : finallySteps).add(index, item);
        };
        root = owned ? consumeStrictJson(std::move(*owned), {"setup", "steps", "finally"}, sink)
                     : parseStrictJson(json, {"setup", "steps", "finally"}, sink);
    } catch (const JsonTextError& error) {
        if (error.kind == JsonTextError::Kind::Syntax)
            throw ScenarioError(std::string("not JSON: ") + error.what());
        try {
            placeOf(error.path).fail(error.what());
        } catch (const ScenarioError& fault) {
            throw ScenarioError(fault.what(), lineOf(lines, error.path));
        }
    }
    const Place top;
    if (!root.is_object())
        wrongKind(top, "an object with \"steps\"", root);
    onlyKnownKeys(top, root, {"$schema", "note", "connection", "vars", "table", "setup", "steps", "finally"},
                  "key");
    Scenario scenario;
    if (root.contains("connection"))
        scenario.connection = readConnection(Place{"\"connection\""}, root["connection"]);
    if (root.contains("setup")) {
        if (!root["setup"].is_array())
            wrongKind(Place{"\"setup\""}, "a list", root["setup"]);
        if (setupSteps.count() == 0)
            Place{"\"setup\""}.fail("no setup steps (leave \"setup\" out for none)");
        scenario.setupSteps = setupSteps.take();
    }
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
    // Every step read has its line: the walk found as many items as the reader.
    lines.setupSteps.resize(scenario.setupSteps.size());
    lines.steps.resize(scenario.steps.size());
    lines.finallySteps.resize(scenario.finallySteps.size());
    scenario.setupLines = std::move(lines.setupSteps);
    scenario.stepLines = std::move(lines.steps);
    scenario.finallyLines = std::move(lines.finallySteps);
    readScenarioValues(root, scenario, inputs);
    checkValueUses(scenario);
    return scenario;
}

} // namespace

Scenario parseScenario(std::string_view json, const ScenarioInputs& inputs) {
    return readScenario(json, inputs, nullptr);
}

Scenario consumeScenario(std::string&& json, const ScenarioInputs& inputs) {
    return readScenario(json, inputs, &json);
}

std::vector<const Step*> runOrder(const Scenario& scenario) {
    std::vector<const Step*> out;
    out.reserve(scenario.setupSteps.size() + scenario.steps.size() + scenario.finallySteps.size());
    for (const auto* list : {&scenario.setupSteps, &scenario.steps, &scenario.finallySteps}) {
        for (const Step& step : *list)
            out.push_back(&step);
    }
    return out;
}

} // namespace runner
