#pragma once
// The one translation between automation::Variant and the component ABI's
// dt_variant for plain (by-value) values, used by the host when it sends
// arguments and reads results, and by a component's helpers when they read
// arguments and send results. By-reference values are each side's own
// business: the host points them at slots it owns, a component writes
// through them.

#include "automation/variant.h"

#include <drvtest/component_abi.h>

#include <optional>
#include <string>
#include <string_view>

namespace automation {

// The text of a dt_str (empty for null). The caller makes sure it is one.
std::u16string abiText(const dt_str text);

// Stores a by-value dt_variant in `out`; false, leaving `out` as it was, for
// a by-reference kind or a kind the ABI does not define.
bool fromAbiValue(const dt_variant& value, Variant& out);

// Fills `out` with a by-value Variant, making text with `makeText` (which
// throws when memory runs out). Returns false, leaving `out` empty, for a
// by-reference Variant.
using AbiTextMaker = dt_str (*)(std::u16string_view text);
bool toAbiValue(const Variant& value, dt_variant& out, AbiTextMaker makeText);

} // namespace automation
