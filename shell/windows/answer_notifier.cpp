/*
 * Calls `ready` once when the event handle is signalled, through a Qt notifier that the caller
 * owns.
 */
#include "shell/answer_notifier.h"

#include <QWinEventNotifier>

namespace shell {

std::unique_ptr<QObject> notifyWhenAnswered(automation::AnswerReady answerReady,
                                            std::function<void()> ready) {
    auto notifier = std::make_unique<QWinEventNotifier>(reinterpret_cast<void*>(answerReady));
    QWinEventNotifier* watching = notifier.get();
    QObject::connect(watching, &QWinEventNotifier::activated, watching, [watching, ready = std::move(ready)] {
        // Disabled first, so a handle that stays signalled cannot call again.
        watching->setEnabled(false);
        ready();
    });
    return notifier;
}

} // namespace shell
