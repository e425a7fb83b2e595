#pragma once
// The isolated factory's backend on Linux: the module host finds the
// ProgID's module (the registry search path, or a finder of the caller's)
// and a component host loads it.

#include "automation/isolation/isolated_factory.h"
#include "automation/module_host.h"

#include <memory>

namespace automation::isolation {

// Null `finder`: the registry search path, as ModuleHost searches it.
std::unique_ptr<IsolationBackend> moduleBackend(ModuleHost::ModuleFinder finder = nullptr);

} // namespace automation::isolation
