#pragma once

#include "command_frame.h"

class QCheckBox;
class QComboBox;

// Prints one line of free text. The line kind decides whether wide font or
// the line number applies; the wide-font tick reaches the driver at once.
class TTextFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TTextFrame(driver::CommandHost& host, QWidget* parent);

    void Prepare() override;

    // The operator toggled "Широким шрифтом".
    void CheckBox1Click();
    // The operator picked a line kind (never raised by a selection from code).
    void ComboBox1Change();

    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label1;
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QLabel* Label2;
    QComboBox* ComboBox1;
    QLabel* Label3;
    QComboBox* ComboBox2;
};
