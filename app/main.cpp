// drvtest: the bench's window. Here the environment and the command line are
// read, the component session is assembled (its host started while Qt
// starts) and the action dispatched: the help, the version, a registry edit,
// or the window (app/window_run.h).
#include "command_line_parser.h"
#include "registration.h"
#include "window_run.h"

#include "automation/component_lookup.h"
#include "automation/error.h"
#include "automation/trace.h"
#include "driver/driver_object.h"
#include "platform/console.h"
#include "session/component_session.h"
#include "session/environment.h"
#include "session/session_recorder.h"
#include "shell/not_answering_box.h"

#include <QApplication>

#include <iostream>
#include <memory>
#include <optional>

int main(int argc, char* argv[]) {
    platform::useParentConsole();
#ifndef Q_OS_WIN
    // Help, version and the registry edits open no window: they also work
    // where no display is, unless a platform is asked for. (Windows always
    // has its window system.)
    if (app::asksForNoWindow(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    session::Environment environment;
    try {
        environment = session::readProcessEnvironment();
    } catch (const session::EnvironmentError& error) {
        std::cerr << "drvtest: " << error.what() << '\n';
        return 2;
    }

    // The component runs in a component host of its own unless --in-process
    // asks for the bench's own process: a component that crashes, exits or
    // hangs then fails its call instead of ending the bench.
    const auto notAnswering = std::make_shared<shell::NotAnsweringBox>(
        environment.notAnsweringAfter.value_or(shell::NotAnsweringBox::defaultAfter));
    session::ComponentSessionOptions options;
    options.slowAnswer = notAnswering;
    options.hostProgram = environment.hostProgram;
    // The component host starts and creates the driver while Qt starts, on
    // the other core: the window's start-up then hardly waits for it.
    // (Windows starts nothing ahead: the class is looked up in the
    // window's apartment.)
    std::unique_ptr<automation::ObjectFactory> hostAhead;
    if (!app::asksForNoWindow(argc, argv) && !app::asksForInProcess(argc, argv)) {
        // A ProgID the parser refuses below is never created.
        const auto progId = app::progIdAskedFor(argc, argv);
        hostAhead = driver::progIdProblem(progId).empty() ? session::startAhead(options, progId)
                                                          : session::makePlatformFactory(options);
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

    // The trace file is opened before anything is shown, so that a bad name
    // is reported before a window opens.
    options.inProcess = commandLine.inProcess;
    options.traceFile = automation::chosenTraceFile(commandLine.traceFile, environment.traceFile);
    if (options.inProcess)
        hostAhead.reset();
    std::optional<session::ComponentSession> components;
    try {
        components.emplace(options, std::move(hostAhead));
    } catch (const automation::Error& error) {
        std::cerr << "drvtest: " << error.what() << '\n';
        return 2;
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
    return app::runWindow(application, commandLine, environment, *components, notAnswering,
                          std::move(recorder));
}
