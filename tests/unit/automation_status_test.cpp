/*
 * Checks the symbolic names of status codes and their hexadecimal text, including a code without a
 * name.
 */
#include "automation/status.h"

#include <gtest/gtest.h>

namespace {

TEST(AutomationStatus, NamesAndHexOfKnownAndUnknownCodes) {
    EXPECT_EQ(automation::statusName(automation::status::unknownName), "DISP_E_UNKNOWNNAME");
    EXPECT_EQ(automation::statusName(automation::status::ok), "S_OK");
    EXPECT_EQ(automation::statusName(0x12345), "");
    EXPECT_EQ(automation::statusHex(automation::status::unknownName), "0x80020006");
    EXPECT_EQ(automation::statusHex(automation::status::outOfMemory), "0x8007000E");
    // Padded to eight digits, so small codes do not shrink.
    EXPECT_EQ(automation::statusHex(1), "0x00000001");
}

} // namespace
