#pragma once

#include "command_frame.h"

#include <optional>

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

    std::optional<SettingProblem> settingProblem() const override;

private:
    // The length of a configured password the field cannot hold.
    std::optional<qsizetype> passwordTooLong_;
};
