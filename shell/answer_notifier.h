#pragma once
// A Qt notifier for what turns ready when a component's answer arrives
// (automation::AnswerReady): the platform's own, picked by CMake
// (posix/answer_notifier.cpp: a QSocketNotifier on the channel;
// windows/answer_notifier.cpp: a QWinEventNotifier on the I/O's event).

#include "automation/isolation/isolation_options.h"

#include <QObject>

#include <functional>
#include <memory>

namespace shell {

// Calls `ready` once, on this thread's event loop, when `answerReady` turns
// ready, for as long as the notifier lives.
std::unique_ptr<QObject> notifyWhenAnswered(automation::AnswerReady answerReady, std::function<void()> ready);

} // namespace shell
