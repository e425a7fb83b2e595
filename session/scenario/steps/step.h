#pragma once
// One step of a scenario: what it does (one of the kinds below) and what
// every step has (its name). Whether it is one of the "finally" steps is the
// list that holds it (Scenario::finallySteps): a large scenario holds many
// steps, and each byte of a step counts a hundred thousand times.
//
// A new kind of step is a struct in a file of its own here, with its key
// (the JSON key that names the kind), the other keys it takes, its reader,
// its writer and its schema (see command_step.h), added to `StepKind`; its run
// is an overload of runKind in runner/step_runs.cpp. The scenario's reader,
// writer and schema find it through the variant.

#include "call_step.h"
#include "command_step.h"
#include "put_step.h"
#include "read_step.h"
#include "substitution.h"

#include "session/scenario/boxed_optional.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace runner {

using StepKind = std::variant<CommandStep, ReadStep, PutStep, CallStep>;

// What a step keeps for the steps after it ("save"): a read's or a call's
// answer under one name, a report's lines by their labels.
struct StepSaves {
    std::optional<std::string> answer;                         // {"read": ..., "save": "doc"}
    std::vector<std::pair<std::string, std::u16string>> lines; // name, report label

    bool empty() const { return !answer && lines.empty(); }
    bool operator==(const StepSaves&) const = default;
};

// What a step does with the values of a run: what it saves, and the step as
// written when its texts use values (${name}), its kind then read again from
// it with the run's values as it runs.
struct StepValues {
    StepSaves saves;
    std::optional<Json> pattern;

    bool operator==(const StepValues&) const = default;
};

struct Step {
    StepKind kind;
    std::string name; // the step's own name, for the output and reports; may be empty
    // Rare, so boxed: none for a step that neither uses nor saves values.
    // With a pattern, `kind` is the one checked before the run.
    BoxedOptional<StepValues> values;

    const Json* pattern() const { return values && values->pattern ? &*values->pattern : nullptr; }
    const StepSaves* saves() const { return values && !values->saves.empty() ? &values->saves : nullptr; }

    // What the step does, for the output: the command's unit name, or
    // "read NameMember" and the like.
    std::string title() const {
        return std::visit([](const auto& kind) { return kind.title(); }, this->kind);
    }
    template <class Kind> const Kind* as() const { return std::get_if<Kind>(&kind); }
    template <class Kind> Kind* as() { return std::get_if<Kind>(&kind); }
    // The member the step reaches by name, for a read, a put or a call.
    std::optional<MemberAccess> memberAccess() const;

    bool operator==(const Step&) const = default;
};

// Reads one step (its kind found by its key) at `place` ("step 3"). Throws
// ScenarioError naming the step and the field. A step that uses values
// keeps its pattern; its kind is read by stepWithValues.
Step readStep(const Place& place, const Json& value);
// `step` with its kind read from its pattern with `values` (a step without
// a pattern is itself). Throws SubstitutionError for a use without a value
// (unless `unknown` replaces it), ScenarioError for what does not read then.
Step stepWithValues(const Step& step, const Place& place, const Values& values, const Unknown& unknown = {});
// The names the step saves, in order.
std::vector<std::string> savedNames(const Step& step);
// One step on one line; a note, when given, goes with it.
Json stepLine(const Step& step, std::string_view note = {});
// The schema of a step: the kinds told apart by their key, each kind's
// schema (its describe()) where its key is present.
Json stepSchema();

} // namespace runner
