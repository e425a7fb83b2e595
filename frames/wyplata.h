#pragma once

#include "cash_frame.h"

// Takes cash out of the drawer.
class TWyplataFrame : public frames::CashFrame {
    Q_OBJECT
public:
    TWyplataFrame(driver::CommandHost& host, QWidget* parent)
        : CashFrame(host, "Wyplata", QStringLiteral("Сумма выплаты:"), FirstInTabOrder::Amount, parent) {}
};
