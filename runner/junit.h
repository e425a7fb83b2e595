#pragma once
// A JUnit XML report of a run, as CI systems read it: one test suite, one
// test case per step.

#include "scenario_run.h"

#include <ostream>
#include <string>
#include <string_view>

namespace runner {

// Text fit for XML character data and attribute values: markup characters
// escaped, characters XML cannot carry (most control characters, broken
// UTF-8) replaced by U+FFFD.
std::string xmlEscaped(std::string_view utf8);

void writeJUnit(std::ostream& out, std::string_view suiteName, const RunResult& run);

} // namespace runner
