#pragma once

#include "command_frame.h"

class QComboBox;

// Applies a discount or a surcharge to the sale or to the total of the open
// receipt. Nothing resets it between showings.
class TDiscontFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TDiscontFrame(driver::CommandHost& host, QWidget* parent);

    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label4;
    QComboBox* ComboBox1;
    QLabel* Label1;
    QComboBox* ComboBox2;
    QLabel* Label2;
    QLineEdit* Edit2;
};
