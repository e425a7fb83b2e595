#pragma once

#include <drvtest/component_abi.h>

#include <string>
#include <string_view>

namespace automation {

// The host side of the module text rules: every dt_str that crosses the
// boundary is made and freed by these functions, whichever side holds it.
const dt_host& moduleHostTable();

// Copies text into a new dt_str; throws automation::Error(outOfMemory).
dt_str makeHostStr(std::u16string_view text);
void freeHostStr(dt_str text);
std::u16string hostStrText(const dt_str text);

} // namespace automation
