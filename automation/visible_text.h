#pragma once

#include <string>
#include <string_view>

namespace automation {

// Text from outside code (a component's output or description), made safe to
// print on a terminal or in one line of a log: control characters (C0, DEL
// and C1, a NUL too) become visible escapes such as \x1B, \x07, \x0D or
// \u009B, a byte that is not UTF-8 becomes \xFF. Everything else passes as
// it is.
std::string visibleText(std::string_view utf8);

} // namespace automation
