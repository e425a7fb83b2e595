#pragma once

#include <drvtest/component_abi.h>

#include <string_view>

namespace comserver {

// The host table a COM server hands to its component module. Texts come from
// the COM task allocator, so an allocation spy sees the server's own texts
// next to the BSTRs, and a leak of either shows.
const dt_host& serverHost();

dt_str makeText(std::u16string_view text); // throws std::bad_alloc
void freeText(dt_str text);
std::u16string_view textOf(dt_str text);

} // namespace comserver
