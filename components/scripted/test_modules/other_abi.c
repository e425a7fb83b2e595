/* A module built against a future ABI version. */
#include <drvtest/component_abi.h>

#include <stddef.h>

static const char* const progids[] = {"DrvTest.OtherAbi", NULL};

static dt_status create(const char* progid, dt_object** object) {
    (void)progid;
    *object = NULL;
    return DT_E_FAIL;
}

/* The program id list and create function are filled in as usual, so the version, one above the
   current one, is what a host must notice. */
static const dt_module module = {DT_ABI_VERSION + 1u, progids, create};

DT_EXPORT const dt_module* drvtest_module_entry(const dt_host* host) {
    (void)host;
    return &module;
}
