#pragma once

#include "command_frame.h"

class QComboBox;

// Hands the customer's phone number or e-mail address to the receipt.
class TTelEmailFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TTelEmailFrame(driver::CommandHost& host, QWidget* parent);

    QLabel* Label10;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label2;
    QLineEdit* Edit1;
};
