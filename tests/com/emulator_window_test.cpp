// The bench's window against the emulator served as a real COM in-process
// server under the driver's ProgID, created by the platform's own factory as
// drvtest.exe creates it: the settings through the server's native dialog
// (pressed by its test seam), a shift opened and then refused by the device,
// and the device's state report, all read from the window.
#include "widget_support.h"

#include "frames/frame_hooks.h"
#include "shell/drv_frame.h"
#include "shell/fonts.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace testing_support;

namespace {

constexpr int stateButton = 8;
constexpr int openShiftButton = 6;

const QString working = QStringLiteral("Выполняем... Ждите...");
const QString ok = QStringLiteral("Ок...");

} // namespace

class EmulatorWindowTest : public QObject {
    Q_OBJECT

    // A fresh device and settings for each test, in a folder of its own.
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<automation::ObjectFactory> factory_;
    std::unique_ptr<TForm1> form_;

    QWidget* runCommand(int button) {
        click(form_->commandPanel()->button(button));
        QWidget* frame = form_->currentFrame();
        if (frame != nullptr)
            click(frame->findChild<QPushButton*>(QStringLiteral("Button1")));
        return frame;
    }
    QStringList log() const {
        const QString text = form_->commandPanel()->logMemo->toPlainText();
        return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
    }

private slots:
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("DRVTEST_EMULATOR_DIALOG", "accept");
        qputenv("DRVTEST_EMULATOR_CLOCK", "2024-03-05 09:30:00");
        shell::installFontSubstitutions();
        factory_ = automation::makeDefaultObjectFactory();
        form_ = std::make_unique<TForm1>(*factory_);
        form_->show();
    }
    void cleanup() {
        form_.reset();
        factory_.reset();
        home_.reset();
    }

    void theAcceptedSettingsUnlockTheCommands() {
        BoxRecorder boxes;
        QVERIFY(form_->hasDriver());
        QVERIFY(!form_->commandPanel()->isVisible());
        form_->settingsAction->trigger();
        QVERIFY2(boxes.boxes().empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QVERIFY(form_->commandPanel()->isVisible());
        QCOMPARE(form_->statusPanelText(0), QStringLiteral("СОМ порт: COM1"));
        QCOMPARE(form_->statusPanelText(1), QStringLiteral("Скорость: 19200"));
    }

    void aShiftOpensOnceAndTheDeviceRefusesTheSecond() {
        BoxRecorder boxes;
        form_->settingsAction->trigger();
        runCommand(openShiftButton);
        QCOMPARE(log(), (QStringList{working, ok}));
        form_->commandPanel()->logMemo->clear();
        runCommand(openShiftButton);
        QCOMPARE(log(), (QStringList{working, QStringLiteral("Ошибка: (10) Смена уже открыта")}));
        QVERIFY(boxes.boxes().empty());
    }

    void theStateReportShowsTheDevice() {
        BoxRecorder boxes;
        form_->settingsAction->trigger();
        auto* frame = qobject_cast<frames::CatalogueFrame*>(runCommand(stateButton));
        QVERIFY(frame);
        QCOMPARE(log(), (QStringList{working, ok}));
        const QString report = frame->control<QPlainTextEdit>("Memo1")->toPlainText();
        // The device's clock, fixed by the test.
        QVERIFY2(report.contains(QStringLiteral("Текущая дата....................: 05/03/24")),
                 qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("Текущее время...................: 09:30")),
                 qPrintable(report));
        QVERIFY(boxes.boxes().empty());
    }
};

QTEST_MAIN(EmulatorWindowTest)
#include "emulator_window_test.moc"
