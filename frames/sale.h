#pragma once

#include "item_frame.h"

// Registers a sale line in the open receipt.
class TSaleFrame : public frames::ItemFrame {
    Q_OBJECT
public:
    TSaleFrame(driver::CommandHost& host, QWidget* parent);
};
