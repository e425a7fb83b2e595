// The benchmark component served through COM, so that the COM access can be
// measured against bare IDispatch calls on the very same server.
#include "com_server.h"

DRVTEST_COM_SERVER({"DrvTest.BenchSale",
                    {0x9a4d3e17, 0x2c6b, 0x4e58, {0xb1, 0x7f, 0x0d, 0x93, 0x5a, 0xe2, 0x48, 0xc6}}})
