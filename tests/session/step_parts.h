#pragma once
// The parts of a scenario's steps as the tests look at them.

#include "session/scenario/scenario.h"

#include <variant>

// The command step `step` is (the test fails with bad_variant_access when it is another kind).
inline const runner::CommandStep& commandOf(const runner::Step& step) {
    return std::get<runner::CommandStep>(step.kind);
}

// What a step expects of its command; an access step carries its expectation in its access.
inline runner::Expectation expectOf(const runner::Step& step) {
    const auto* command = step.as<runner::CommandStep>();
    return command ? *command->expect : runner::Expectation{};
}
