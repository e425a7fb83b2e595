/*
 * Asks the dynamic loader which file holds moduleFile's own code; empty when it cannot tell.
 */
#include "module_file.h"

#include "automation/variant.h"

#include <dlfcn.h>

namespace emulator {

std::u16string moduleFile() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&moduleFile), &info) == 0 || !info.dli_fname) {
        return {};
    }
    return automation::fromUtf8(info.dli_fname);
}

} // namespace emulator
