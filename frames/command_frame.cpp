#include "command_frame.h"

#include "controls.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace frames {

CommandFrame::CommandFrame(driver::CommandHost& host, const char* objectName, QWidget* parent, int executeTop)
    : QFrame(parent), host(host) {
    setObjectName(QString::fromLatin1(objectName));
    setFont(formFont());
    setFixedSize(width, height);
    Label8 = addLabel(this, "Label8", QRect(16, 132, 116, 13), QStringLiteral("Нажмите \"Выполнить\""),
                      {.maroon = true});
    Label9 = addLabel(this, "Label9", QRect(16, 144, 137, 13), QStringLiteral("для выполнения операции."),
                      {.maroon = true});
    Button1 = addButton(this, "Button1", QRect(184, executeTop, 169, 25), QStringLiteral("Выполнить"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void CommandFrame::keyPressEvent(QKeyEvent* event) {
    // Enter in a field runs the command, as pressing "Выполнить" does; the
    // fields pass the key on to the frame.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (Button1->isVisible() && Button1->isEnabled())
            Button1->click();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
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
