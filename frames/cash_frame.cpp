#include "cash_frame.h"

#include "controls.h"
#include "driver/input_conversion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace frames {

namespace {
// The cash frames' execute button sits higher than in the other frames.
constexpr int executeTop = 128;
} // namespace

CashFrame::CashFrame(driver::CommandHost& host, const char* objectName, const QString& amountLabel,
                     const char* method, FirstInTabOrder first, QWidget* parent)
    : CommandFrame(host, objectName, parent, executeTop), method_(method) {
    Label1 = addLabel(this, "Label1", 16, 16, amountLabel);
    SumEdit = addEdit(this, "SumEdit", QRect(16, 35, 97, 21), QStringLiteral("0.00"), 13);
    if (first == FirstInTabOrder::Execute)
        frames::setTabOrder({Button1, SumEdit});
    else
        frames::setTabOrder({SumEdit, Button1});
}

void CashFrame::Button1Click() {
    std::int32_t hundredths = 0;
    driver::Command command(method_, driver::ErrorReport::Short);
    command.checks.push_back({.passes = [&] { return driver::ParseAmount(textOf(SumEdit), hundredths); },
                              .message = u"Неккоректное значение суммы!",
                              .focus = focusOn(SumEdit)});
    command.putParameters = [&](driver::DriverObject& driver) {
        driver.put("Sum", automation::Variant::byRef(&hundredths));
    };
    driver::runCommand(host, command);
}

} // namespace frames
