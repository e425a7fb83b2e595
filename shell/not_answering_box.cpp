#include "not_answering_box.h"

#include "shell/answer_notifier.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <string>

namespace shell {

namespace {

NotAnsweringBox::Answer& answerSlot() {
    static NotAnsweringBox::Answer answer;
    return answer;
}

} // namespace

void NotAnsweringBox::setAnswer(Answer answer) {
    answerSlot() = std::move(answer);
}

QString NotAnsweringBox::text(std::string_view what, std::chrono::milliseconds waited) {
    // Whole seconds, rounded down: 15999 ms reads as 15.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    return QStringLiteral(
               "Внешняя компонента не отвечает (%1) уже %2 с.\n\n"
               "Подождать ещё или остановить компоненту? После остановки приложение будет закрыто.")
        .arg(QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())))
        .arg(seconds);
}

bool NotAnsweringBox::keepWaiting(const automation::UnansweredCall& call, std::chrono::milliseconds waited,
                                  automation::AnswerReady answerReady) {
    const std::string_view what = call.what;
    // The window keeps painting while the component takes its time (or shows
    // its settings page); the operator's input waits in the queue, as it
    // does while a call blocks, and a command's input drop discards it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (waited < lastWaited_)
        nextQuestion_ = after_;
    lastWaited_ = waited;
    // The component's own settings page waits on the operator, not on the device.
    if (what == "ShowPropPage" || waited < nextQuestion_)
        return true;
    nextQuestion_ = waited + after_;
    const QString question = text(what, waited);
    if (const auto& answer = answerSlot())
        return answer(question) != Choice::Stop;

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Компонента не отвечает"), question,
                    QMessageBox::NoButton, parent_);
    box.setObjectName(QStringLiteral("NotAnsweringBox"));
    auto* wait = box.addButton(QStringLiteral("Ждать"), QMessageBox::AcceptRole);
    auto* stop = box.addButton(QStringLiteral("Остановить компоненту"), QMessageBox::DestructiveRole);
    stop->setObjectName(QStringLiteral("StopButton"));
    wait->setObjectName(QStringLiteral("WaitButton"));
    box.setDefaultButton(wait);
    box.setEscapeButton(wait);
    // The answer (or the component's end) closes the box by itself.
    bool cameAnyway = false;
    const auto answered = notifyWhenAnswered(answerReady, [&] {
        cameAnyway = true;
        box.close();
    });
    // No busy pointer over a question.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    return cameAnyway || box.clickedButton() != stop;
}

} // namespace shell
