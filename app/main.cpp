#include "command_line.h"
#include "registration.h"

#include "automation/error.h"
#include "automation/object_factory.h"
#include "automation/trace.h"
#include "runner/session_recorder.h"
#include "shell/fonts.h"
#include "shell/main_form.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>
#include <iostream>

namespace {

void installTranslations(QApplication& application) {
    auto* qtTexts = new QTranslator(&application);
    if (qtTexts->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
}

} // namespace

int main(int argc, char* argv[]) {
    const auto commandLine = app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (commandLine.action) {
    case app::CommandLine::Action::Help:
        std::cout << app::usageText();
        return 0;
    case app::CommandLine::Action::Version:
        std::cout << "drvtest " << DRVTEST_VERSION << '\n';
        return 0;
    case app::CommandLine::Action::Invalid:
        std::cerr << "drvtest: " << commandLine.error << "\n\n" << app::usageText();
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
        automation::checkNamedRegistry();
    } catch (const automation::Error& error) {
        std::cerr << "drvtest: " << error.what() << '\n';
        return 2;
    }

    // Without a trace file there is no tracing layer at all, so nothing is
    // written and no call pays for it. The file is opened before anything is
    // shown, so that a bad name is reported even where no window can open.
    const auto platformFactory = automation::makeDefaultObjectFactory();
    std::unique_ptr<automation::ObjectFactory> tracingFactory;
    std::shared_ptr<automation::TraceFile> trace;
    if (const auto traceFile = automation::chosenTraceFile(commandLine.traceFile); !traceFile.empty()) {
        try {
            trace = std::make_shared<automation::TraceFile>(traceFile);
            tracingFactory = std::make_unique<automation::TracingObjectFactory>(*platformFactory, trace);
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

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drvtest"));
    QApplication::setApplicationVersion(QStringLiteral(DRVTEST_VERSION));
    installTranslations(application);
    shell::installFontSubstitutions();

    TForm1 window(tracingFactory ? *tracingFactory : *platformFactory);
    if (recorder)
        window.recordTo(std::move(recorder));
    window.show();
    // For the start-up benchmark: end as soon as the shown window is idle.
    if (std::getenv("DRVTEST_QUIT_WHEN_IDLE") != nullptr)
        QTimer::singleShot(0, &application, &QApplication::quit);
    const int status = QApplication::exec();
    // A bench that could not create its driver, was closed by an automation
    // failure or lost part of its trace did not do its job; each cause is on
    // standard error already.
    const bool failed = !window.hasDriver() || window.closedByFailure() || (trace && trace->failed());
    return failed ? 1 : status;
}
