#pragma once

#include "command_frame.h"

class QComboBox;
class QLabel;
class QLineEdit;

// Prints the shift report, without or with clearing, under the operator's
// password.
class TSmenReportFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TSmenReportFrame(driver::CommandHost& host, QWidget* parent);

    QLabel* Label1;
    QComboBox* ComboBox1; // report type: index 0 without clearing, 1 with clearing
    QLabel* Label2;
    QLineEdit* Edit1; // the operator password, masked
    QLabel* Label6;
    QLabel* Label7;
};
