// The environment read once: a table of environments and the values the
// programs get from them, read through a lookup so that the process's own
// environment is left as it was.
#include "session/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

using Variables = std::map<std::string, std::string>;

// A name missing from the map gives nullopt, while one mapped to an empty text gives that empty
// text, so a case can tell an unset variable from one set empty.
session::Environment environmentOf(const Variables& variables) {
    return session::readEnvironment([&variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end())
            return std::nullopt;
        return found->second;
    });
}

struct Case {
    const char* what;
    Variables variables;
    // Compared field by field in the loop below, so a field added to session::Environment stays
    // unchecked until it gets an EXPECT_EQ of its own there.
    session::Environment expected;
};

// Starts from a default Environment, so a case names just the fields that its variables should
// change. The parameter is a plain function pointer, which means that the lambdas passed here
// cannot capture anything.
session::Environment with(void (*change)(session::Environment&)) {
    session::Environment environment;
    change(environment);
    return environment;
}

TEST(Environment, EachVariableGivesItsValue) {
    const Case cases[] = {
        {"nothing set", {}, {}},
        {"another program's variables",
         {{"DRVTEST_TAPE", "1"}, {"DRVTEST_EMULATOR_CLOCK", "2026-01-01"}},
         {}},
        {"the host", {{"DRVTEST_HOST", "/opt/bench/drvtest-host"}}, with([](auto& e) {
             e.hostProgram = "/opt/bench/drvtest-host";
         })},
        {"the trace", {{"DRVTEST_TRACE", "calls.jsonl"}}, with([](auto& e) { e.traceFile = "calls.jsonl"; })},
        {"an empty trace is none", {{"DRVTEST_TRACE", ""}}, {}},
        {"the wait for an answer", {{"DRVTEST_NOT_ANSWERING_MS", "250"}}, with([](auto& e) {
             e.notAnsweringAfter = std::chrono::milliseconds(250);
         })},
        {"an empty wait is the default", {{"DRVTEST_NOT_ANSWERING_MS", ""}}, {}},
        {"quit when idle, set to anything", {{"DRVTEST_QUIT_WHEN_IDLE", "no"}}, with([](auto& e) {
             // Being set is what counts here: "no" and an empty value both switch it on, whereas
             // an empty trace or wait counts as not set.
             e.quitWhenIdle = true;
         })},
        {"quit when idle, set empty", {{"DRVTEST_QUIT_WHEN_IDLE", ""}}, with([](auto& e) {
             e.quitWhenIdle = true;
         })},
        {"quit after the first frame", {{"DRVTEST_QUIT_AFTER_FIRST_FRAME", "1"}}, with([](auto& e) {
             e.quitAfterFirstFrame = true;
         })},
        {"all at once",
         {{"DRVTEST_HOST", "h"},
          {"DRVTEST_TRACE", "t"},
          {"DRVTEST_NOT_ANSWERING_MS", "15000"},
          {"DRVTEST_QUIT_WHEN_IDLE", "1"},
          {"DRVTEST_QUIT_AFTER_FIRST_FRAME", "1"}},
         with([](auto& e) {
             e.hostProgram = "h";
             e.traceFile = "t";
             e.notAnsweringAfter = std::chrono::milliseconds(15000);
             e.quitWhenIdle = true;
             e.quitAfterFirstFrame = true;
         })},
    };
    for (const auto& c : cases) {
        const auto got = environmentOf(c.variables);
        EXPECT_EQ(got.hostProgram, c.expected.hostProgram) << c.what;
        EXPECT_EQ(got.traceFile, c.expected.traceFile) << c.what;
        EXPECT_EQ(got.notAnsweringAfter, c.expected.notAnsweringAfter) << c.what;
        EXPECT_EQ(got.quitWhenIdle, c.expected.quitWhenIdle) << c.what;
        EXPECT_EQ(got.quitAfterFirstFrame, c.expected.quitAfterFirstFrame) << c.what;
    }
}

// A malformed wait is refused in words that name the variable and the value,
// never taken as the default.
TEST(Environment, AMalformedWaitIsAnErrorNamingTheVariable) {
    // Among these are values that a lenient number parser would let through: a leading blank, a
    // plus sign, a trailing unit. The last one is too large for 64 bits. Zero is refused along
    // with -5, so a wait has to be above zero.
    for (const char* value :
         {"abc", "15s", " 250", "250 ", "+250", "-5", "0", "1.5", "99999999999999999999999"}) {
        try {
            (void)environmentOf({{"DRVTEST_NOT_ANSWERING_MS", value}});
            ADD_FAILURE() << "accepted \"" << value << "\"";
        } catch (const session::EnvironmentError& error) {
            const std::string message = error.what();
            // rfind from position 0 can match only at the start, so this asks that the message
            // begin with the variable's name.
            EXPECT_EQ(message.rfind("DRVTEST_NOT_ANSWERING_MS: ", 0), 0u) << message;
            EXPECT_NE(message.find(std::string("\"") + value + "\""), std::string::npos) << message;
        }
    }
}

// The process's own environment is read, not changed.
TEST(Environment, TheProcessEnvironmentIsReadAsItIs) {
    const char* before = std::getenv("DRVTEST_TRACE");
    // Copied before the call, because the text getenv points to may be changed by later calls. An
    // unset variable and an empty one both become "" here, which fits, as either gives an empty
    // traceFile.
    const std::string kept = before ? before : "";
    const auto environment = session::readProcessEnvironment();
    EXPECT_EQ(environment.traceFile, std::filesystem::path(kept));
    const char* after = std::getenv("DRVTEST_TRACE");
    EXPECT_EQ(after == nullptr, before == nullptr);
    if (after) {
        EXPECT_EQ(std::string(after), kept);
    }
}

} // namespace
