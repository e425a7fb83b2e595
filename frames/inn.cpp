/*
 * Adds a yes/no pick list and two length-limited text fields to the shared strip, once, at
 * construction.
 */
#include "inn.h"

#include "controls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TInnFrame::TInnFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "Inn", parent) {
    using namespace frames;
    Label1 = addLabel(this, "Label1", 16, 10, QStringLiteral("Признак наличия наименования:"));
    ComboBox1 = addPickList(this, "ComboBox1", QRect(16, 27, 116, 22),
                            {QStringLiteral("Нет"), QStringLiteral("Есть")});
    setItemHeight(ComboBox1, 16);
    Label2 = addLabel(this, "Label2", 16, 53, QStringLiteral("Наименование:"));
    // The limit covers the initial text too: addEdit sets it before the text, so a longer one is
    // cut to 24 characters.
    Edit1 = addEdit(this, "Edit1", QRect(16, 69, 337, 21), initialText("Edit1"), 24);
    Label3 = addLabel(this, "Label3", 16, 92, QStringLiteral("ИНН:"));
    Edit2 = addEdit(this, "Edit2", QRect(16, 107, 116, 21), initialText("Edit2"), 12);
    frames::setTabOrder({Button1, ComboBox1, Edit1, Edit2});
}
