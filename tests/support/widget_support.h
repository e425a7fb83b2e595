#pragma once

#include "scripted_client.h"

#include "shell/main_form.h"
#include "shell/message_boxes.h"

#include "automation/object_factory.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <sstream>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace testing_support {

// A message box the bench asked for, answered without showing it.
struct Box {
    shell::MessageBoxes::Kind kind;
    QString text;
    QString details;
};

// Answers every message box while it lives and remembers them. An optional
// action runs inside the box, where the operator would be looking at it.
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    const std::vector<Box>& boxes() const { return boxes_; }
    QStringList texts() const;

private:
    std::vector<Box> boxes_;
};

// A factory for which no component is registered, as on a machine where
// the driver was never installed.
class MissingComponentFactory : public automation::ObjectFactory {
public:
    std::unique_ptr<automation::Dispatch> create(const std::string& progId) override;
};

// The object factory of the tests: the platform's own, through which the
// driver's ProgID reaches the scripted component (Linux: the test registry
// names its module; Windows: the driver's ProgID is created from the
// registered scripted server, DrvTest.Scripted, and any other as it is).
std::unique_ptr<automation::ObjectFactory> makeObjectFactory();

// Finds a child by object name; fails the test (returns null) when missing.
template <typename T = QWidget> T* child(const QObject* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

// Types text key by key into the focused widget (Cyrillic too).
void typeText(QWidget* widget, const QString& text);

// Empties an edit, gives it the focus and types `text` into it key by key;
// fails the test when the edit does not end up holding exactly that.
void retype(QLineEdit* edit, const QString& text);

// Clicks a widget's button with the mouse.
void click(QWidget* button);

// The frame's own controls that take the focus, in tab order.
QWidgetList focusOrder(QWidget* frame);

// The bench's main window against the scripted component, started and, by
// default, unlocked through an accepted settings dialog. With the environment
// variable DRVTEST_TEST_RECORDING set, the window records its session, as
// under drvtest --record, into a file of its own.
class Bench {
public:
    enum class Start { Unlocked, SettingsOnly };
    // `script` sets the component's answers before the window starts.
    explicit Bench(Start start = Start::Unlocked, std::function<void(scripted::Control&)> script = {});
    ~Bench();

    TForm1& form() { return *form_; }
    TDrvFrame& panel();
    scripted::Control& component() { return scripted::control(); }

    // The operation log, a line each.
    QStringList log() const;
    QPlainTextEdit* logMemo() const;

    // Presses a command button of the panel by designer number and returns
    // the frame shown.
    QWidget* showCommand(int buttonNumber);

    // The designer numbers of the panel's command buttons that are disabled
    // (the hidden dispatcher, Button9, is no command button).
    QList<int> disabledCommandButtons();

    BoxRecorder& boxes() { return boxes_; }

    // Whether the window records its session, and where.
    static bool recording();
    QString sessionFile() const;

private:
    BoxRecorder boxes_;
    std::unique_ptr<QTemporaryDir> sessionFolder_;
    std::unique_ptr<automation::ObjectFactory> factory_;
    std::unique_ptr<TForm1> form_;
};

// What the busy lock looked like at the moment the run announced
// "Выполняем... Ждите...", just before the driver call.
struct LockWhileWorking {
    bool columnEnabled = true;  // the panel's command buttons
    bool executeEnabled = true; // the frame's execute button
};
LockWhileWorking clickAndWatchTheLock(Bench& bench, QPushButton* execute);

// Keeps what the bench writes to standard error while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
    QString text() const;

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

// The members a command calls: the connection settings first, then `members`.
QStringList afterTheConnection(const QStringList& members);

// The members of the recorded calls, in order, starting at the first call of
// `from` (or all when empty).
QStringList memberSequence(const QString& from = {});

} // namespace testing_support
