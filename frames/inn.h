#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TInnFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TInnFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "InnFrame", parent, 134) {}

protected:
    void Button1Click() override {}
};
