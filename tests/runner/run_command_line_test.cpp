// drvtest-run's command line: the component host's memory limit, the ProgID,
// the label that names the device.
#include "runner/command_line.h"
#include "runner/run_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using runner::CommandLine;
using runner::parseCommandLine;

TEST(RunCommandLine, TheHostMemoryIsTakenInMiB) {
    // Without the option the value is 0. Both ways of writing it, as two arguments and with "=",
    // are covered, before and after the file name. 16 and 16777216 are the ends of the accepted
    // range and must pass.
    const struct {
        std::vector<std::string> arguments;
        std::uint64_t mebibytes;
    } cases[] = {
        {{"a.json"}, 0},
        {{"--host-memory", "512", "a.json"}, 512},
        {{"--host-memory=16", "a.json"}, 16},
        {{"a.json", "--host-memory", "16777216"}, 16777216},
        {{"--host-memory", "300", "--replay", "t.jsonl"}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const CommandLine line = parseCommandLine(c.arguments);
        // The check asks for a valid line and not for Action::Run, since the last case asks for a
        // replay instead of a scenario.
        EXPECT_NE(line.action, CommandLine::Action::Invalid) << line.error;
        EXPECT_EQ(line.hostMemoryMiB, c.mebibytes);
    }
}

TEST(RunCommandLine, ABadHostMemoryIsAUsageError) {
    // 15 and 16777217 lie one outside the range. The 23-digit number does not fit into 64 bits and
    // must be refused, not wrapped or clamped. A unit suffix or a leading space makes the text
    // invalid, so the whole argument has to be digits. A missing value is reported like an empty
    // one. The last case has a valid number and fails because of the option it is combined with.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--host-memory", "abc", "a.json"},
         "--host-memory needs a whole number of MiB from 16 to 16777216, got \"abc\""},
        {{"--host-memory", "15", "a.json"}, "got \"15\""},
        {{"--host-memory", "0", "a.json"}, "got \"0\""},
        {{"--host-memory", "-512", "a.json"}, "got \"-512\""},
        {{"--host-memory", "16777217", "a.json"}, "got \"16777217\""},
        {{"--host-memory", "99999999999999999999999", "a.json"}, "got \"99999999999999999999999\""},
        {{"--host-memory", "512M", "a.json"}, "got \"512M\""},
        {{"--host-memory", " 512", "a.json"}, "got \" 512\""},
        {{"--host-memory="}, "got \"\""},
        {{"a.json", "--host-memory"}, "got \"\""},
        {{"--in-process", "--host-memory", "512", "a.json"},
         "--host-memory limits the component host; --in-process runs the component without one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, CommandLine::Action::Invalid);
        // A search and not a comparison, because most cases give just the part of the message that
        // quotes the bad value.
        EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    }
}

TEST(RunCommandLine, TheUsageNamesTheHostMemory) {
    EXPECT_NE(runner::usageText().find("--host-memory MIB"), std::string::npos);
}

TEST(RunCommandLine, TheProgIdIsTheDriversUnlessAnotherIsNamed) {
    EXPECT_EQ(parseCommandLine({"a.json"}).progId, "AddIn.tarvik_v2019y");
    // The names go to the edges of the accepted form: a single letter, then digits, underscores
    // and dots after the first letter, and a name of 26 + 13 = 39 characters, the longest allowed.
    for (const std::string progId : {"Scripting.Dictionary", "VBScript.RegExp", "A", "x_1.y2.Z",
                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm"}) {
        const CommandLine line = parseCommandLine({"--progid", progId, "a.json"});
        EXPECT_NE(line.action, CommandLine::Action::Invalid) << line.error;
        EXPECT_EQ(line.progId, progId);
        EXPECT_EQ(parseCommandLine({"--progid=" + progId, "--replay", "t.jsonl"}).progId, progId);
    }
}

TEST(RunCommandLine, ABadProgIdIsAUsageError) {
    // An empty value and a missing one get the same message. The first character must be an ASCII
    // letter, which turns away a digit, a path that starts with dots and a Cyrillic word alike.
    // The escape character is quoted as \x1B, so the message does not send it to the terminal. The
    // last name has 26 + 14 = 40 characters, one too many.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--progid", "", "a.json"}, "--progid needs a ProgID"},
        {{"a.json", "--progid"}, "--progid needs a ProgID"},
        {{"--progid", "1Dictionary", "a.json"}, "--progid: \"1Dictionary\" does not start with a letter"},
        {{"--progid", "Scripting Dictionary", "a.json"},
         "--progid: \"Scripting Dictionary\" holds a character a ProgID does not have"},
        {{"--progid", "../../lib.so", "a.json"}, "does not start with a letter"},
        {{"--progid", "Словарь", "a.json"}, "does not start with a letter"},
        {{"--progid", "A\x1b[2J", "a.json"}, "\"A\\x1B[2J\" holds a character"},
        {{"--progid", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "a.json"},
         "is 40 characters long; a ProgID is at most 39"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, CommandLine::Action::Invalid);
        EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    }
    EXPECT_NE(runner::usageText().find("[--progid PROGID]"), std::string::npos);
}

TEST(RunCommandLine, TheLabelNamesTheDeviceInTheSuitesAndTheProperties) {
    // Spaces, brackets and letters outside ASCII are accepted. The third label is exactly
    // maxLabelBytes long, the longest that passes; one byte more is refused in the test of bad
    // labels.
    for (const std::string& label :
         std::vector<std::string>{"kassa-2", "Касса №2 (зал)", std::string(runner::maxLabelBytes, 'k')}) {
        const CommandLine line = parseCommandLine({"--label", label, "shop/shift.json"});
        ASSERT_EQ(line.action, CommandLine::Action::Run) << line.error;
        EXPECT_EQ(line.label, label);
        // The label goes before the path with a colon and a space, so the same scenario run on two
        // devices gives two suite names.
        EXPECT_EQ(runner::suiteName("shop/shift.json", line.label), label + ": shop/shift");
        const auto properties = runner::runProperties(line, "shop/shift.json", nullptr);
        EXPECT_NE(std::find(properties.begin(), properties.end(),
                            std::pair<std::string, std::string>("label", label)),
                  properties.end());
    }
    EXPECT_EQ(parseCommandLine({"--label=kassa-2", "--replay", "t.jsonl"}).label, "kassa-2");
}

// The device property says whether the file had a register of its own.
TEST(RunCommandLine, TheDevicePropertyNamesWhichNewRegister) {
    // The bare --fresh-device does not take the next argument as its value: a.json stays the
    // scenario. The value "each" has to be joined with "=".
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> device; // none: no such property
    } cases[] = {
        {{"a.json"}, std::nullopt},
        {{"--fresh-device", "a.json"}, "a new register for the whole run (--fresh-device)"},
        {{"--fresh-device=each", "a.json"}, "a new register for this file (--fresh-device=each)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const CommandLine line = parseCommandLine(c.arguments);
        ASSERT_EQ(line.action, CommandLine::Action::Run) << line.error;
        const auto properties = runner::runProperties(line, "a.json", nullptr);
        const auto device = std::find_if(properties.begin(), properties.end(),
                                         [](const auto& property) { return property.first == "device"; });
        // Turns a property that was not found into an empty optional, so that a missing property
        // and one with an empty text do not compare equal.
        EXPECT_EQ(device == properties.end() ? std::nullopt : std::optional<std::string>(device->second),
                  c.device);
    }
}

TEST(RunCommandLine, ALabelThatDoesNotPrintIsAUsageError) {
    // Positions count bytes from 1, so the newline after "line" is at byte 5. U+202E is a valid
    // character but an invisible one that reverses the text after it, and it is named by its code
    // point. C3 begins a two-byte sequence that never ends, so the fault is reported at that byte,
    // 4. The last label is one byte over the limit.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--label", "", "a.json"}, "--label needs a text"},
        {{"--label", "a\x1b[2Jb", "a.json"}, "--label: a character that does not print (\\x1B) at byte 2"},
        {{"--label", "line\nbreak", "a.json"}, "--label: a character that does not print (\\x0A) at byte 5"},
        {{"--label", "\xE2\x80\xAEtxt", "a.json"},
         "--label: a character that does not print (\\u202E) at byte 1"},
        {{"--label", "caf\xC3", "a.json"}, "--label: not UTF-8 at byte 4"},
        {{"--label", std::string(runner::maxLabelBytes + 1, 'k'), "a.json"},
         "--label: longer than 200 bytes"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, CommandLine::Action::Invalid) << c.error;
        EXPECT_EQ(line.error, c.error);
    }
}

// Two folders' shift.json are two suites; the name is the path as given,
// tidied, without its extension.
TEST(RunCommandLine, SuiteNamesCarryTheScenariosPath) {
    // No label is given here, so no prefix appears. The path is tidied by its text, which turns
    // ./shop/../shop into shop, and an absolute path stays absolute. Just the last extension goes:
    // day.v2.json becomes day.v2.
    const struct {
        const char* input;
        const char* suite;
    } cases[] = {
        {"shift.json", "shift"},
        {"kassa-1/shift.json", "kassa-1/shift"},
        {"kassa-2/shift.json", "kassa-2/shift"},
        {"./shop/../shop/day.v2.json", "shop/day.v2"},
        {"/srv/ci/shift.json", "/srv/ci/shift"},
        {"trace.jsonl", "trace"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner::suiteName(c.input), c.suite) << c.input;
}

} // namespace
