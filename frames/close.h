#pragma once

#include "command_frame.h"

class QComboBox;

// Closes the open receipt with one payment. Each showing resets the payment
// type to cash; the sum stays as typed.
class TCloseFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TCloseFrame(driver::CommandHost& host, QWidget* parent);

    void Prepare() override;

    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label4;
    QComboBox* ComboBox1;
    QLabel* Label3;
    QLineEdit* Edit3;
};
