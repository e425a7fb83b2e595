#pragma once
// A scenario: the connection to use and the commands to run, each with the
// fields the operator would set and what it is expected to do. Read from
// JSON, which is outside input: everything is checked before anything runs.

#include "boxed_optional.h"
#include "expectation.h"
#include "member_access.h"

#include "driver/catalogue.h"
#include "driver/connection.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner {

// A scenario that does not read; what() names the step and the field.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connection settings a scenario names; those left out are read from
// the component, as the window does at start-up.
struct ConnectionChoice {
    std::optional<std::u16string> port;
    std::optional<std::uint32_t> speed;
    std::optional<std::uint32_t> timeout;
    std::optional<std::uint32_t> serial;

    // `fromComponent` with the settings this choice names put over it.
    driver::TCOM over(driver::TCOM fromComponent) const;
    // This choice with `above`'s settings put over it.
    ConnectionChoice overriddenBy(const ConnectionChoice& above) const;
    bool operator==(const ConnectionChoice&) const = default;
};

// The settings given as KEY=VALUE texts (the keys of a scenario's
// "connection" block), checked as that block is. Throws ScenarioError naming
// the key or the text.
ConnectionChoice connectionSettings(const std::vector<std::string>& keyValues);

// In place of a secret field's value (the operator password), the call
// trace's marks: "***" stands for the configured value, "***x" for one that
// differs from it.
std::u16string configuredSecretMark();
std::u16string differentSecretMark();

struct Step {
    // A bench command, or (command null) an access to one member by name.
    const driver::CatalogueEntry* command = nullptr;
    // Boxed: most steps are commands, and a large scenario holds many steps.
    BoxedOptional<MemberAccess> access;
    std::string name; // the step's own name, for the output and reports; may be empty
    // The fields the step sets, in the scenario's order; the others keep the
    // frame's initial entries.
    std::vector<std::pair<std::string, driver::FieldValue>> fields;
    Expectation expect;

    // What the operator would have in the frame: its initial entries with
    // the step's fields set.
    driver::FrameEntries entries() const;
    // What the step does, for the output: the command's unit name, or
    // "read NameMember" and the like.
    std::string title() const;
};

struct Scenario {
    std::optional<ConnectionChoice> connection;
    std::vector<Step> steps;
    // Run after the others whatever failed, to leave the device clean.
    std::vector<Step> finallySteps;
};

// Throws ScenarioError naming the step (counted from 1) and the field.
Scenario parseScenario(std::string_view json);
// As parseScenario, the message prefixed with the file name; a file that
// cannot be read is a ScenarioError too.
Scenario loadScenario(const std::filesystem::path& file);

// The scenario as JSON text, one step a line, that parseScenario reads back.
std::string scenarioJson(const Scenario& scenario);
// One step as scenarioJson writes it, on one line; a note, when given, goes
// with it (the note a scenario's step may carry for its readers).
std::string stepJson(const Step& step, std::string_view note = {});

} // namespace runner
