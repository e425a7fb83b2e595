#pragma once
// The emulator's COM server as the runner knows it on Windows
// (runner/windows/bundled_emulator.cpp, runner/windows/shared_register.cpp).

namespace runner::windows {

// The class the emulator's server serves under the driver's ProgID
// (components/emulator/com/emulator_com_server.cpp).
inline constexpr char emulatorClassId[] = "{46C9F5CD-D49D-49AD-AECD-599D86532FD0}";

} // namespace runner::windows
