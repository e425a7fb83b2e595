#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TEanFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TEanFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "EanFrame", parent, 134) {}

protected:
    void Button1Click() override {}
};
