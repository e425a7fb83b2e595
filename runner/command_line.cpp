#include "command_line.h"

#include "automation/isolation/isolated_factory.h"
#include "driver/driver_object.h"
#include "session/scenario/steps/substitution.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace runner {

namespace {

struct ValueOption {
    const char* name;
    enum class Into { Junit, Trace, Replay, Ignore, Connection, CompareWith, KeepDevice, ProgId, Var } into;
};

constexpr std::array valueOptions{
    ValueOption{"--junit", ValueOption::Into::Junit},
    ValueOption{"--trace", ValueOption::Into::Trace},
    ValueOption{"--replay", ValueOption::Into::Replay},
    ValueOption{"--ignore", ValueOption::Into::Ignore},
    ValueOption{"--connection", ValueOption::Into::Connection},
    ValueOption{"--compare-with", ValueOption::Into::CompareWith},
    ValueOption{"--keep-device", ValueOption::Into::KeepDevice},
    ValueOption{"--progid", ValueOption::Into::ProgId},
    ValueOption{"--var", ValueOption::Into::Var},
};

} // namespace

std::vector<std::string> clockMembers() {
    return {"DayKKM", "MonKKM", "YearKKM", "HourKKM", "MinKKM"};
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool replay = false;
    std::vector<std::string> settings; // --connection KEY=VALUE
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
        if (argument == "--schema") {
            line.action = CommandLine::Action::Schema;
            return line;
        }
        if (argument == "--list") {
            line.list = true;
            continue;
        }
        if (argument == "--fail-fast") {
            line.failFast = true;
            continue;
        }
        if (argument == "--in-process") {
            line.inProcess = true;
            continue;
        }
        if (argument == "--fresh-device") {
            line.freshDevice = true;
            continue;
        }
        if (argument.starts_with("--fresh-device=")) {
            if (argument != "--fresh-device=each")
                return invalid("--fresh-device takes no value or =each (a new register for each scenario "
                               "file), got \"" +
                               argument.substr(15) + "\"");
            line.freshDevice = true;
            line.freshDeviceEach = true;
            continue;
        }
        if (argument == "--ignore-clock") {
            const auto clock = clockMembers();
            line.ignoredMembers.insert(line.ignoredMembers.end(), clock.begin(), clock.end());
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
        if (argument == "--host-memory" || argument.starts_with("--host-memory=")) {
            std::string mebibytes;
            if (argument.size() > 13) {
                mebibytes = argument.substr(14);
            } else if (i + 1 < arguments.size()) {
                mebibytes = arguments[++i];
            }
            const auto value = automation::parseHostMemoryMiB(mebibytes);
            if (!value)
                return invalid("--host-memory needs a whole number of MiB from " +
                               std::to_string(automation::minHostMemoryMiB) + " to " +
                               std::to_string(automation::maxHostMemoryMiB) + ", got \"" + mebibytes + "\"");
            line.hostMemoryMiB = *value;
            continue;
        }
        const std::string name = argument.substr(0, argument.find('='));
        const auto option = std::find_if(valueOptions.begin(), valueOptions.end(),
                                         [&](const ValueOption& known) { return name == known.name; });
        if (option != valueOptions.end()) {
            std::string value;
            if (name.size() < argument.size())
                value = argument.substr(name.size() + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            const bool member = option->into == ValueOption::Into::Ignore;
            const bool setting = option->into == ValueOption::Into::Connection;
            const bool reference = option->into == ValueOption::Into::CompareWith;
            const bool progId = option->into == ValueOption::Into::ProgId;
            const bool var = option->into == ValueOption::Into::Var;
            if (value.empty())
                return invalid(name +
                               (member      ? " needs a member name"
                                : setting   ? " needs KEY=VALUE"
                                : var       ? " needs NAME=VALUE"
                                : reference ? " needs a ProgID or " + std::string(freshEmulatorReference)
                                : progId    ? " needs a ProgID"
                                : option->into == ValueOption::Into::KeepDevice ? " needs a folder"
                                                                                : " needs a file name"));
            switch (option->into) {
            case ValueOption::Into::Junit:
                line.junitFile = value;
                break;
            case ValueOption::Into::Trace:
                line.traceFile = value;
                break;
            case ValueOption::Into::Replay:
                if (replay || !line.inputs.empty())
                    return invalid("give scenarios or one trace to replay");
                replay = true;
                line.inputs.push_back(value);
                break;
            case ValueOption::Into::Ignore:
                line.ignoredMembers.push_back(value);
                break;
            case ValueOption::Into::Connection:
                settings.push_back(value);
                break;
            case ValueOption::Into::CompareWith:
                line.compareWith = value;
                break;
            case ValueOption::Into::KeepDevice:
                // A new register, kept: --fresh-device is implied.
                line.keepDevice = value;
                line.freshDevice = true;
                break;
            case ValueOption::Into::Var: {
                const auto equals = value.find('=');
                const std::string varName = value.substr(0, equals);
                if (equals == std::string::npos || !isValueName(varName))
                    return invalid(
                        "--var needs NAME=VALUE, the name ASCII letters, digits and underscores, a "
                        "letter first; got \"" +
                        value + "\"");
                line.vars.emplace_back(varName, value.substr(equals + 1));
                break;
            }
            case ValueOption::Into::ProgId:
                if (const std::string problem = driver::progIdProblem(value); !problem.empty())
                    return invalid("--progid: " + problem);
                line.progId = value;
                break;
            }
            continue;
        }
        if (argument.starts_with("-") && argument != "-")
            return invalid("unknown option " + argument);
        if (replay)
            return invalid("give scenarios or one trace to replay");
        line.inputs.push_back(argument);
    }
    if (line.inputs.empty())
        return invalid("no scenario given");
    const bool comparison = !line.compareWith.empty();
    if (replay && comparison)
        return invalid("--compare-with runs scenarios side by side; a replay compares with its trace");
    if (!replay && !comparison && !line.ignoredMembers.empty())
        return invalid("--ignore leaves members out of a comparison; give --replay TRACE or --compare-with "
                       "REFERENCE");
    if (line.freshDeviceEach && (replay || comparison))
        return invalid("--fresh-device=each gives each scenario file of a run its own register; a " +
                       std::string(replay ? "replay has one trace" : "comparison makes one register a run"));
    // One folder holds one register: several kept registers would need
    // folders the user did not name.
    if (line.freshDeviceEach && !line.keepDevice.empty())
        return invalid("--keep-device keeps one register in its folder; with --fresh-device=each run each "
                       "scenario with its own --keep-device DIR");
    if (replay && line.failFast)
        return invalid("--fail-fast stops a scenario run, not a replay");
    if (line.inProcess && line.hostMemoryMiB != 0)
        return invalid(
            "--host-memory limits the component host; --in-process runs the component without one");
    if (!settings.empty()) {
        if (replay)
            return invalid("--connection sets a scenario's connection; a replay sends what the trace holds");
        try {
            line.connection = connectionSettings(settings);
        } catch (const ScenarioError& error) {
            return invalid(std::string("--connection: ") + error.what());
        }
    }
    if (line.list && (replay || comparison))
        return invalid(
            "--list shows the steps of a scenario run; give scenarios without --replay or --compare-with");
    if (!line.vars.empty() && replay)
        return invalid("--var gives a scenario's values; a replay sends what the trace holds");
    line.action = line.list    ? CommandLine::Action::List
                  : replay     ? CommandLine::Action::Replay
                  : comparison ? CommandLine::Action::Compare
                               : CommandLine::Action::Run;
    return line;
}

// Goes through all the arguments without stopping at unknown or faulty ones. The last name wins,
// as in parseCommandLine: "--junit a.xml --junit=b.xml" gives "b.xml". A "--junit" with nothing
// after it leaves an earlier name in place.
std::string junitFileNamed(const std::vector<std::string>& arguments) {
    std::string named;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--junit" && i + 1 < arguments.size())
            named = arguments[++i];
        else if (arguments[i].starts_with("--junit="))
            named = arguments[i].substr(8);
    }
    return named;
}

std::string usageText() {
    return "Usage: drvtest-run [--junit FILE] [--trace FILE] [--fail-fast] [--call-timeout SECONDS]\n"
           "                  [--host-memory MIB | --in-process]\n"
           "                  [--fresh-device[=each] | --keep-device DIR]\n"
           "                  [--progid PROGID] [--connection KEY=VALUE]... [--var NAME=VALUE]...\n"
           "                  SCENARIO.json...\n"
           "       drvtest-run --list [--var NAME=VALUE]... SCENARIO.json...\n"
           "       drvtest-run [--junit FILE] [--trace FILE] [--ignore MEMBER]... [--call-timeout SECONDS]\n"
           "                  [--host-memory MIB | --in-process] [--fresh-device | --keep-device DIR]\n"
           "                  [--progid PROGID] --replay TRACE.jsonl\n"
           "       drvtest-run --compare-with PROGID|fresh-emulator [--ignore MEMBER]... [--ignore-clock]\n"
           "                  [--junit FILE] [--trace FILE] [--fail-fast] [--call-timeout SECONDS]\n"
           "                  [--host-memory MIB | --in-process] [--fresh-device] [--progid PROGID]\n"
           "                  [--connection KEY=VALUE]... SCENARIO.json...\n"
           "       drvtest-run --commands | --schema | --help | --version\n"
           "\n"
           "Runs the bench's commands from scenarios against the driver component, each\n"
           "exactly as the window runs it, and checks what each step is expected to do.\n"
           "\n"
           "  --junit FILE     also write a JUnit XML report: one test suite per scenario,\n"
           "                   one test case per step; it says the run did not finish\n"
           "                   until the run has ended\n"
           "  --trace FILE     write a call trace of every driver access (as drvtest --trace)\n"
           "  --fail-fast      end a scenario at its first unmet step (\"finally\" steps still run)\n"
           "  --fresh-device   run the bundled emulator on a new register, in a temporary\n"
           "                   folder (in /dev/shm when there is one) removed afterwards;\n"
           "                   refused for any other component; =each: a new register\n"
           "                   for each scenario file, the one before removed\n"
           "  --keep-device DIR\n"
           "                   --fresh-device, with the new register made in DIR (a new\n"
           "                   folder, or an empty one of yours) and kept after the run:\n"
           "                   its folder is printed at the start, for drvtest-tape DIR\n"
           "  --connection KEY=VALUE\n"
           "                   a connection setting (port, speed, timeout, serial) as the\n"
           "                   settings page puts it, over the scenario's \"connection\"\n"
           "                   block; repeatable\n"
           "  --var NAME=VALUE a value the steps use as ${NAME}, over the scenario's \"vars\";\n"
           "                   repeatable\n"
           "  --list           print the steps each scenario would run (one run per row of\n"
           "                   its \"table\"), with the values known before the run put in;\n"
           "                   nothing is sent to the component\n"
           "  --progid PROGID  create the automation object of this ProgID instead of the\n"
           "                   driver's AddIn.tarvik_v2019y (1 to 39 letters, digits, dots,\n"
           "                   underscores); member steps reach any object's members\n"
           "  --replay TRACE   issue every access of a call trace again and report each\n"
           "                   difference in status, result or by-reference value\n"
           "  --compare-with PROGID|fresh-emulator\n"
           "                   run every step on the driver and on a reference (the\n"
           "                   component of that ProgID, or the bundled emulator on a new\n"
           "                   register), each in a host of its own, and report each\n"
           "                   difference in outcome, state report, reads and by-reference\n"
           "                   values; --trace FILE then also writes FILE.reference\n"
           "  --ignore MEMBER  leave a member out of a replay's or a comparison's\n"
           "                   comparison (its accesses and its state report line)\n"
           "  --ignore-clock   the same for the device clock: DayKKM, MonKKM, YearKKM,\n"
           "                   HourKKM, MinKKM\n"
           "  --commands       list the commands and their fields: names, kinds, limits,\n"
           "                   pick-list items and defaults, the labels of a report\n"
           "  --schema         print the JSON Schema of the scenario format\n"
           "  --call-timeout SECONDS\n"
           "                   end the component when a call takes longer (default 60;\n"
           "                   its loading and creation get at least 60); the step fails\n"
           "  --host-memory MIB\n"
           "                   the memory the component host may take, in MiB (default:\n"
           "                   half the machine's physical memory); a component that\n"
           "                   wants more has its allocation fail or is ended, and the\n"
           "                   step fails\n"
           "  --in-process     load the component into the runner itself instead of a\n"
           "                   component host (drvtest-host) of its own: a component\n"
           "                   that crashes then ends the run\n"
           "\n"
           "Exit status: 0 every step met its expectation (or the replay or comparison\n"
           "found no difference), 1 one did not, 2 a usage error, a bad scenario or trace, or a\n"
           "report or trace that could not be written, 3 the component (in a comparison,\n"
           "either side's) ended, stopped answering or could not be created; 128 + the signal's number when "
           "a signal\n"
           "(SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT) ended the run. A first signal\n"
           "ends the step running as interrupted and runs the \"finally\" steps; a second\n"
           "one ends the run at once.\n";
}

} // namespace runner
