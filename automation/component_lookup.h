#pragma once

#include <string>

namespace automation {

// Where this platform looks components up, for the bench's start-up and its
// account of a component it could not create. On Linux that is the chain of
// registry files (registry.h); on Windows it is the system's COM registry.

// Throws automation::Error naming the file when the look-up is set up wrongly
// before any component is created: on Linux, a registry named by
// DRVTEST_COMPONENTS that is missing, unreadable or malformed. Windows has
// nothing to check ahead: COM's registry answers at creation.
void checkComponentLookup();

// Where `progId` was looked up and how a component gets registered there, a
// line each (every line ends with '\n').
std::string componentLookupAccount(const std::string& progId);

} // namespace automation
