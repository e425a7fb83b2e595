#pragma once

#include "cash_frame.h"

// Takes cash out of the drawer.
class TWyplataFrame : public frames::CashFrame {
    Q_OBJECT
public:
    TWyplataFrame(driver::CommandHost& host, QWidget* parent)
        : CashFrame(host, "WyplataFrame", QStringLiteral("Сумма выплаты:"), "Payment",
                    FirstInTabOrder::Amount, parent) {}
};
