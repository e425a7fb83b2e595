/* A module that serves a ProgID but fails to create its object. */
#include <drvtest/component_abi.h>

#include <stddef.h>

static const char* const progids[] = {"DrvTest.FailingCreate", NULL};

static dt_status create(const char* progid, dt_object** object) {
    (void)progid;
    *object = NULL;
    return DT_E_OUTOFMEMORY;
}

static const dt_module module = {DT_ABI_VERSION, progids, create};

DT_EXPORT const dt_module* drvtest_module_entry(const dt_host* host) {
    (void)host;
    return &module;
}
