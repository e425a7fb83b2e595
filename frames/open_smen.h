#pragma once

#include "no_parameters_frame.h"

// Opens a shift on the cash register.
class TOpenSmenFrame : public frames::NoParametersFrame {
    Q_OBJECT
public:
    TOpenSmenFrame(driver::CommandHost& host, QWidget* parent)
        : NoParametersFrame(host, "OpenSmen", parent) {}
};
