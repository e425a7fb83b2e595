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

#include <optional>
#include <string>
#include <variant>

namespace runner {

using StepKind = std::variant<CommandStep, ReadStep, PutStep, CallStep>;

struct Step {
    StepKind kind;
    std::string name; // the step's own name, for the output and reports; may be empty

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
// ScenarioError naming the step and the field.
Step readStep(const Place& place, const Json& value);
// One step on one line; a note, when given, goes with it.
Json stepLine(const Step& step, std::string_view note = {});
// The schema of a step: the kinds told apart by their key, each kind's
// schema (its describe()) where its key is present.
Json stepSchema();

} // namespace runner
