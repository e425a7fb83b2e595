#pragma once

#include "automation/isolation/isolation_options.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>

namespace shell {

// The window's answer to a component that does not answer: after a while
// (`after`: defaultAfter unless the program is told otherwise) a box
// says so and asks whether to keep waiting or to stop the component.
// Stopping fails the call, which takes the automation-failure path. The box
// withdraws itself when the answer comes after all. The main window's input
// stays dropped meanwhile: the command is still running.
class NotAnsweringBox : public automation::SlowAnswerPolicy {
public:
    enum class Choice { Wait, Stop, Answered };

    static constexpr std::chrono::milliseconds defaultAfter{15000};

    explicit NotAnsweringBox(std::chrono::milliseconds after) : after_(after) {}

    // The window the box belongs to.
    void setParent(QWidget* parent) { parent_ = parent; }

    // The window repaints every repaintEvery while a call is unanswered;
    // the question comes once `after` has passed, and again each `after`.
    static constexpr std::chrono::milliseconds repaintEvery{100};
    std::chrono::milliseconds interval() const override { return std::min(after_, repaintEvery); }
    bool keepWaiting(const automation::UnansweredCall& call, std::chrono::milliseconds waited,
                     automation::AnswerReady answerReady) override;

    // The box's text for a call of `what` unanswered for `waited`.
    static QString text(std::string_view what, std::chrono::milliseconds waited);

    // While set, the question goes to `answer` instead of a box (for tests).
    using Answer = std::function<Choice(const QString& text)>;
    static void setAnswer(Answer answer);

private:
    std::chrono::milliseconds after_;
    // When the call being waited for is asked about next, and how long it
    // had been waited for when last heard of (less: another call).
    std::chrono::milliseconds nextQuestion_ = after_;
    std::chrono::milliseconds lastWaited_{0};
    QPointer<QWidget> parent_;
};

} // namespace shell
