#pragma once
// What the window must do when a component ends or hangs in its component
// host, checked the same on Linux (component_end_test) and on Windows
// (component_end_windows_test); each test brings the platform's own way to
// the hostile component.

#include "captured_errors.h"
#include "widget_support.h"

#include "shell/drv_frame.h"
#include "shell/main_form.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

namespace testing_support {

// The hostile component's mode for the hosts started while it lives, and
// the member at which it acts (none: the component's own choice).
class HostileMode {
public:
    explicit HostileMode(const char* mode, const char* at = nullptr) {
        qputenv("DRVTEST_HOSTILE_MODE", mode);
        if (at != nullptr)
            qputenv("DRVTEST_HOSTILE_AT", at);
    }
    ~HostileMode() {
        qunsetenv("DRVTEST_HOSTILE_MODE");
        qunsetenv("DRVTEST_HOSTILE_AT");
    }
    HostileMode(const HostileMode&) = delete;
    HostileMode& operator=(const HostileMode&) = delete;
};

// The window took the automation-failure path: it closed by the failure
// after one error box, and what went to standard error matches `expected`.
inline void expectTheFailurePath(const TForm1& form, const BoxRecorder& boxes, const CapturedErrors& errors,
                                 const QRegularExpression& expected) {
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(form.closedByFailure());
    QCOMPARE(boxes.boxes().size(), std::size_t{1});
    QCOMPARE(boxes.boxes()[0].kind, shell::MessageBoxes::Kind::Error);
    const QString text = QString::fromStdString(errors.text());
    QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
}

// The operator was asked twice about a component that did not answer
// during `member`, waited once and then stopped it: the window closed by the
// failure, which standard error names.
inline void expectStoppedAfterTheSecondQuestion(const TForm1& form, const CapturedErrors& errors,
                                                const QStringList& questions, const QString& member) {
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(form.closedByFailure());
    QCOMPARE(questions.size(), 2);
    QVERIFY2(questions[0].contains(QLatin1Char('(') + member + QLatin1Char(')')), qPrintable(questions[0]));
    const QRegularExpression stopped(QStringLiteral("the component did not answer during ") + member +
                                     QStringLiteral(" for [0-9.]+ s and was stopped"));
    QVERIFY2(stopped.match(QString::fromStdString(errors.text())).hasMatch(), errors.text().c_str());
}

// A slow answer came after all: the window stays, and the command logged
// its success.
inline void expectTheAnswerArrived(TForm1& form) {
    QVERIFY(form.isVisible());
    QVERIFY(!form.closedByFailure());
    const QString log = form.commandPanel()->logMemo->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("Ок...")), qPrintable(log));
}

} // namespace testing_support
