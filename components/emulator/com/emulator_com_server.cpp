// The emulator served through COM under the driver's ProgID: the same module
// glue as the Linux component module, with the server's path from the
// Windows module table.
#include "com_server.h"
#include "emulator_component.h"
#include "module_file.h"

#include <windows.h>

#include <string>

namespace emulator {

std::u16string moduleFile() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&moduleFile), &self)) {
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            return std::u16string(path.begin(), path.begin() + length);
        }
        // The path did not fit: GetModuleFileNameW cut it.
        path.resize(path.size() * 2);
    }
}

} // namespace emulator

DRVTEST_COM_SERVER({emulator::progId, // "AddIn.tarvik_v2019y"
                    {0x46c9f5cd, 0xd49d, 0x49ad, {0xae, 0xcd, 0x59, 0x9d, 0x86, 0x53, 0x2f, 0xd0}}})
