#include "command_line.h"

#include "automation/error.h"
#include "automation/object_factory.h"
#include "automation/registry.h"
#include "automation/trace.h"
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

int editRegistry(const app::CommandLine& commandLine) {
    try {
        const bool add = commandLine.action == app::CommandLine::Action::Register;
        const auto progIds = add ? automation::registerModule(commandLine.module)
                                 : automation::unregisterModule(commandLine.module);
        for (const auto& progId : progIds)
            std::cout << (add ? "registered " : "unregistered ") << progId << '\n';
        std::cout << "registry: " << automation::userRegistryPath().string() << '\n';
        return 0;
    } catch (const automation::Error& error) {
        std::cerr << "drvtest: " << error.what() << '\n';
        return 1;
    }
}

void installTranslations(QApplication& application) {
    auto* qtTexts = new QTranslator(&application);
    if (qtTexts->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
}

} // namespace

int main(int argc, char* argv[]) {
    // Help, version and the registry edits open no window: they also work
    // where no display is, unless a platform is asked for.
    if (app::asksForNoWindow(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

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
        return editRegistry(commandLine);
    case app::CommandLine::Action::Run:
        break;
    }

    // Without a trace file there is no tracing layer at all, so nothing is
    // written and no call pays for it. The file is opened before anything is
    // shown, so that a bad name is reported before a window opens.
    const auto platformFactory = automation::makeDefaultObjectFactory();
    std::unique_ptr<automation::ObjectFactory> tracingFactory;
    if (const auto traceFile = automation::chosenTraceFile(commandLine.traceFile); !traceFile.empty()) {
        try {
            tracingFactory = std::make_unique<automation::TracingObjectFactory>(
                *platformFactory, std::make_shared<automation::TraceFile>(traceFile));
        } catch (const automation::Error& error) {
            std::cerr << "drvtest: " << error.what() << '\n';
            return 2;
        }
    }

    installTranslations(application);
    shell::installFontSubstitutions();

    TForm1 window(tracingFactory ? *tracingFactory : *platformFactory);
    window.show();
    // For the start-up benchmark: end as soon as the shown window is idle.
    if (std::getenv("DRVTEST_QUIT_WHEN_IDLE") != nullptr)
        QTimer::singleShot(0, &application, &QApplication::quit);
    const int status = QApplication::exec();
    // A bench that could not create its driver did not do its job.
    return window.hasDriver() ? status : 1;
}
