#include "message_boxes.h"

#include <QMessageBox>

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
} // namespace

void setAnswer(Answer answer) {
    answerSlot() = std::move(answer);
}

void show(QWidget* parent, Kind kind, const QString& text, const QString& details) {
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
}

} // namespace shell::MessageBoxes
