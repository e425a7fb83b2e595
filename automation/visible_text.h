#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace automation {

// Text from outside code (a component's output or description, a scenario's
// expectation, a driver's answer), made safe to print on a terminal or in one
// line of a log. Escaped:
// - control characters (C0, DEL and C1, a NUL too): \x1B, \x07, \x0D, \u009B;
// - the line and paragraph separators, which some readers take for line
//   breaks: \u2028, \u2029;
// - the bidirectional formatting characters (embeddings, overrides, isolates
//   and marks), which reorder what follows them on screen so that a log line
//   reads otherwise than it is: \u202E, \u2066, \u200F...;
// - a byte that is not part of well-formed UTF-8: \xFF.
// Everything else (Cyrillic, other scripts, symbols) passes as it is, so the
// result is well-formed UTF-8 on one line.
std::string visibleText(std::string_view utf8);

// Whether visibleText shows this code point escaped.
bool isHiddenOnScreen(char32_t code);

// The length of the well-formed UTF-8 sequence that starts at `at` (1 to 4)
// and its code point in `code`; 0 when none starts there (a stray
// continuation byte, a cut, overlong or surrogate sequence, a code point past
// U+10FFFF), and `code` is then unspecified. `at` must be inside `text`.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at, char32_t& code);

} // namespace automation
