// drvtest-run's command line: the component host's memory limit.
#include "runner/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runner::CommandLine;
using runner::parseCommandLine;

// Covers the value as a separate argument and after an equals sign, and the option before or after
// the scenario file. Both ends of the range, 16 and 16777216, are accepted. A command line without
// the option yields 0, a value that cannot be asked for, since an explicit 0 is refused.
TEST(RunCommandLine, TheHostMemoryIsTakenInMiB) {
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
        EXPECT_NE(line.action, CommandLine::Action::Invalid) << line.error;
        EXPECT_EQ(line.hostMemoryMiB, c.mebibytes);
    }
}

// The numbers next to the range, 15 and 16777217, are refused, and so are a sign, a unit suffix, a
// leading space and a number too long for 64 bits. An option at the end without a value is
// reported like an empty one.
TEST(RunCommandLine, ABadHostMemoryIsAUsageError) {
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
        // The expected text may be a part of the message, so most rows give just the value quoted
        // back.
        EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    }
}

TEST(RunCommandLine, TheUsageNamesTheHostMemory) {
    EXPECT_NE(runner::usageText().find("--host-memory MIB"), std::string::npos);
}

} // namespace
