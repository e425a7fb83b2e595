#pragma once

#include "command_frame.h"

namespace frames {

// A command without inputs: the frame only says so.
class NoParametersFrame : public CommandFrame {
    Q_OBJECT
public:
    QLabel* Label1;

protected:
    NoParametersFrame(driver::CommandHost& host, std::string_view unit, QWidget* parent);
};

} // namespace frames
