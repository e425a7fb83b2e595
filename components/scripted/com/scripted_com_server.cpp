// The scripted component served through COM for the tests of the Windows
// backend. Tests reach its control surface with GetProcAddress on the loaded
// server (DRVTEST_SCRIPTED_CONTROL_NAME).
#include "com_server.h"

DRVTEST_COM_SERVER({"DrvTest.Scripted",
                    {0x6f675fe3, 0x8cef, 0x4aac, {0xbf, 0xc1, 0x12, 0x8f, 0x69, 0x31, 0x71, 0x8c}}})
