#pragma once
// The host's owner window on Windows: a hidden window of the host's UI thread
// (the thread that serves the calls), owned by the bench's main window. A
// dialog owned by it stays above the bench; a modal one disables it, not the
// bench's window, so that a host that ends with its dialog open leaves the
// bench as it was. Before each call it is made the thread's active window
// while no window is, so that a component that parents its dialog to
// GetActiveWindow() is owned by the bench too; the emulator's dialog finds it
// through automation/owner_window.h.

#include "host/host_server.h"
#include "platform/windows/windows_api.h"

#include <cstdint>
#include <string>

namespace host {

class HiddenOwnerWindow : public WindowOwner {
public:
    HiddenOwnerWindow() = default;
    ~HiddenOwnerWindow() override;
    HiddenOwnerWindow(const HiddenOwnerWindow&) = delete;
    HiddenOwnerWindow& operator=(const HiddenOwnerWindow&) = delete;

    std::string take(std::uint64_t window) override;
    void beforeCall() override;

private:
    void letGo();

    HWND window_ = nullptr;
};

} // namespace host
