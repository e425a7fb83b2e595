#pragma once
// The connection settings a scenario names (its "connection" block, or
// --connection KEY=VALUE on the command line): read, written and described
// for the schema in one place.

#include "steps/step_json.h"

#include "driver/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner {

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

ConnectionChoice readConnection(const Place& place, const Json& value);
Json connectionJson(const ConnectionChoice& choice);
Json connectionSchema();

} // namespace runner
