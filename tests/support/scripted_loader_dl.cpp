/*
 * Opens the scripted module with dlopen and calls its exported control function; the handle is not
 * closed, because the returned reference belongs to the module.
 */
#include "scripted_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace scripted {

Control& loadControl() {
    void* module = dlopen(DRVTEST_SCRIPTED_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error(std::string("cannot load the scripted module: ") + (reason ? reason : "?"));
    }
    void* symbol = dlsym(module, DRVTEST_SCRIPTED_CONTROL_NAME);
    if (symbol == nullptr) {
        throw std::runtime_error("the scripted module has no " DRVTEST_SCRIPTED_CONTROL_NAME);
    }
    using ControlFunction = Control* (*)();
    ControlFunction function = nullptr;
    // Copies the pointer's bits, since C++ does not guarantee a cast from object to function
    // pointer.
    std::memcpy(&function, &symbol, sizeof function);
    return *function();
}

} // namespace scripted
