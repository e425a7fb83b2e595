#include "message_boxes.h"

#include "driver/readable_text.h"

#include <QMessageBox>
#include <QWidget>

#include <iostream>

namespace shell::MessageBoxes {

namespace {
Answer& answerSlot() {
    static Answer answer;
    return answer;
}

QMessageBox::Icon iconOf(Kind kind) {
    switch (kind) {
    case Kind::Error:
        return QMessageBox::Critical;
    case Kind::Information:
        return QMessageBox::Information;
    case Kind::Plain:
        break;
    }
    return QMessageBox::NoIcon;
}

QString captionOf(Kind kind) {
    switch (kind) {
    case Kind::Error:
        return QStringLiteral("Ошибка");
    case Kind::Information:
        return QStringLiteral("Информация");
    case Kind::Plain:
        break;
    }
    return QStringLiteral("Тест драйвера");
}
// A box lays its whole text out at once: a very long one freezes it.
QString readable(const QString& text) {
    if (static_cast<std::size_t>(text.size()) <= driver::readableLength)
        return text;
    const auto shown =
        driver::readableText(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<std::size_t>(text.size())),
                             std::cerr);
    return QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size()));
}
// A closed box hands the keyboard back to the window it was shown over, as a
// click into that window would: with no window manager to do it, the window
// would get the keys typed next but not count as active, and Enter in its
// field would not run the command.
void giveInputBack(QWidget* parent) {
    if (!parent)
        return;
    QWidget* window = parent->window();
    if (window->isVisible() && !window->isActiveWindow())
        window->activateWindow();
}
} // namespace

void setAnswer(Answer answer) {
    answerSlot() = std::move(answer);
}

void show(QWidget* parent, Kind kind, const QString& wholeText, const QString& details) {
    const QString text = readable(wholeText);
    if (const auto& answer = answerSlot()) {
        answer(kind, text, details);
        return;
    }
    QMessageBox box(iconOf(kind), captionOf(kind),
                    QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
    giveInputBack(parent);
}

} // namespace shell::MessageBoxes
