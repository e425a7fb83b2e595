/*
 * Lays out the frame's fields: a pick list for the kind of contact, index 0 for phone and 1 for
 * e-mail, and an edit for its text.
 */
#include "tel_email.h"

#include "controls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TTelEmailFrame::TTelEmailFrame(driver::CommandHost& host, QWidget* parent)
    : CommandFrame(host, "TelEmail", parent) {
    using namespace frames;
    Label10 = addLabel(this, "Label10", 311, 3, QStringLiteral("v2019y"), {.bold = true, .family = "Tahoma"});
    Label1 = addLabel(this, "Label1", 16, 16, QStringLiteral("Признак:"));
    ComboBox1 = addPickList(this, "ComboBox1", QRect(16, 35, 145, 22),
                            {QStringLiteral("Ном. телефона"), QStringLiteral("E-mail")});
    setItemHeight(ComboBox1, 16);
    Label2 = addLabel(this, "Label2", 16, 63, QStringLiteral("Текст:"));
    Edit1 = addEdit(this, "Edit1", QRect(16, 82, 337, 21), initialText("Edit1"), 33);
    // Comes last because it takes the finished widgets; Button1 is inherited and must already
    // exist here.
    frames::setTabOrder({Button1, ComboBox1, Edit1});
}
