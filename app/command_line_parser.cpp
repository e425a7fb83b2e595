#include "command_line_parser.h"

#include "driver/driver_object.h"

#include <cstring>

namespace app {

namespace {

std::string utf8(const QString& text) {
    return text.toStdString();
}

// What the registry edits do and where components come from differ by
// platform: COM servers that register themselves on Windows, the user's
// registry file of component modules elsewhere.
#ifdef Q_OS_WIN
constexpr auto registerText = "Register a COM server: call its own DllRegisterServer, as regsvr32 does.";
constexpr auto unregisterText = "Unregister a COM server: call its DllUnregisterServer.";
constexpr auto environmentText = "Environment:\n"
                                 "  DRVTEST_TRACE         a trace file, as --trace\n"
                                 "\n"
                                 "The driver is created through COM from the ProgID's entry in the system's\n"
                                 "registry (HKEY_CLASSES_ROOT\\AddIn.tarvik_v2019y).";
#else
constexpr auto registerText = "Add the ProgIDs a component module serves to the user's registry.";
constexpr auto unregisterText = "Remove a component module's entries again.";
constexpr auto environmentText =
    "Environment:\n"
    "  DRVTEST_COMPONENTS    a registry file searched before the user's and the default one\n"
    "  DRVTEST_TRACE         a trace file, as --trace\n"
    "  DRVTEST_HOST          the component host program (default: drvtest-host beside drvtest)";
#endif

} // namespace

CommandLineParser::CommandLineParser()
    : help_(parser_.addHelpOption()), version_(parser_.addVersionOption()),
      register_(QStringLiteral("register"), QString::fromUtf8(registerText), QStringLiteral("MODULE")),
      unregister_(QStringLiteral("unregister"), QString::fromUtf8(unregisterText), QStringLiteral("MODULE")),
      trace_(QStringLiteral("trace"), QStringLiteral("Write every driver call to FILE (JSON Lines)."),
             QStringLiteral("FILE")),
      record_(QStringLiteral("record"),
              QStringLiteral("Write every command run to FILE as a scenario for drvtest-run."),
              QStringLiteral("FILE")),
      inProcess_(QStringLiteral("in-process"),
                 QStringLiteral("Load the component into the bench itself instead of a component host\n"
                                "process of its own (drvtest-host): faster calls, but a component that\n"
                                "crashes, exits or hangs takes the bench with it (exit status 3 when\n"
                                "it exits).")),
      progId_(QStringLiteral("progid"),
              QStringLiteral("Create the automation object of PROGID instead of the driver's\n"
                             "AddIn.tarvik_v2019y; the title and the version box name it."),
              QStringLiteral("PROGID")) {
    parser_.setApplicationDescription(
        QStringLiteral("Test bench for the fiscal cash-register driver \"AddIn.tarvik_v2019y\".\n\n") +
        QString::fromUtf8(environmentText));
    parser_.addOptions({register_, unregister_, trace_, record_, inProcess_, progId_});
}

CommandLine CommandLineParser::parse(const QStringList& arguments) {
    CommandLine result;
    const auto invalid = [&result](const QString& message) {
        result.action = CommandLine::Action::Invalid;
        result.error = utf8(message);
        return result;
    };
    if (!parser_.parse(arguments))
        return invalid(parser_.errorText());
    if (!parser_.positionalArguments().isEmpty())
        return invalid(QStringLiteral("unexpected argument ") + parser_.positionalArguments().first());
    if (parser_.isSet(help_) || parser_.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLine::Action::Help;
        return result;
    }
    if (parser_.isSet(version_)) {
        result.action = CommandLine::Action::Version;
        return result;
    }
    if (parser_.isSet(register_) && parser_.isSet(unregister_))
        return invalid(QStringLiteral("--register and --unregister exclude each other"));
    for (const auto* option : {&register_, &unregister_}) {
        if (!parser_.isSet(*option))
            continue;
        if (parser_.values(*option).size() > 1)
            return invalid(QStringLiteral("--") + option->names().first() +
                           QStringLiteral(" takes one module"));
        result.action =
            option == &register_ ? CommandLine::Action::Register : CommandLine::Action::Unregister;
        result.module = utf8(parser_.value(*option));
    }
    if (parser_.isSet(trace_))
        result.traceFile = utf8(parser_.value(trace_));
    if (parser_.isSet(record_))
        result.recordFile = utf8(parser_.value(record_));
    result.inProcess = parser_.isSet(inProcess_);
    if (parser_.isSet(progId_)) {
        result.progId = utf8(parser_.value(progId_));
        if (const std::string problem = driver::progIdProblem(result.progId); !problem.empty())
            return invalid(QStringLiteral("--progid: ") + QString::fromStdString(problem));
    }
    return result;
}

bool asksForNoWindow(int argc, const char* const* argv) {
    static constexpr const char* plainActions[] = {"-h",        "--help",     "--help-all",  "-v",
                                                   "--version", "--register", "--unregister"};
    for (int i = 1; i < argc; ++i) {
        for (const char* action : plainActions) {
            const std::size_t length = std::strlen(action);
            // Matches the whole name, alone or followed by "=": "--register=m.so" passes, while
            // "--registered" has an 'e' at index 10 and does not. The comparison has to come
            // first, since it proves that argv[i] is long enough to be read at that index.
            if (std::strncmp(argv[i], action, length) == 0 &&
                (argv[i][length] == '\0' || argv[i][length] == '='))
                return true;
        }
    }
    return false;
}

std::string progIdAskedFor(int argc, const char* const* argv) {
    std::string asked = driver::driverProgId;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--progid") == 0 && i + 1 < argc)
            asked = argv[i + 1];
        else if (std::strncmp(argv[i], "--progid=", 9) == 0)
            asked = argv[i] + 9;
    }
    return asked;
}

// A file name spelled like the option also counts: `--trace --in-process` answers true here,
// although the parser reads a trace file. main() then has no prepared factory and creates the
// isolated one after parsing.
bool asksForInProcess(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--in-process") == 0)
            return true;
    }
    return false;
}

} // namespace app
