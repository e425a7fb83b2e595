#pragma once
// The grammar of what a command step expects ("ok", {"error": 3},
// {"rejected": "..."}, the log, the state report's lines, {"any": [...]} of
// several): read, written and described for the schema in one place.

#include "step_json.h"

#include "session/scenario/expectation.h"

#include "driver/catalogue.h"

namespace runner {

// `command`, when given, is the command the step runs: its report's labels
// are the only ones a "report" check may name.
Expectation readExpectation(const Place& place, const Json& value,
                            const driver::CatalogueEntry* command = nullptr);
Json expectationJson(const Expectation& expected);
Json expectationSchema();

} // namespace runner
