/*
 * Passes the unit name "Cancel" to its base and adds no controls.
 */
#pragma once

#include "no_parameters_frame.h"

// Cancels the open receipt.
class TCancelFrame : public frames::NoParametersFrame {
    Q_OBJECT
public:
    TCancelFrame(driver::CommandHost& host, QWidget* parent) : NoParametersFrame(host, "Cancel", parent) {}
};
