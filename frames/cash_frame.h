#pragma once

#include "command_frame.h"

namespace frames {

// Moves cash into or out of the drawer: one amount. Deposit and payout differ
// only in the command, the label and which control comes first in the focus
// order.
class CashFrame : public CommandFrame {
    Q_OBJECT
public:
    QLabel* Label1;
    QLineEdit* SumEdit;

protected:
    enum class FirstInTabOrder { Execute, Amount };

    CashFrame(driver::CommandHost& host, std::string_view unit, const QString& amountLabel,
              FirstInTabOrder first, QWidget* parent);
};

} // namespace frames
