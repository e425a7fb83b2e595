#include "emulator_component.h"
#include "settings_page.h"

#include "temp_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <fstream>

using namespace emulator;

class SettingsPageTest : public QObject {
    Q_OBJECT

private:
    // The folder comes first and the model last, so that destruction runs from the model to the
    // component to the folder.
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<EmulatorComponent> component_;
    std::unique_ptr<ComponentPageModel> model_;

    EmulatorComponent& component() { return *component_; }
    // The page's view of the component, as the module hands it over.
    SettingsPageModel& model() { return *model_; }
    // Called before each test, and again by tests that have just written a settings or state file,
    // because a component built earlier has not read it. The model is dropped first, as it is
    // built on the component.
    void makeComponent() {
        model_.reset();
        component_.reset(); // one holder of the device at a time
        component_ = std::make_unique<EmulatorComponent>(
            EmulatorComponent::Files{*folder_ / "emulator.ini", *folder_ / "state.txt",
                                     *folder_ / "tape.txt"},
            std::make_unique<ManualClock>(fromCalendar({2024, 3, 5, 9, 30, 0})), ComponentHooks{});
        model_ = std::make_unique<ComponentPageModel>(*component_);
    }
    // Finds a control by its object name and type; a control of another type under that name
    // counts as missing. A missing one aborts the run, so callers can use the result without a
    // check.
    template <typename T> static T* child(QWidget& page, const char* name) {
        T* w = page.findChild<T*>(QLatin1String(name));
        if (!w) {
            qFatal("no control %s", name);
        }
        return w;
    }
    // The click is handled before this returns, so a test can look at the page's result on its
    // next line.
    static void click(QWidget& page, QDialogButtonBox::StandardButton which) {
        child<QDialogButtonBox>(page, "buttonBox")->button(which)->click();
    }

private slots:
    // Qt Test calls this before each test function and before each data row, so no row sees what
    // an earlier one saved.
    void init() {
        folder_ = std::make_unique<TempFolder>();
        makeComponent();
    }
    // The reverse of the order of creation: the model leans on the component, and the component's
    // files are in the folder.
    void cleanup() {
        model_.reset();
        component_.reset();
        folder_.reset();
    }

    // The folder has no emulator.ini yet, so the page shows the defaults.
    void showsTheCurrentSettings() {
        SettingsPage page(model());
        QCOMPARE(child<QLineEdit>(page, "portEdit")->text(), QStringLiteral("COM1"));
        QCOMPARE(child<QComboBox>(page, "speedBox")->currentText(), QStringLiteral("19200"));
        QCOMPARE(child<QSpinBox>(page, "timeoutSpin")->value(), 7500);
        QCOMPARE(child<QLineEdit>(page, "deviceNumberEdit")->text(), QStringLiteral("0"));
        QCOMPARE(child<QLineEdit>(page, "serialEdit")->text(), QStringLiteral("10000001"));
        QCOMPARE(child<QLineEdit>(page, "innEdit")->text(), QStringLiteral("1234567894"));
        QCOMPARE(child<QLineEdit>(page, "passwordEdit")->text(), QStringLiteral("1111"));
        QCOMPARE(child<QComboBox>(page, "faultBox")->currentIndex(), 0);
        QVERIFY(!child<QCheckBox>(page, "lineDelayCheck")->isChecked());
        // There is nothing to discard while the state is not damaged.
        QVERIFY(!child<QPushButton>(page, "discardStateButton")->isEnabled());
    }

    void acceptingAppliesAndKeepsTheSettings() {
        SettingsPage page(model());
        child<QLineEdit>(page, "portEdit")->setText(QStringLiteral("COM3"));
        child<QComboBox>(page, "speedBox")->setCurrentText(QStringLiteral("115200"));
        child<QLineEdit>(page, "innEdit")->setText(QStringLiteral("500100732259"));
        // Leading zeros are accepted and dropped: the password becomes the number 42.
        child<QLineEdit>(page, "passwordEdit")->setText(QStringLiteral("0042"));
        // The test counts on the order of the box: the entry at index 2 is PaperOut, as checked
        // below.
        child<QComboBox>(page, "faultBox")->setCurrentIndex(2);
        child<QCheckBox>(page, "lineDelayCheck")->setChecked(true);
        click(page, QDialogButtonBox::Ok);
        QCOMPARE(page.result(), int(QDialog::Accepted));

        const Settings s = component().settings();
        QCOMPARE(s.port, std::string("COM3"));
        QCOMPARE(s.speed, 115200);
        QCOMPARE(s.inn, std::string("500100732259"));
        QCOMPARE(s.operatorPassword, 42);
        QCOMPARE(s.fault, Fault::PaperOut);
        QVERIFY(s.lineDelay);
        // The new port must reach the device at once, without building the component again.
        QCOMPARE(component().device().connection().port, std::string("COM3"));
        // Reading the file anew shows that the accepted settings were saved whole, not just kept
        // in memory.
        QVERIFY(loadSettings(*folder_ / "emulator.ini") == s);
    }

    // Each row puts one bad value into one line edit and leaves the other controls at their
    // defaults.
    void refusesBadValuesAndStaysOpen_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::newRow("port") << "portEdit"
                              << "LPT1";
        QTest::newRow("inn check digit") << "innEdit"
                                         << "1234567895";
        QTest::newRow("inn length") << "innEdit"
                                    << "12345";
        QTest::newRow("password above 32 bits") << "passwordEdit"
                                                << "2147483648";
        QTest::newRow("password empty") << "passwordEdit"
                                        << "";
        // Written to the file as it is, this port would add a line of its own that sets the
        // password.
        QTest::newRow("port with a line break") << "portEdit"
                                                << "COM1\noperatorPassword=1";
        QTest::newRow("serial zero") << "serialEdit"
                                     << "0";
        QTest::newRow("other device") << "deviceNumberEdit"
                                      << "5";
    }
    void refusesBadValuesAndStaysOpen() {
        QFETCH(QString, control);
        QFETCH(QString, value);
        SettingsPage page(model());
        // A page that was never shown is not visible either, so without this the check that it
        // stays open would fail for the wrong reason.
        page.show();
        child<QLineEdit>(page, control.toLatin1().constData())->setText(value);
        click(page, QDialogButtonBox::Ok);
        QVERIFY(page.isVisible());
        QVERIFY(!child<QLabel>(page, "errorLabel")->text().isEmpty());
        // A refusal must change neither the component's settings nor the disk; the file does not
        // exist before the first accepted page.
        QVERIFY(component().settings() == Settings{});
        QVERIFY(!std::filesystem::exists(*folder_ / "emulator.ini"));
    }

    // The password rule is the bench's: up to ten digits within 32 bits. A
    // long password from the file is shown and accepted as it is; a bad one
    // typed on the page can always be corrected.
    void takesAnyPasswordTheBenchCanSend() {
        // Written before the component is built again, as settings are read when it is made.
        std::ofstream(*folder_ / "emulator.ini") << "operatorPassword=123456789\n";
        makeComponent();
        SettingsPage page(model());
        page.show();
        auto* password = child<QLineEdit>(page, "passwordEdit");
        QCOMPARE(password->text(), QStringLiteral("123456789"));
        // Selects the old password so that the typed digits replace it instead of following it.
        password->selectAll();
        QTest::keyClicks(password, QStringLiteral("99999999999")); // eleven digits: the eleventh is refused
        // Ten digits fit the field, but 9999999999 is above 2147483647, so the refusal comes from
        // OK and not from the typing.
        QCOMPARE(password->text(), QStringLiteral("9999999999"));
        click(page, QDialogButtonBox::Ok);
        QVERIFY(page.isVisible());
        QVERIFY(!child<QLabel>(page, "errorLabel")->text().isEmpty());
        // One digit less gives 999999999, which is within the limit, and the same open page then
        // accepts it.
        QTest::keyClick(password, Qt::Key_Backspace);
        QCOMPARE(password->text(), QStringLiteral("999999999"));
        click(page, QDialogButtonBox::Ok);
        QCOMPARE(page.result(), int(QDialog::Accepted));
        QCOMPARE(component().settings().operatorPassword, 999999999);
        QCOMPARE(loadSettings(*folder_ / "emulator.ini").operatorPassword, 999999999);
    }

    void cancelChangesNothing() {
        SettingsPage page(model());
        child<QLineEdit>(page, "portEdit")->setText(QStringLiteral("COM9"));
        click(page, QDialogButtonBox::Cancel);
        QCOMPARE(page.result(), int(QDialog::Rejected));
        // COM1 is the default, so the typed COM9 went no further than the control.
        QCOMPARE(component().settings().port, std::string("COM1"));
    }

    void showsTheTape() {
        // Printed before the page is built, so the page has to fetch what is already on the tape.
        component().device().inputs().text = "СТРОКА НА ЛЕНТЕ";
        QCOMPARE(component().device().printTextLine(), Error::None);
        SettingsPage page(model());
        QVERIFY(child<QPlainTextEdit>(page, "tapeView")
                    ->toPlainText()
                    .contains(QStringLiteral("СТРОКА НА ЛЕНТЕ")));
    }

    void showTapeStartsTheViewerOnTheRegistersFolder() {
        // A folder name a shell would split and run: the viewer gets it whole,
        // as its one argument.
        const std::filesystem::path data = *folder_ / "данные $(touch x); `y` 'z'";
        std::filesystem::create_directories(data);
        model_.reset();
        component_ = std::make_unique<EmulatorComponent>(
            EmulatorComponent::Files{*folder_ / "emulator.ini", data / "state.txt", data / "tape.txt"},
            std::make_unique<ManualClock>(fromCalendar({2024, 3, 5, 9, 30, 0})), ComponentHooks{});
        model_ = std::make_unique<ComponentPageModel>(*component_);
        const std::filesystem::path viewer = *folder_ / "viewer.sh";
        const std::filesystem::path seen = *folder_ / "viewer-arguments.txt";
        std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << seen.string()
                              << ".part'\nmv '" << seen.string() << ".part' '" << seen.string() << "'\n";
        std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
        qputenv("DRVTEST_TAPE", QByteArray::fromStdString(viewer.string()));
        SettingsPage page(model());
        auto* show = child<QPushButton>(page, "showTapeButton");
        QCOMPARE(show->text(), QStringLiteral("Показать ленту"));
        show->click();
        QTRY_VERIFY(std::filesystem::exists(seen));
        std::ifstream in(seen);
        const std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QCOMPARE(QString::fromStdString(arguments), QString::fromStdString("1\n" + data.string() + "\n"));
        QVERIFY(!std::filesystem::exists(*folder_ / "x"));
        QVERIFY(child<QLabel>(page, "errorLabel")->text().isEmpty());

        // A viewer that is not there: the page says so.
        qputenv("DRVTEST_TAPE", QByteArray::fromStdString((*folder_ / "no-viewer").string()));
        show->click();
        QVERIFY(child<QLabel>(page, "errorLabel")->text().contains(QStringLiteral("no-viewer")));
        qunsetenv("DRVTEST_TAPE");
    }

    void everyButtonShowsItsTextWhole() {
        SettingsPage page(model());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (QPushButton* button : page.findChildren<QPushButton*>()) {
            const int needed = button->fontMetrics().horizontalAdvance(button->text());
            QVERIFY2(button->contentsRect().width() >= needed, qPrintable(button->text()));
            QVERIFY2(page.rect().contains(
                         button->geometry().translated(button->parentWidget()->mapTo(&page, QPoint()))),
                     qPrintable(button->text()));
        }
        if (const QByteArray shots = qgetenv("DRVTEST_SCREENSHOT_DIR"); !shots.isEmpty())
            page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/emulator-settings-page.png"));
    }

    void tellsOfADamagedStateAndDiscardsItOnRequest() {
        // Text that is no state at all. The component built next must start as damaged instead of
        // failing.
        std::ofstream(*folder_ / "state.txt") << "broken";
        makeComponent();
        SettingsPage page(model());
        QVERIFY(child<QLabel>(page, "stateHealthLabel")->text().contains(QStringLiteral("повреждён")));
        auto* discard = child<QPushButton>(page, "discardStateButton");
        QVERIFY(discard->isEnabled());
        // Takes effect at once, without OK: the device, the button and the label are all checked
        // right after the click.
        discard->click();
        QVERIFY(!component().device().isDamaged());
        QVERIFY(!discard->isEnabled());
        QCOMPARE(child<QLabel>(page, "stateHealthLabel")->text(), QStringLiteral("Данные ККТ в порядке"));
    }

    void showSettingsPageReturnsZeroOnOkAndOneOnCancel() {
        for (auto [button, expected] :
             {std::pair{QDialogButtonBox::Ok, 0}, std::pair{QDialogButtonBox::Cancel, 1}}) {
            // showSettingsPage blocks until its dialog closes, so the click is queued beforehand
            // and runs inside the dialog's own event loop. The init capture copies the structured
            // binding, which a plain capture does not allow before C++20.
            QTimer::singleShot(0, [button = button] {
                QWidget* modal = QApplication::activeModalWidget();
                QVERIFY(modal);
                QCOMPARE(modal->objectName(), QStringLiteral("EmulatorSettingsPage"));
                click(*modal, button);
            });
            // The return values are the reverse of Qt's own, where Accepted is 1 and Rejected is
            // 0.
            QCOMPARE(showSettingsPage(model()), expected);
        }
    }
};

// Creates the QApplication that widgets need and runs the slots. The .moc file is included below
// it because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(SettingsPageTest)
#include "settings_page_test.moc"
