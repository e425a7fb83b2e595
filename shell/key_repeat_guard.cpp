#include "key_repeat_guard.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace shell {

namespace {

bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

KeyRepeatGuard::KeyRepeatGuard(QObject* owner) : QObject(owner) {
    QCoreApplication::instance()->installEventFilter(this);
}

KeyRepeatGuard::~KeyRepeatGuard() {
    if (auto* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool KeyRepeatGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->isAutoRepeat() && isEnter(key->key()))
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace shell
