#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TStateFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TStateFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "StateFrame", parent, 134) {}

protected:
    void Button1Click() override {}
};
