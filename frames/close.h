#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TCloseFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TCloseFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "CloseFrame", parent, 134) {}

protected:
    void Button1Click() override {}
};
