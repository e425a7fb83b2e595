// drvtest-run's command line: the component host's memory limit, the ProgID.
#include "runner/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runner::CommandLine;
using runner::parseCommandLine;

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
        EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    }
}

TEST(RunCommandLine, TheUsageNamesTheHostMemory) {
    EXPECT_NE(runner::usageText().find("--host-memory MIB"), std::string::npos);
}

TEST(RunCommandLine, TheProgIdIsTheDriversUnlessAnotherIsNamed) {
    EXPECT_EQ(parseCommandLine({"a.json"}).progId, "AddIn.tarvik_v2019y");
    for (const std::string progId : {"Scripting.Dictionary", "VBScript.RegExp", "A", "x_1.y2.Z",
                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm"}) {
        const CommandLine line = parseCommandLine({"--progid", progId, "a.json"});
        EXPECT_NE(line.action, CommandLine::Action::Invalid) << line.error;
        EXPECT_EQ(line.progId, progId);
        EXPECT_EQ(parseCommandLine({"--progid=" + progId, "--replay", "t.jsonl"}).progId, progId);
    }
}

TEST(RunCommandLine, ABadProgIdIsAUsageError) {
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

} // namespace
