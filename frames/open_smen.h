#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TOpenSmenFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TOpenSmenFrame(driver::CommandHost& host, QWidget* parent)
        : CommandFrame(host, "OpenSmenFrame", parent, 134) {}

protected:
    void Button1Click() override {}
};
