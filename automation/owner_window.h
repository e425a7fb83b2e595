#pragma once
// The window that owns what a component shows, as the component host makes
// it known to the component in its process: the environment variable
// DRVTEST_OWNER_WINDOW, a native window id in decimal, set by the host when
// the bench hands it its main window (automation/isolation/protocol.h, the
// owner request) and removed when the bench takes it back. An environment
// variable because any component can read one, in any language, and a page
// it starts in a process of its own inherits it; a component that does not
// read it shows its windows as before.
//
// What the id is: on X11 the bench's main window (an XID), for a page to be
// transient for (QWindow::fromWinId and setTransientParent); on Windows a
// hidden window of the host's own, owned by the bench's main window, for a
// dialog to be owned by: a modal dialog disables its owner, and disabling a
// window of the host's own leaves the bench's window as it is, also when the
// host ends with its dialog open. The host also makes that window its UI
// thread's active window before each call while nothing else is, so that a
// component that parents its dialog to GetActiveWindow() is owned by the
// bench without knowing of any of this.

#include <cstdint>
#include <optional>
#include <string_view>

namespace automation {

inline constexpr char ownerWindowVariable[] = "DRVTEST_OWNER_WINDOW";

// A window id as the variable holds it: decimal digits only, not 0, at most
// 64 bits. nullopt for anything else.
std::optional<std::uint64_t> parseOwnerWindow(std::string_view text);

// The owner window the host named in this process, when it named one that
// reads.
std::optional<std::uint64_t> ownerWindow();

// Names `window` as this process's owner window; 0 removes the name.
void publishOwnerWindow(std::uint64_t window);

} // namespace automation
