#pragma once
// A step that runs one of the bench's commands, with the fields the operator
// would set and what it is expected to do:
// {"command": "Sale", "fields": {"price": "10.00"}, "expect": {"error": 3}}.

#include "step_fields.h"
#include "step_json.h"

#include "session/scenario/boxed_value.h"

#include "session/scenario/expectation.h"

#include "driver/catalogue.h"

#include <array>
#include <string>
#include <string_view>

namespace runner {

// In place of a secret field's value (the operator password), the call
// trace's marks: "***" stands for the configured value, "***x" for one that
// differs from it.
std::u16string configuredSecretMark();
std::u16string differentSecretMark();

struct CommandStep {
    static constexpr std::string_view key = "command";
    static constexpr std::array<std::string_view, 2> otherKeys{"fields", "expect"};
    static constexpr std::string_view noun = "a command";
    static constexpr bool oneMember = false;

    const driver::CatalogueEntry* entry = nullptr;
    // The fields the step sets, in the scenario's order; the others keep
    // the frame's initial entries.
    StepFields fields;
    // Boxed: most commands are only to succeed, which takes no storage.
    BoxedValue<Expectation> expect;

    // What the operator would have in the frame: its initial entries with
    // the step's fields set.
    driver::FrameEntries entries() const;
    // The command's unit name.
    std::string title() const { return std::string(entry->unit); }

    static CommandStep read(const Place& place, const Json& step);
    Json json(const StepLabel& label) const;
    // The schema of a command step: every command of the catalogue, each
    // with its own fields.
    static Json describe();

    bool operator==(const CommandStep&) const = default;
};

} // namespace runner
