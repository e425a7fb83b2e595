/*
 * Turns an argument list into a CommandLine by hand, in one pass from left to right, and holds the
 * help text that goes with it. Help, version or a wrong argument ends the pass at once, so what
 * follows is not looked at. Options with a value take the next argument through one shared lambda.
 * The help text is plain text of its own, so a changed option has to be edited in both functions.
 */
#include "command_line.h"

namespace app {

// The list must not start with the program name: the scan begins at index 0 and a bare word is an
// error. An empty list gives Action::Run.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    const auto invalid = [&result](std::string message) {
        result.action = CommandLine::Action::Invalid;
        result.error = std::move(message);
        return result;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // Takes the next argument whatever it looks like: `--trace --record` makes "--record" the
        // trace file. Moving i here lets the loop's own ++i step past the value.
        const auto needsValue = [&](CommandLine::Action action, std::string& target) {
            if (i + 1 >= arguments.size())
                return false;
            // Run stands for "leave the action alone", so `--register m.so --trace t` stays a
            // Register.
            if (action != CommandLine::Action::Run)
                result.action = action;
            target = arguments[++i];
            return true;
        };
        if (argument == "-h" || argument == "--help") {
            result.action = CommandLine::Action::Help;
            return result;
        }
        if (argument == "-v" || argument == "--version") {
            result.action = CommandLine::Action::Version;
            return result;
        }
        if (argument == "--register" || argument == "--unregister") {
            const auto action =
                argument == "--register" ? CommandLine::Action::Register : CommandLine::Action::Unregister;
            if (!needsValue(action, result.module))
                return invalid("option " + argument + " needs a module file");
            continue;
        }
        if (argument == "--trace") {
            if (!needsValue(CommandLine::Action::Run, result.traceFile))
                return invalid("option --trace needs a file");
            continue;
        }
        if (argument == "--record") {
            if (!needsValue(CommandLine::Action::Run, result.recordFile))
                return invalid("option --record needs a file");
            continue;
        }
        // With position 0, rfind can match at the start only, which makes this a prefix test.
        if (argument.rfind("-", 0) == 0)
            return invalid("unknown option " + argument);
        return invalid("unexpected argument " + argument);
    }
    return result;
}

std::string usageText() {
    return "Usage: drvtest [OPTION]\n"
           "Test bench for the fiscal cash-register driver \"AddIn.tarvik_v2019y\".\n"
           "\n"
           "  --register MODULE     add the ProgIDs a component module serves to the user's registry\n"
           "  --unregister MODULE   remove them again\n"
           "  --trace FILE          write every driver call to FILE (JSON Lines)\n"
           "  --record FILE         write every command run to FILE as a scenario for drvtest-run\n"
           "  -h, --help            show this help and exit\n"
           "  -v, --version         show the version and exit\n"
           "\n"
           "Environment:\n"
           "  DRVTEST_COMPONENTS    a registry file searched before the user's and the default one\n"
           "  DRVTEST_TRACE         a trace file, as --trace\n";
}

} // namespace app
