// Input the window system queued while a blocking driver call ran reaches the
// window only after the call returns. It must not act then: one operator
// action, one driver call, and the frame of the command stays in front.
#include "widget_support.h"

#include "frames/catalogue_frame.h"
#include "shell/drv_frame.h"
#include "shell/input_drop.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

constexpr int saleButton = 1;    // a frame whose execute button the busy lock greys out
constexpr int returnButton = 12; // a frame whose execute button stays enabled
constexpr int textButton = 2;

// The log restarts with each run, so two runs would leave the same two lines. That is why the
// tests also count the driver calls.
const QStringList completedRun{QStringLiteral("Выполняем... Ждите..."), QStringLiteral("Ок...")};

enum class Input { Click, DoubleClick, SpaceKey };

// Events made on the GUI thread and posted from another one, as the window
// system queues input that arrives while the GUI thread is blocked.
using QueuedEvents = std::vector<std::unique_ptr<QEvent>>;

QueuedEvents mouseEvents(QWidget* target, std::initializer_list<QEvent::Type> types,
                         std::optional<QPointF> where = std::nullopt) {
    const QPointF at = where.value_or(QRectF(target->rect()).center());
    const QPointF global = target->mapToGlobal(at);
    QueuedEvents events;
    for (const auto type : types) {
        const auto held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        events.push_back(std::make_unique<QMouseEvent>(type, at, at, global, Qt::LeftButton, held,
                                                       Qt::NoModifier,
                                                       QPointingDevice::primaryPointingDevice()));
    }
    return events;
}

QueuedEvents operatorInput(QWidget* target, Input input) {
    using T = QEvent::Type;
    switch (input) {
    case Input::Click:
        return mouseEvents(target, {T::MouseButtonPress, T::MouseButtonRelease});
    case Input::DoubleClick:
        // Qt replaces the second press of a double click with a MouseButtonDblClick event, hence
        // four events and not two identical pairs.
        return mouseEvents(target, {T::MouseButtonPress, T::MouseButtonRelease, T::MouseButtonDblClick,
                                    T::MouseButtonRelease});
    case Input::SpaceKey: {
        QueuedEvents events;
        // A focused button goes down on the key press and is clicked on the release, so both
        // events are needed to imitate a real keystroke.
        events.push_back(
            std::make_unique<QKeyEvent>(T::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        events.push_back(
            std::make_unique<QKeyEvent>(T::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        return events;
    }
    }
    // Reached by none of the three enumerators; it gives the function a result on every path.
    return {};
}

// While the driver runs `method`, another thread posts `events` to `target`;
// the call returns only once everything is posted.
void queueDuring(Bench& bench, const char* method, QWidget* target, QueuedEvents queued) {
    auto events = std::make_shared<QueuedEvents>(std::move(queued));
    bench.component().setDuringCall(method, [target, events] {
        std::thread poster([&] {
            for (auto& event : *events)
                QCoreApplication::postEvent(target, event.release());
        });
        poster.join();
        events->clear();
    });
}

void queueDuring(Bench& bench, const char* method, QWidget* target, Input input) {
    queueDuring(bench, method, target, operatorInput(target, input));
}

int callsOf(const char* method) {
    return static_cast<int>(scripted::callsTo(method).size());
}

} // namespace

// QTest columns store their values in QVariant, so both types must be declared to the meta-type
// system, outside any namespace.
Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(std::optional<Input>)

class QueuedInputTest : public QObject {
    Q_OBJECT
private slots:
    void inputQueuedOnTheExecuteButtonDoesNotRunTheCommandAgain_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("method");
        QTest::addColumn<Input>("input");
        const std::pair<const char*, Input> inputs[] = {
            {"click", Input::Click}, {"double-click", Input::DoubleClick}, {"space key", Input::SpaceKey}};
        for (const auto& [name, input] : inputs) {
            QTest::addRow("sale, %s", name) << saleButton << QStringLiteral("Sale") << input;
            QTest::addRow("return, %s", name) << returnButton << QStringLiteral("CashBack") << input;
        }
    }
    void inputQueuedOnTheExecuteButtonDoesNotRunTheCommandAgain() {
        QFETCH(int, button);
        QFETCH(QString, method);
        QFETCH(Input, input);
        Bench bench;
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(button));
        const QByteArray member = method.toLatin1();
        frame->executeButton()->setFocus();
        queueDuring(bench, member.constData(), frame->executeButton(), input);

        click(frame->executeButton());
        QCoreApplication::processEvents();

        QCOMPARE(callsOf(member.constData()), 1);
        QCOMPARE(bench.log(), completedRun);
        QVERIFY(frame->executeButton()->isEnabled());
        QVERIFY(bench.panel().button(1)->isEnabled());
    }

    // The component's settings page is as modal to the window as a dialog of
    // its own: a click on "Версия" made while it is open is dropped, not run
    // once the page closes.
    void aMenuClickWhileTheSettingsPageIsOpenIsDropped() {
        Bench bench(Bench::Start::SettingsOnly);
        bench.component().setResult("ShowPropPage", automation::Variant(std::int32_t{0}));
        QMenuBar* menu = bench.form().menuBar();
        const QPointF version = QRectF(menu->actionGeometry(bench.form().versionAction)).center();
        using T = QEvent::Type;
        queueDuring(bench, "ShowPropPage", menu,
                    mouseEvents(menu, {T::MouseButtonPress, T::MouseButtonRelease}, version));

        bench.form().settingsAction->trigger();
        QCoreApplication::processEvents();

        QCOMPARE(callsOf("ShowPropPage"), 1);
        QCOMPARE(callsOf("VersionFileServer"), 0);
        QVERIFY(bench.boxes().boxes().empty());
        // The page's answer still unlocks the commands.
        QVERIFY(bench.panel().isVisible());
    }

    void aColumnButtonClickedDuringACommandDoesNotSwitchTheFrame_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("method");
        QTest::newRow("sale") << saleButton << QStringLiteral("Sale");
        QTest::newRow("return") << returnButton << QStringLiteral("CashBack");
    }
    void aColumnButtonClickedDuringACommandDoesNotSwitchTheFrame() {
        QFETCH(int, button);
        QFETCH(QString, method);
        Bench bench;
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(button));
        const QByteArray member = method.toLatin1();
        queueDuring(bench, member.constData(), bench.panel().button(textButton), Input::Click);

        click(frame->executeButton());
        QCoreApplication::processEvents();

        QCOMPARE(bench.form().currentFrame(), frame);
        QVERIFY(frame->isVisible());
        QCOMPARE(bench.log(), completedRun);
        QCOMPARE(callsOf(member.constData()), 1);
    }

    // One short beep tells the operator that what was typed or clicked during
    // the run did nothing; a run that dropped nothing stays quiet.
    void droppedInputBeepsOncePerRun_data() {
        QTest::addColumn<std::optional<Input>>("queued");
        QTest::addColumn<int>("beeps");
        QTest::newRow("nothing queued") << std::optional<Input>{} << 0;
        QTest::newRow("click") << std::optional<Input>{Input::Click} << 1;
        QTest::newRow("double-click") << std::optional<Input>{Input::DoubleClick} << 1;
        QTest::newRow("space key") << std::optional<Input>{Input::SpaceKey} << 1;
    }
    void droppedInputBeepsOncePerRun() {
        QFETCH(std::optional<Input>, queued);
        QFETCH(int, beeps);
        Bench bench;
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(saleButton));
        auto* drop = bench.form().findChild<shell::InputDrop*>();
        QVERIFY(drop);
        QSignalSpy beeped(drop, &shell::InputDrop::inputDropped);
        if (queued)
            queueDuring(bench, "Sale", bench.panel().button(textButton), *queued);

        click(frame->executeButton());
        QCoreApplication::processEvents();
        QCOMPARE(beeped.count(), beeps);
        QCOMPARE(callsOf("Sale"), 1);

        // The next run drops nothing and stays quiet.
        scripted::control().reset();
        click(frame->executeButton());
        QCOMPARE(beeped.count(), beeps);
        QCOMPARE(callsOf("Sale"), 1);
    }

    void inputAfterTheCommandActsAgain() {
        Bench bench;
        auto* frame = static_cast<frames::CatalogueFrame*>(bench.showCommand(returnButton));
        queueDuring(bench, "CashBack", bench.panel().button(textButton), Input::Click);
        click(frame->executeButton());
        QCoreApplication::processEvents();

        click(frame->executeButton());
        QCOMPARE(callsOf("CashBack"), 2);
        click(bench.panel().button(textButton));
        QVERIFY(bench.form().currentFrame() != frame);
    }
};

QTEST_MAIN(QueuedInputTest)
#include "queued_input_test.moc"
