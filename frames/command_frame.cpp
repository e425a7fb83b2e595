#include "command_frame.h"

#include "controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace frames {

CommandFrame::CommandFrame(driver::CommandHost& host, const char* objectName, QWidget* parent, int executeTop)
    : QFrame(parent), host(host) {
    setObjectName(QString::fromLatin1(objectName));
    setFont(formFont());
    setFixedSize(width, height);
    Label8 = addLabel(this, "Label8", 16, 132, QStringLiteral("Нажмите \"Выполнить\""), {.maroon = true});
    Label9 = addLabel(this, "Label9", 16, 144, QStringLiteral("для выполнения операции."), {.maroon = true});
    Button1 = addButton(this, "Button1", QRect(184, executeTop, 169, 25), QStringLiteral("Выполнить"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

std::u16string textOf(const QString& text) {
    return text.toStdU16String();
}

std::u16string textOf(const QLineEdit* edit) {
    return textOf(edit->text());
}

std::function<void()> focusOn(QWidget* field) {
    return [field] { field->setFocus(Qt::OtherFocusReason); };
}

} // namespace frames
