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
// Frees a text the host made; any other pointer (a component's own, one
// already freed) is left alone.
void freeHostStr(dt_str text);
// Whether text is null or a live text the host made, with the length it was
// made with still in front of it: only such a text may be read
// (automation::abiText).
bool isHostStr(const dt_str text);
// Whether text is a live text the host made whose stored length a component
// has changed since (reading it would run past its end).
bool hostStrLengthChanged(const dt_str text);

} // namespace automation
