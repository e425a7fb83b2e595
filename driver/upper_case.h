#pragma once

#include <string>
#include <string_view>

namespace driver {

// `text` in capitals, as an edit that upper-cases what is typed shows it:
// the simple one-to-one case mapping of the Latin, Greek and Cyrillic letters
// (the scripts a receipt prints); every other character stays as it is.
std::u16string upperCased(std::u16string_view text);

} // namespace driver
