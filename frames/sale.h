#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TSaleFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TSaleFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "SaleFrame", parent, 134) {}

protected:
    void Button1Click() override {}
};
