/*
 * Binds the frame without inputs to the "OpenCheck" catalogue entry; construction throws if there
 * is none.
 */
#pragma once

#include "no_parameters_frame.h"

// Opens a new receipt.
class TOpenCheckFrame : public frames::NoParametersFrame {
    Q_OBJECT
public:
    TOpenCheckFrame(driver::CommandHost& host, QWidget* parent)
        : NoParametersFrame(host, "OpenCheck", parent) {}
};
