#include "window_run.h"

#include "automation/component_exit_guard.h"
#include "shell/first_frame.h"
#include "shell/fonts.h"
#include "shell/main_form.h"
#include "shell/message_boxes.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

namespace app {

namespace {

// The exit status of a bench whose component, loaded into its own process,
// ended it (exit() inside a call, whatever status it gave).
constexpr int componentEndedTheBench = 3;

// Declared before the window: lets the bench end on its own once the window,
// and with it the driver object, is gone.
struct ComponentExitGuardRelease {
    ComponentExitGuardRelease() = default;
    ComponentExitGuardRelease(const ComponentExitGuardRelease&) = delete;
    ComponentExitGuardRelease& operator=(const ComponentExitGuardRelease&) = delete;
    ~ComponentExitGuardRelease() { automation::component_exit_guard::disarm(); }
};

void installTranslations(QApplication& application) {
    auto* qtTexts = new QTranslator(&application);
    if (qtTexts->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
}

} // namespace

int runWindow(QApplication& application, const CommandLine& commandLine,
              const session::Environment& environment, session::ComponentSession& components,
              const std::shared_ptr<shell::NotAnsweringBox>& notAnswering,
              std::unique_ptr<runner::SessionRecorder> recorder) {
    installTranslations(application);
    shell::installFontSubstitutions();

    // For tests that start the program: no box waits for an answer.
    if (environment.quitWhenIdle)
        shell::MessageBoxes::setAnswer([](shell::MessageBoxes::Kind, const QString&, const QString&) {});

    // A component in the bench's own process can end it from inside a call;
    // in a component host it cannot.
    const ComponentExitGuardRelease exitGuardRelease;
    if (commandLine.inProcess)
        automation::component_exit_guard::arm("drvtest", componentEndedTheBench);
    TForm1 window(components.factory());
    window.useProgId(commandLine.progId);
    notAnswering->setParent(&window);
    if (recorder)
        window.recordTo(std::move(recorder));
    shell::quitAfterFirstFrameWhenAsked(window, environment.quitAfterFirstFrame);
    window.show();
    // For tests that start the program: end as soon as the shown window is idle.
    if (environment.quitWhenIdle)
        QTimer::singleShot(0, &application, &QApplication::quit);
    const int status = QApplication::exec();
    const bool failed = !window.hasDriver() || window.closedByFailure() || components.traceFailed();
    return failed ? 1 : status;
}

} // namespace app
