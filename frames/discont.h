#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TDiscontFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TDiscontFrame(driver::CommandHost& host, QWidget* parent)
        : CommandFrame(host, "DiscontFrame", parent, 134) {}

protected:
    void Button1Click() override {}
};
