#pragma once

#include "command_frame.h"

// Prints an EAN barcode from the code the operator types.
class TEanFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TEanFrame(driver::CommandHost& host, QWidget* parent);

    QLabel* Label2;
    QLineEdit* Edit1;
};
