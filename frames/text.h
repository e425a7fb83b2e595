#pragma once

#include "command_frame.h"

// Not built yet: shows only the frame's fixed strip.
class TTextFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TTextFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "TextFrame", parent, 134) {}

protected:
    void Button1Click() override {}
};
