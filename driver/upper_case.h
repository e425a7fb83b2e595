#pragma once

#include <string>
#include <string_view>

namespace driver {

// `text` in capitals, exactly as the window's edit that upper-cases what is
// typed shows it: the full Unicode case mapping of the window's toolkit (a
// letter may become two, "ß" becomes "SS"), every script, letters outside
// the basic plane too; a lone surrogate stays as it is. The runner makes a
// scenario's text the same way, so both send the same name.
std::u16string upperCased(std::u16string_view text);

} // namespace driver
