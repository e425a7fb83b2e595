#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TTelEmailFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TTelEmailFrame(driver::CommandHost& host, QWidget* parent)
        : CommandFrame(host, "TelEmailFrame", parent, 134) {}

protected:
    void Button1Click() override {}
};
