// The component's own settings page with the component in a component host,
// the window's default: the host has no application of its own, and the
// emulator's page must still show there and its answer reach the window.
#include "widget_support.h"

#include "automation/isolation/module_backend.h"
#include "shell/not_answering_box.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace testing_support;

namespace {

// Sets an environment variable for the hosts started while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value) : name_(name) { qputenv(name, value); }
    ~ScopedVariable() { qunsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
};

} // namespace

class SettingsPageHostTest : public QObject {
    Q_OBJECT

private slots:
    void pageAnswerReachesTheWindow_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("accepted") << QByteArray("accept") << true;
        QTest::newRow("cancelled") << QByteArray("cancel") << false;
    }

    void pageAnswerReachesTheWindow() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, unlocked);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const ScopedVariable data("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        const ScopedVariable config("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        const ScopedVariable page("DRVTEST_EMULATOR_PAGE_ANSWER", answer);

        BoxRecorder boxes;
        automation::IsolatedObjectFactory factory(automation::isolation::moduleBackend(
            [](const std::string&) { return std::filesystem::path(DRVTEST_EMULATOR_MODULE); }));
        TForm1 form(factory);
        form.show();
        QVERIFY2(form.hasDriver(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QVERIFY(!form.componentAction->isEnabled());

        form.settingsAction->trigger();

        QCOMPARE(form.componentAction->isEnabled(), unlocked);
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    }

    // The operator may take a while over the page: that is no component that
    // stopped answering, while any other member still is.
    void pageIsNeverReportedAsNotAnswering() {
        int asked = 0;
        shell::NotAnsweringBox::setAnswer([&](const QString&) {
            ++asked;
            return shell::NotAnsweringBox::Choice::Stop;
        });
        shell::NotAnsweringBox box(std::chrono::milliseconds(1));
        const auto longWait = std::chrono::minutes(5);
        QVERIFY(box.keepWaiting({automation::CallKind::call, "ShowPropPage"}, longWait, -1));
        QCOMPARE(asked, 0);
        QVERIFY(!box.keepWaiting({automation::CallKind::call, "OpenSmen"}, longWait, -1));
        QCOMPARE(asked, 1);
        shell::NotAnsweringBox::setAnswer({});
    }
};

QTEST_MAIN(SettingsPageHostTest)
#include "settings_page_host_test.moc"
