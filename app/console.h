#pragma once

namespace app {

// On Windows the bench is a GUI program, so Explorer opens no console beside
// its window. Started from a console, it writes its help, version, registry
// edits and failures to that console all the same: standard output and error
// that were not redirected are connected to the parent's console. Does
// nothing elsewhere, or when there is no parent console.
void useParentConsole();

} // namespace app
