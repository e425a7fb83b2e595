#pragma once
// A JSON Schema check of the keywords the scenario schema uses, for tests
// that hold one written step against the schema fragment its kind describes.
// A keyword it does not know fails the check, so that a schema growing past
// it is never passed unread (CI validates the examples with a full validator).

#include "session/scenario/strict_json.h"

#include <string>

namespace schema_check {

// Empty when `value` is valid under `schema` (whose "$ref"s point into
// `root`'s "$defs"), else the first reason it is not.
std::string problem(const runner::Json& schema, const runner::Json& value, const runner::Json& root);

} // namespace schema_check
