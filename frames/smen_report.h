#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TSmenReportFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TSmenReportFrame(driver::CommandHost& host, QWidget* parent)
        : CommandFrame(host, "SmenReportFrame", parent, 134) {}

protected:
    void Button1Click() override {}
};
