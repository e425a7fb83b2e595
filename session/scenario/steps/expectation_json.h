#pragma once
// The grammar of what a command step expects ("ok", {"error": 3},
// {"rejected": "..."}, the log, the state report's lines): read, written and
// described for the schema in one place.

#include "step_json.h"

#include "session/scenario/expectation.h"

namespace runner {

Expectation readExpectation(const Place& place, const Json& value);
Json expectationJson(const Expectation& expected);
Json expectationSchema();

} // namespace runner
