#pragma once
// A JUnit XML report of a run, as CI systems read it: one test suite, one
// test case per step.

#include "scenario_run.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// Text fit for XML character data and attribute values: markup characters
// escaped, characters XML cannot carry (most control characters, broken
// UTF-8) replaced by U+FFFD.
std::string xmlEscaped(std::string_view utf8);

// One test suite per run, one test case per step: a step that ended the run
// is an <error>, a step not run is <skipped>, a step that did not meet its
// expectation is a <failure>.
void writeJUnit(std::ostream& out, const std::vector<RunResult>& runs);
void writeJUnit(std::ostream& out, std::string_view suiteName, const RunResult& run);

} // namespace runner
