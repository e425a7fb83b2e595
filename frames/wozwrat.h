#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TWozwratFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TWozwratFrame(driver::CommandHost& host, QWidget* parent)
        : CommandFrame(host, "WozwratFrame", parent, 134) {}

protected:
    void Button1Click() override {}
};
