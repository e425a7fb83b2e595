/* A shared library that loads but is no component module: it lacks the entry point. */
#include <drvtest/component_abi.h>

DT_EXPORT int drvtest_not_a_module(void) {
    return 0;
}
