#pragma once

#include "command_frame.h"

namespace frames {

// Moves cash into or out of the drawer: one amount, put as Sum in hundredths,
// then the frame's method. Deposit and payout differ only in the label, the
// method and which control comes first in the focus order.
class CashFrame : public CommandFrame {
    Q_OBJECT
public:
    QLabel* Label1;
    QLineEdit* SumEdit;

protected:
    enum class FirstInTabOrder { Execute, Amount };

    CashFrame(driver::CommandHost& host, const char* objectName, const QString& amountLabel,
              const char* method, FirstInTabOrder first, QWidget* parent);
    void Button1Click() override;

private:
    const char* method_;
};

} // namespace frames
