#include "cash_frame.h"

#include "controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace frames {

namespace {
// The cash frames' execute button sits higher than in the other frames.
constexpr int executeTop = 128;
} // namespace

CashFrame::CashFrame(driver::CommandHost& host, std::string_view unit, const QString& amountLabel,
                     FirstInTabOrder first, QWidget* parent)
    : CommandFrame(host, unit, parent, executeTop) {
    Label1 = addLabel(this, "Label1", 16, 16, amountLabel);
    SumEdit = addEdit(this, "SumEdit", QRect(16, 35, 97, 21), initialText("SumEdit"), 13);
    if (first == FirstInTabOrder::Execute)
        frames::setTabOrder({Button1, SumEdit});
    else
        frames::setTabOrder({SumEdit, Button1});
}

} // namespace frames
