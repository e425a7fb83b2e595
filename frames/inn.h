#pragma once

#include "command_frame.h"

class QComboBox;

// Hands the customer's taxpayer number and, optionally, name to the receipt.
class TInnFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TInnFrame(driver::CommandHost& host, QWidget* parent);

    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLabel* Label3;
    QLineEdit* Edit2;
};
