#include "command_line_parser.h"
#include "registration.h"

#include "automation/component_exit_guard.h"
#include "automation/component_lookup.h"
#include "automation/error.h"
#include "automation/isolation/isolated_factory.h"
#include "automation/object_factory.h"
#include "automation/trace.h"
#include "driver/driver_object.h"
#include "driver/trace_secrets.h"
#include "platform/console.h"
#include "runner/session_recorder.h"
#include "shell/first_frame.h"
#include "shell/fonts.h"
#include "shell/main_form.h"
#include "shell/message_boxes.h"
#include "shell/not_answering_box.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>
#include <iostream>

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

int main(int argc, char* argv[]) {
    platform::useParentConsole();
#ifndef Q_OS_WIN
    // Help, version and the registry edits open no window: they also work
    // where no display is, unless a platform is asked for. (Windows always
    // has its window system.)
    if (app::asksForNoWindow(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif

    // The component host starts and creates the driver while Qt starts, on
    // the other core: the window's start-up then hardly waits for it.
    const auto notAnswering = std::make_shared<shell::NotAnsweringBox>();
    automation::IsolationOptions isolation;
    isolation.slowAnswer = notAnswering;
    // (Windows starts nothing ahead: the class is looked up in the
    // window's apartment.)
    std::unique_ptr<automation::IsolatedObjectFactory> isolatedFactory;
    if (!app::asksForNoWindow(argc, argv) && !app::asksForInProcess(argc, argv)) {
        isolatedFactory = std::make_unique<automation::IsolatedObjectFactory>(isolation);
        isolatedFactory->prepare(driver::driverProgId);
    }

    // The application comes first: it takes Qt's own options (-platform,
    // -style, ...) off the command line, and the rest is the bench's.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drvtest"));
    QApplication::setApplicationVersion(QStringLiteral(DRVTEST_VERSION));

    app::CommandLineParser parser;
    const auto commandLine = parser.parse(QApplication::arguments());
    switch (commandLine.action) {
    case app::CommandLine::Action::Help:
        std::cout << parser.helpText().toStdString();
        return 0;
    case app::CommandLine::Action::Version:
        std::cout << "drvtest " << DRVTEST_VERSION << '\n';
        return 0;
    case app::CommandLine::Action::Invalid:
        std::cerr << "drvtest: " << commandLine.error << "\n\n" << parser.helpText().toStdString();
        return 2;
    case app::CommandLine::Action::Register:
    case app::CommandLine::Action::Unregister:
        return app::editRegistry(commandLine, std::cout, std::cerr);
    case app::CommandLine::Action::Run:
        break;
    }

    // A registry named on purpose that cannot be read must stop the bench,
    // not let it fall back to another component.
    try {
        automation::checkComponentLookup();
    } catch (const automation::Error& error) {
        std::cerr << "drvtest: " << error.what() << '\n';
        return 2;
    }

    // Without a trace file there is no tracing layer at all, so nothing is
    // written and no call pays for it. The file is opened before anything is
    // shown, so that a bad name is reported before a window opens.
    // The component runs in a component host of its own unless --in-process
    // asks for the bench's own process: a component that crashes, exits or
    // hangs then fails its call instead of ending the bench.
    std::unique_ptr<automation::ObjectFactory> platformFactory;
    if (commandLine.inProcess)
        platformFactory = automation::makeDefaultObjectFactory();
    else if (isolatedFactory)
        platformFactory = std::move(isolatedFactory);
    else
        platformFactory = std::make_unique<automation::IsolatedObjectFactory>(isolation);
    std::unique_ptr<automation::ObjectFactory> tracingFactory;
    std::shared_ptr<automation::TraceFile> trace;
    if (const auto traceFile = automation::chosenTraceFile(commandLine.traceFile); !traceFile.empty()) {
        try {
            trace = std::make_shared<automation::TraceFile>(traceFile);
            tracingFactory = std::make_unique<automation::TracingObjectFactory>(*platformFactory, trace,
                                                                                driver::traceSecrets());
        } catch (const automation::Error& error) {
            std::cerr << "drvtest: " << error.what() << '\n';
            return 2;
        }
    }

    // Opened before anything is shown, as the trace file is.
    std::unique_ptr<runner::SessionRecorder> recorder;
    if (!commandLine.recordFile.empty()) {
        try {
            recorder = std::make_unique<runner::SessionRecorder>(commandLine.recordFile);
        } catch (const runner::RecordingError& error) {
            std::cerr << "drvtest: " << error.what() << '\n';
            return 2;
        }
    }

    installTranslations(application);
    shell::installFontSubstitutions();

    // For tests that start the program: no box waits for an answer.
    if (std::getenv("DRVTEST_QUIT_WHEN_IDLE") != nullptr)
        shell::MessageBoxes::setAnswer([](shell::MessageBoxes::Kind, const QString&, const QString&) {});

    // A component in the bench's own process can end it from inside a call;
    // in a component host it cannot.
    const ComponentExitGuardRelease exitGuardRelease;
    if (commandLine.inProcess)
        automation::component_exit_guard::arm("drvtest", componentEndedTheBench);
    TForm1 window(tracingFactory ? *tracingFactory : *platformFactory);
    notAnswering->setParent(&window);
    if (recorder)
        window.recordTo(std::move(recorder));
    shell::quitAfterFirstFrameWhenAsked(window);
    window.show();
    // For tests that start the program: end as soon as the shown window is idle.
    if (std::getenv("DRVTEST_QUIT_WHEN_IDLE") != nullptr)
        QTimer::singleShot(0, &application, &QApplication::quit);
    const int status = QApplication::exec();
    // A bench that could not create its driver, was closed by an automation
    // failure or lost part of its trace did not do its job; each cause is on
    // standard error already.
    const bool failed = !window.hasDriver() || window.closedByFailure() || (trace && trace->failed());
    return failed ? 1 : status;
}
