#pragma once
// Where the component a ProgID names lives, for a report to name it.

#include <optional>
#include <string>

namespace runner {

// The module file the registry names for `progId` (the component registry
// on Linux, the COM server's registration on Windows); none when nothing
// names it or the registry cannot be read (the creation then says why).
std::optional<std::string> componentLocation(const std::string& progId);

} // namespace runner
