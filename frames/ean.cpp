/*
 * Adds one text field, limited to 33 characters and started from the catalogue's initial text, to
 * the shared strip.
 */
#include "ean.h"

#include "controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TEanFrame::TEanFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "Ean", parent) {
    using namespace frames;
    Label2 = addLabel(this, "Label2", 16, 23, QStringLiteral("Текст:"));
    Edit1 = addEdit(this, "Edit1", QRect(16, 42, 169, 21), initialText("Edit1"), 33);
    frames::setTabOrder({Button1, Edit1});
}
