#pragma once

#include <string>

namespace runner {

// The scenario format as a JSON Schema (draft 2020-12), made from the
// command catalogue: every command, each field by both its names with its
// kind, limit, items and default. Editors use it for completion and checks.
std::string scenarioSchema();

} // namespace runner
