#pragma once

namespace host {

// Serves one component object over the channel (automation/isolation/protocol.h)
// until the bench closes it: creates the object, answers lookups and invokes
// through the module host's checked marshalling, refuses anything malformed.
// Returns the host's exit status.
int serve(int channel);

} // namespace host
