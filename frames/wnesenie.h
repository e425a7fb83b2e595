#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TWnesenieFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TWnesenieFrame(driver::CommandHost& host, QWidget* parent)
        : CommandFrame(host, "WnesenieFrame", parent, 128) {}

protected:
    void Button1Click() override {}
};
