#include "host/windows/hidden_owner.h"

#include "automation/owner_window.h"

#include <limits>

namespace host {

namespace {

constexpr wchar_t windowClass[] = L"drvtest-host owner";

// A window class of the host's own: nothing of a system class's behaviour.
bool registerWindowClass() {
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = &DefWindowProcW;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = windowClass;
    return RegisterClassExW(&description) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

HiddenOwnerWindow::~HiddenOwnerWindow() {
    letGo();
}

void HiddenOwnerWindow::letGo() {
    automation::publishOwnerWindow(0);
    if (window_ != nullptr) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

std::string HiddenOwnerWindow::take(std::uint64_t window) {
    letGo();
    if (window == 0) {
        return {};
    }
    const std::string named = "window " + std::to_string(window);
    if (window > std::numeric_limits<std::uintptr_t>::max()) {
        return named + " is no window: its id is wider than a handle";
    }
    const auto bench = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    // IsWindow can be wrong only for a window that goes at this very moment;
    // CreateWindowExW then fails and says so.
    if (!IsWindow(bench)) {
        return named + " is no window";
    }
    if (!registerWindowClass()) {
        return "the host cannot register its owner window's class: " +
               platform::windows::errorText(GetLastError());
    }
    // Not WS_CHILD: the bench's window is the owner, not the parent. A tool
    // window, never shown, is in no task bar.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass, L"", WS_POPUP, 0, 0, 0, 0, bench, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) {
        return "the host cannot make a window owned by " + named + ": " +
               platform::windows::errorText(GetLastError());
    }
    automation::publishOwnerWindow(reinterpret_cast<std::uintptr_t>(window_));
    return {};
}

void HiddenOwnerWindow::beforeCall() {
    if (window_ == nullptr) {
        return;
    }
    // The system destroys owned windows with their owner: a bench window that
    // went takes this one along.
    if (!IsWindow(window_)) {
        window_ = nullptr;
        automation::publishOwnerWindow(0);
        return;
    }
    if (GetActiveWindow() == nullptr) {
        SetActiveWindow(window_);
    }
}

} // namespace host
