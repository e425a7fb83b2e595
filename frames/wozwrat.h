#pragma once

#include "item_frame.h"

// Registers a return line in the open receipt.
class TWozwratFrame : public frames::ItemFrame {
    Q_OBJECT
public:
    TWozwratFrame(driver::CommandHost& host, QWidget* parent);
};
