#pragma once

#include "command_frame.h"

namespace frames {

// A command without inputs: the frame says so and runs one driver method
// with the full error report.
class NoParametersFrame : public CommandFrame {
    Q_OBJECT
public:
    QLabel* Label1;

protected:
    NoParametersFrame(driver::CommandHost& host, const char* objectName, const char* method, QWidget* parent);
    void Button1Click() override;

private:
    const char* method_;
};

} // namespace frames
