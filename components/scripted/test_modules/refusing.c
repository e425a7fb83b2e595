/* A module whose entry point refuses every host. */
#include <drvtest/component_abi.h>

#include <stddef.h>

DT_EXPORT const dt_module* drvtest_module_entry(const dt_host* host) {
    (void)host;
    return NULL;
}
