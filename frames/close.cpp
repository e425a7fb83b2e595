/*
 * Builds the payment form once in the constructor, leaving the payment list empty until Prepare
 * fills it. Prepare touches only that list, so the typed sum survives.
 */
#include "close.h"

#include "controls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TCloseFrame::TCloseFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "Close", parent) {
    using namespace frames;
    Label6 = addLabel(this, "Label6", 16, 8, QStringLiteral("Внимание!"), {.maroon = true, .bold = true});
    Label7 = addLabel(this, "Label7", 16, 20, QStringLiteral("Значение суммы вводиться через точку."),
                      {.maroon = true});
    Label4 = addLabel(this, "Label4", 16, 40, QStringLiteral("Тип оплаты:"));
    ComboBox1 = addPickList(this, "ComboBox1", QRect(16, 56, 89, 21));
    setItemHeight(ComboBox1, 15);
    Label3 = addLabel(this, "Label3", 112, 40, QStringLiteral("Сумма:"));
    Edit3 = addEdit(this, "Edit3", QRect(112, 56, 105, 21), initialText("Edit3"));
    // Qualified because an unqualified call would find QWidget::setTabOrder first, which hides the
    // helper from the using directive. The sum comes first, ahead of the payment type and the
    // execute button.
    frames::setTabOrder({Edit3, ComboBox1, Button1});
}

void TCloseFrame::Prepare() {
    frames::refill(ComboBox1, {QStringLiteral("Наличные"), QStringLiteral("Безналичные"),
                               QStringLiteral("Пред.оплата(аванс)"), QStringLiteral("Послед.оплата(кредит)"),
                               QStringLiteral("Иная форма оплаты")});
}
