#include "command_line.h"

#include <stdexcept>

namespace runner {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool replay = false;
    const auto invalid = [&](std::string error) {
        CommandLine bad;
        bad.error = std::move(error);
        return bad;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (argument == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (argument == "--commands") {
            line.action = CommandLine::Action::Commands;
            return line;
        }
        if (argument == "--in-process") {
            line.inProcess = true;
            continue;
        }
        if (argument == "--call-timeout" || argument.starts_with("--call-timeout=")) {
            std::string seconds;
            if (argument.size() > 14) {
                seconds = argument.substr(15);
            } else if (i + 1 < arguments.size()) {
                seconds = arguments[++i];
            }
            std::size_t used = 0;
            double value = 0;
            try {
                value = std::stod(seconds, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (seconds.empty() || used != seconds.size() || !(value > 0) || value > 86400 * 7)
                return invalid("--call-timeout needs a number of seconds (more than 0), got \"" + seconds +
                               "\"");
            line.callTimeout = value;
            continue;
        }
        std::string* value = argument.starts_with("--junit")    ? &line.junitFile
                             : argument.starts_with("--trace")  ? &line.traceFile
                             : argument.starts_with("--replay") ? &line.input
                                                                : nullptr;
        if (value != nullptr) {
            const std::string name = argument.substr(0, argument.find('='));
            if (name != "--junit" && name != "--trace" && name != "--replay")
                return invalid("unknown option " + argument);
            if (name == "--replay") {
                if (replay || !line.input.empty())
                    return invalid("give one scenario or one trace");
                replay = true;
            }
            if (name.size() < argument.size()) {
                *value = argument.substr(name.size() + 1);
            } else if (i + 1 < arguments.size()) {
                *value = arguments[++i];
            } else {
                return invalid(name + " needs a file name");
            }
            if (value->empty())
                return invalid(name + " needs a file name");
            continue;
        }
        if (argument.starts_with("-") && argument != "-")
            return invalid("unknown option " + argument);
        if (!line.input.empty())
            return invalid("give one scenario or one trace");
        line.input = argument;
    }
    if (line.input.empty())
        return invalid("no scenario given");
    if (replay && !line.junitFile.empty())
        return invalid("--junit reports a scenario run, not a replay");
    line.action = replay ? CommandLine::Action::Replay : CommandLine::Action::Run;
    return line;
}

std::string usageText() {
    return "Usage: drvtest-run [--junit FILE] [--trace FILE] [--call-timeout SECONDS] [--in-process] "
           "SCENARIO.json\n"
           "       drvtest-run [--trace FILE] [--call-timeout SECONDS] [--in-process] --replay TRACE.jsonl\n"
           "       drvtest-run --commands | --help | --version\n"
           "\n"
           "Runs the bench's commands from a scenario against the driver component, each\n"
           "exactly as the window runs it, and checks what each step is expected to do.\n"
           "\n"
           "  --junit FILE     also write a JUnit XML report, one test case per step\n"
           "  --trace FILE     write a call trace of every driver access (as drvtest --trace)\n"
           "  --replay TRACE   issue every access of a call trace again and report each\n"
           "                   difference in status, result or by-reference value\n"
           "  --commands       list the commands and the fields each reads\n"
           "  --call-timeout SECONDS\n"
           "                   end the component when a call takes longer (default 60;\n"
           "                   its loading and creation get at least 60); the step fails\n"
           "  --in-process     load the component into the runner itself instead of a\n"
           "                   component host (drvtest-host) of its own: a component\n"
           "                   that crashes then ends the run\n"
           "\n"
           "Exit status: 0 every step met its expectation (or the replay found no\n"
           "difference), 1 one did not, 2 a bad scenario or trace, or no component.\n";
}

} // namespace runner
