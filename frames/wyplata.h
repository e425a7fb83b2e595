#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TWyplataFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TWyplataFrame(driver::CommandHost& host, QWidget* parent)
        : CommandFrame(host, "WyplataFrame", parent, 128) {}

protected:
    void Button1Click() override {}
};
