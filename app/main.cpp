#include "command_line.h"

#include "automation/error.h"
#include "automation/object_factory.h"
#include "automation/registry.h"
#include "automation/trace.h"
#include "shell/first_frame.h"
#include "shell/fonts.h"
#include "shell/main_form.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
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
        return editRegistry(commandLine);
    case app::CommandLine::Action::Run:
        break;
    }

    // Without a trace file there is no tracing layer at all, so nothing is
    // written and no call pays for it. The file is opened before anything is
    // shown, so that a bad name is reported even where no window can open.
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

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drvtest"));
    QApplication::setApplicationVersion(QStringLiteral(DRVTEST_VERSION));
    installTranslations(application);
    shell::installFontSubstitutions();

    TForm1 window(tracingFactory ? *tracingFactory : *platformFactory);
    shell::quitAfterFirstFrameWhenAsked(window);
    window.show();
    const int status = QApplication::exec();
    // A bench that could not create its driver did not do its job.
    return window.hasDriver() ? status : 1;
}
