/*
 * Lays out two pick lists and a text field above the shared execute strip, once, at construction.
 * CommandFrame::entries() finds controls by the object names given here, so these must stay in
 * step with the catalogue entry.
 */
#include "discont.h"

#include "controls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Zero-based row in ComboBox2's items; reordering them means changing this too.
constexpr int total = 1; // "Итог"

} // namespace

TDiscontFrame::TDiscontFrame(driver::CommandHost& host, QWidget* parent)
    : CommandFrame(host, "Discont", parent) {
    using namespace frames;
    Label6 = addLabel(this, "Label6", 16, 8, QStringLiteral("Внимание!"), {.maroon = true, .bold = true});
    Label7 =
        addLabel(this, "Label7", 16, 20, QStringLiteral("Ставка вводится через точку."), {.maroon = true});
    Label4 = addLabel(this, "Label4", 16, 40, QStringLiteral("Тип:"));
    ComboBox1 = addPickList(this, "ComboBox1", QRect(16, 56, 73, 21),
                            {QStringLiteral("Скидка"), QStringLiteral("Надбавка")});
    Label1 = addLabel(this, "Label1", 96, 40, QStringLiteral("Аттрибут:"));
    ComboBox2 = addPickList(this, "ComboBox2", QRect(96, 56, 89, 22),
                            {QStringLiteral("Продажа"), QStringLiteral("Итог")}, total);
    setItemHeight(ComboBox1, 15);
    setItemHeight(ComboBox2, 16);
    Label2 = addLabel(this, "Label2", 192, 40, QStringLiteral("Ставка (%) или сумма:"));
    Edit2 = addEdit(this, "Edit2", QRect(192, 56, 145, 21), initialText("Edit2"));
    // Qualified because the member QWidget::setTabOrder would otherwise hide the list version.
    frames::setTabOrder({Edit2, ComboBox1, Button1, ComboBox2});
}
