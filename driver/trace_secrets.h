#pragma once

#include "automation/trace.h"

namespace driver {

// What the bench's call traces keep out of the clear: the members that take
// the catalogue's secret fields, each value compared with the configured
// operator password.
automation::TraceSecrets traceSecrets();

} // namespace driver
