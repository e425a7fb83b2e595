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
        if (!isEnter(key->key())) {
            // A repeat's release and press come one right after the other.
            if (event->type() != QEvent::ShortcutOverride)
                lastEnterRelease_ = 0;
            break;
        }
        if (key->isAutoRepeat())
            return true;
        if (event->type() == QEvent::KeyRelease) {
            lastEnterRelease_ = key->timestamp();
        } else if (key->timestamp() != 0 && key->timestamp() == lastEnterRelease_) {
            // No hand presses a key again in the moment it let go of it.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace shell
