/*
 * Sets up CashFrame for paying in, with its own caption and Execute first in tab order.
 */
#pragma once

#include "cash_frame.h"

// Puts cash into the drawer.
class TWnesenieFrame : public frames::CashFrame {
    Q_OBJECT
public:
    TWnesenieFrame(driver::CommandHost& host, QWidget* parent)
        : CashFrame(host, "Wnesenie", QStringLiteral("Сумма внесения:"), FirstInTabOrder::Execute, parent) {}
};
