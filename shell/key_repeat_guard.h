#pragma once

#include <QObject>

namespace shell {

// Keeps a held Enter from acting more than once. The keyboard repeats a held
// key some 25 times a second; each repeat of Enter would press the focused
// button again, pick the menu item again or run the frame's command again,
// so a stuck or held key would send one fiscal command after another. Only
// a fresh press acts: the repeats of Enter are dropped for every window of
// the application (the message boxes too, so the Enter that closed a box
// does not go on to run the command behind it).
class KeyRepeatGuard : public QObject {
    Q_OBJECT
public:
    // Guards the whole application for as long as `owner` lives.
    explicit KeyRepeatGuard(QObject* owner);
    ~KeyRepeatGuard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window system's time of a release of Enter that no other key
    // followed yet. X11 reports a repeat as a release and a press of the same
    // moment, and Qt marks the pair as a repeat only when the press is
    // already queued as it reads the release; on a busy machine it is not
    // always.
    unsigned long lastEnterRelease_ = 0;
};

} // namespace shell
