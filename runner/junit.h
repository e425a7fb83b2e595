#pragma once
// A JUnit XML report of a run, as CI systems read it: one test suite, one
// test case per step.

#include "run_result.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// Text fit for XML character data and attribute values: markup characters
// escaped, characters XML cannot carry (most control characters, broken
// UTF-8) replaced by U+FFFD.
std::string xmlEscaped(std::string_view utf8);

// How much of a text a report carries: CI viewers show a failure's message
// on a line, and XML readers refuse a text node of ten million bytes unless
// told otherwise. Longer texts are cut, at a character's boundary, and the
// cut says how many bytes it left out; the trace keeps the whole text.
inline constexpr std::size_t maxJUnitAttributeBytes = 4 * 1024;
inline constexpr std::size_t maxJUnitTextBytes = 64 * 1024;

// The first `maxBytes` bytes of a UTF-8 text or fewer (a character is never
// split), with a mark saying how many bytes were cut; the text itself when
// it is no longer.
std::string cutText(std::string_view utf8, std::size_t maxBytes);

// One test suite per run, one test case per step: a step that ended the run
// is an <error>, a step not run is <skipped>, a step that did not meet its
// expectation is a <failure>. Attribute values and the steps' output are cut
// to maxJUnitAttributeBytes and maxJUnitTextBytes.
void writeJUnit(std::ostream& out, const std::vector<RunResult>& runs);
void writeJUnit(std::ostream& out, std::string_view suiteName, const RunResult& run);

} // namespace runner
