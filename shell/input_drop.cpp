/*
 * Swallows operator input aimed at one window between start and finish, and beeps once at the end
 * if any of it began an action. start puts a filter on the whole application, eventFilter stops
 * matching events and records new actions in dropped_, and finish removes the filter and emits
 * inputDropped. Calls to start do not nest.
 */
#include "input_drop.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace shell {

namespace {

// The start of an action; its release or repeat is no new action.
bool startsAnAction(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

// Must include every type in startsAnAction, because eventFilter lets all others through before
// asking that.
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

InputDrop::InputDrop(QWidget& window) : QObject(&window), window_(window) {
    connect(this, &InputDrop::inputDropped, this, &QApplication::beep);
}

void InputDrop::start() {
    if (dropping_)
        return;
    dropping_ = true;
    dropped_ = false;
    QCoreApplication::instance()->installEventFilter(this);
}

void InputDrop::finish() {
    if (!dropping_)
        return;
    // Input that queued up while the thread was busy is delivered now, with the filter still in
    // place; removed earlier, it would let that input reach the window.
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(this);
    dropping_ = false;
    if (dropped_)
        emit inputDropped();
}

bool InputDrop::targetsWindow(QObject* watched) const {
    if (watched->isWidgetType())
        return static_cast<QWidget*>(watched)->window() == &window_;
    // Qt hands input to the native window before its widgets, so both are matched.
    if (watched->isWindowType())
        return watched == window_.windowHandle();
    return false;
}

bool InputDrop::eventFilter(QObject* watched, QEvent* event) {
    if (!isOperatorInput(event->type()) || !targetsWindow(watched))
        return false;
    // A key release whose press came before start is stopped too, but causes no beep.
    if (startsAnAction(event->type()))
        dropped_ = true;
    return true;
}

} // namespace shell
