/*
 * Drives the bench's main window from Qt tests and reads back what it showed, logged and called.
 * Bench resets the scripted component, builds the window on the test factory and, unless told
 * otherwise, unlocks it through the settings dialog. Tests then click and type through the free
 * helpers, while BoxRecorder answers the message boxes and the member list comes from the
 * component's record. The component's control, the box answer and the std::cerr buffer are shared
 * by the whole process, so their order of setup and restoring matters.
 */
#include "widget_support.h"

#include "automation/error.h"
#include "driver/driver_object.h"
#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"
#include "shell/fonts.h"

#include "session/session_recorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <iostream>

namespace testing_support {

std::unique_ptr<automation::Dispatch> MissingComponentFactory::create(const std::string& progId) {
    throw automation::Error(automation::status::classNotRegistered, "no module serves " + progId);
}

BoxRecorder::BoxRecorder() {
    // The answer is one for the process and captures this: a second recorder would take over from
    // the first, and the destructor must clear the answer before boxes_ is gone.
    shell::MessageBoxes::setAnswer(
        [this](shell::MessageBoxes::Kind kind, const QString& text, const QString& details) {
            boxes_.push_back({kind, text, details});
        });
}

BoxRecorder::~BoxRecorder() {
    shell::MessageBoxes::setAnswer({});
}

QStringList BoxRecorder::texts() const {
    QStringList result;
    for (const auto& box : boxes_)
        result << box.text;
    return result;
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar character : text) {
        // The key code comes from the upper-case letter, as Qt numbers its keys ('a' gives 0x41,
        // Key_A), while the event's text keeps the typed case.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(character.toUpper().unicode()), QString(character),
                            Qt::NoModifier);
    }
}

void retype(QLineEdit* edit, const QString& text) {
    edit->clear();
    edit->setFocus();
    typeText(edit, text);
    // A failed QCOMPARE returns from this helper only; the calling test runs on, already marked as
    // failed.
    QCOMPARE(edit->text(), text);
}

void click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

QWidgetList focusOrder(QWidget* frame) {
    QWidgetList order;
    // The focus chain is a ring, so the walk ends when it is back at the frame. Only direct
    // children that Tab can reach are kept; nested ones are passed over.
    for (QWidget* widget = frame->nextInFocusChain(); widget != frame; widget = widget->nextInFocusChain()) {
        if (widget->parentWidget() == frame && (widget->focusPolicy() & Qt::TabFocus))
            order << widget;
    }
    return order;
}

Bench::Bench(Start start, std::function<void(scripted::Control&)> script) {
    shell::installFontSubstitutions();
    scripted::control().reset();
    if (script)
        script(scripted::control());
    factory_ = makeObjectFactory();
    form_ = std::make_unique<TForm1>(*factory_);
    // The folder must exist before sessionFile() can name a path in it, and recording is attached
    // before the window is shown.
    if (recording()) {
        sessionFolder_ = std::make_unique<QTemporaryDir>();
        form_->recordTo(std::make_unique<runner::SessionRecorder>(sessionFile().toStdString()));
    }
    form_->show();
    // The dialog needs ShowPropPage to answer 0 here. The component is reset afterwards because
    // this unlocking is setup, not part of the test.
    if (start == Start::Unlocked) {
        scripted::control().setResult("ShowPropPage", automation::Variant(std::int32_t{0}));
        form_->settingsAction->trigger();
        scripted::control().reset();
    }
}

// Members go in reverse order of declaration: the window first, then the factory it was built on,
// the session folder and last the box recorder, which answers boxes until the window is gone.
Bench::~Bench() = default;

bool Bench::recording() {
    return qEnvironmentVariableIsSet("DRVTEST_TEST_RECORDING");
}

QString Bench::sessionFile() const {
    return sessionFolder_ ? sessionFolder_->filePath(QStringLiteral("session.json")) : QString();
}

TDrvFrame& Bench::panel() {
    return *form_->commandPanel();
}

QPlainTextEdit* Bench::logMemo() const {
    return form_->commandPanel()->logMemo;
}

QStringList Bench::log() const {
    const QString text = logMemo()->toPlainText();
    // Splitting an empty text would give one empty line, so an empty log is handled apart.
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

QWidget* Bench::showCommand(int buttonNumber) {
    click(form_->commandPanel()->button(buttonNumber));
    return form_->currentFrame();
}

QList<int> Bench::disabledCommandButtons() {
    constexpr int lastButton = 16;
    constexpr int dispatcherButton = 9;
    QList<int> disabled;
    // Fifteen buttons are checked, 1 to 16 without 9, in ascending order.
    for (int number = 1; number <= lastButton; ++number) {
        if (number != dispatcherButton && !panel().button(number)->isEnabled())
            disabled << number;
    }
    return disabled;
}

LockWhileWorking clickAndWatchTheLock(Bench& bench, QPushButton* execute) {
    LockWhileWorking seen;
    auto* memo = bench.logMemo();
    // The slot runs inside the click, as the log changes, which is the one moment the lock can be
    // seen. If the waiting line never comes, both flags stay true and a test that expects the lock
    // fails.
    const auto watch = QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [&] {
        if (memo->toPlainText().endsWith(QStringLiteral("Ждите..."))) {
            seen.columnEnabled = bench.panel().button(1)->isEnabled();
            seen.executeEnabled = execute->isEnabled();
        }
    });
    click(execute);
    // The lambda refers to locals of this function, so it must not outlive the call.
    QObject::disconnect(watch);
    return seen;
}

// captured_ is declared before previous_, so its buffer already exists when std::cerr is switched
// to it.
StandardErrorCapture::StandardErrorCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}

StandardErrorCapture::~StandardErrorCapture() {
    std::cerr.rdbuf(previous_);
}

QString StandardErrorCapture::text() const {
    return QString::fromStdString(captured_.str());
}

QStringList afterTheConnection(const QStringList& members) {
    return QStringList{QStringLiteral("NamePort"), QStringLiteral("SpeedPort"), QStringLiteral("TimeOut"),
                       QStringLiteral("NumKKM")} +
           members;
}

QStringList memberSequence(const QString& from) {
    QStringList members;
    for (const auto& call : scripted::control().calls())
        members << QString::fromStdString(call.member);
    if (!from.isEmpty()) {
        const auto start = members.indexOf(from);
        // A member that was never called gives an empty list, not the whole record. The match is
        // case-sensitive, unlike callsTo.
        return start < 0 ? QStringList{} : members.mid(start);
    }
    return members;
}

} // namespace testing_support
