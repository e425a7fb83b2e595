#include "message_boxes.h"

#include "driver/readable_text.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <iostream>

namespace shell::MessageBoxes {

namespace {
// A local static is created on first use, so the slot does not depend on the initialisation order
// of other files.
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
// Qt's box wraps any line wider than about half the screen; a text laid out
// in lines of its own (the start-up failure's four) would then read broken.
// This one keeps its lines whole when the widest of them fits on the screen.
class Box : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        keepLinesWhole();
    }
    bool event(QEvent* event) override {
        // Qt's box sizes itself again on every layout request, wrapping anew.
        if (event->type() == QEvent::LayoutRequest && linesWhole_)
            return QDialog::event(event);
        return QMessageBox::event(event);
    }

private:
    void keepLinesWhole() {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !label->wordWrap())
            return;
        const QSize wrapped = size();
        label->setWordWrap(false);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        const QSize whole = layout()->totalSizeHint();
        if (screen() && whole.width() > screen()->availableGeometry().width()) {
            label->setWordWrap(true);
            setFixedSize(wrapped);
            return;
        }
        linesWhole_ = true;
        setFixedSize(whole);
    }

    bool linesWhole_ = false;
};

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
    Box box(iconOf(kind), captionOf(kind),
            QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
    giveInputBack(parent);
}

} // namespace shell::MessageBoxes
