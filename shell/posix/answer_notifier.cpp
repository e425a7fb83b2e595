/*
 * Turns a readable descriptor into a single callback from the Qt event loop; destroying the
 * returned object ends the watch.
 */
#include "shell/answer_notifier.h"

#include <QSocketNotifier>

namespace shell {

std::unique_ptr<QObject> notifyWhenAnswered(automation::AnswerReady answerReady,
                                            std::function<void()> ready) {
    auto notifier =
        std::make_unique<QSocketNotifier>(static_cast<qintptr>(answerReady), QSocketNotifier::Read);
    QSocketNotifier* watching = notifier.get();
    QObject::connect(watching, &QSocketNotifier::activated, watching, [watching, ready = std::move(ready)] {
        // Disabled first: nothing here reads the descriptor, so it would stay readable and fire
        // again.
        watching->setEnabled(false);
        ready();
    });
    return notifier;
}

} // namespace shell
