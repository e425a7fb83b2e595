#include "input_drop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace shell {

namespace {

bool isOperatorInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

InputDrop::InputDrop(QWidget& window) : QObject(&window), window_(window) {}

void InputDrop::start() {
    if (dropping_)
        return;
    dropping_ = true;
    QCoreApplication::instance()->installEventFilter(this);
}

void InputDrop::finish() {
    if (!dropping_)
        return;
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(this);
    dropping_ = false;
}

bool InputDrop::targetsWindow(QObject* watched) const {
    if (watched->isWidgetType())
        return static_cast<QWidget*>(watched)->window() == &window_;
    if (watched->isWindowType())
        return watched == window_.windowHandle();
    return false;
}

bool InputDrop::eventFilter(QObject* watched, QEvent* event) {
    return isOperatorInput(event->type()) && targetsWindow(watched);
}

} // namespace shell
