#pragma once

#include <QObject>

class QWidget;

namespace shell {

// Keeps the operator's input away from one window while a command runs, so
// that a click or a key press queued during a blocking driver call does not
// act once the call returns (a second sale, a switched frame). Input to other
// windows, such as a message box the command shows, passes.
// A run that dropped any of the operator's input ends with one short beep, so
// the operator knows the key or click did nothing.
class InputDrop : public QObject {
    Q_OBJECT
public:
    explicit InputDrop(QWidget& window);

    // From now on the window's input is dropped.
    void start();
    // Delivers (and so drops) the input queued until now, then lets input
    // through again.
    void finish();

signals:
    // The run that just ended dropped the operator's input.
    void inputDropped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool targetsWindow(QObject* watched) const;

    QWidget& window_;
    bool dropping_ = false;
    bool dropped_ = false;
};

} // namespace shell
