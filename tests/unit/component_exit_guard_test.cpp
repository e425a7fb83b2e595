// A component in the program's own process that calls exit() ends the
// program with the guard's status and its account, never with the status the
// component chose. Each case ends a process: a death test, started afresh.
#include "automation/component_exit_guard.h"
#include "automation/module_host.h"
#include "driver/driver_object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

namespace guard = automation::component_exit_guard;

// Gives the cases below one shared set-up; it holds no state, since arming, activities and module
// loading take place in the child process of each death test.
class ComponentExitGuardTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// One row: the activity in force, the status handed to exit() and the account expected on stderr.
// The status the parent waits for is 3 in every row, so it has no field.
struct Ending {
    const char* name;
    const char* activity;
    int componentStatus;
    const char* account;
};

TEST_F(ComponentExitGuardTest, AnExitWhileArmedEndsWithTheGuardsStatusAndAccount) {
    // The row with status 3 passes the guard's own number, so there only the text on stderr shows
    // that the guard stepped in. An empty activity drops the "during" part of the account.
    const Ending cases[] = {
        {"during a command", "OpenSmen", 0, "the component ended the program during OpenSmen"},
        {"a status of its own", "Sale", 1, "the component ended the program during Sale"},
        {"the status it would have", "Sale", 3, "the component ended the program during Sale"},
        {"doing nothing in particular", "", 0, "the component ended the program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pattern is anchored at both ends, so the child may print the account and nothing
        // else.
        EXPECT_EXIT(
            {
                guard::arm("bench", 3);
                guard::setActivity(c.activity);
                std::exit(c.componentStatus);
            },
            testing::ExitedWithCode(3), std::string("^bench: ") + c.account + "\n$");
    }
}

TEST_F(ComponentExitGuardTest, TheHookHearsTheAccountBeforeTheEnd) {
    // The pattern fixes the order: the guard's line first, then the hook's, then the end with 4.
    // std::exit() does not unwind the stack, so the scope is still open and the activity is still
    // "Close".
    EXPECT_EXIT(
        {
            guard::arm("bench", 4, [](const std::string& account) {
                // The hook gets the bare account, without the "bench: " prefix and the line break.
                std::fprintf(stderr, "report written: %s\n", account.c_str());
            });
            const guard::ActivityScope during("Close");
            std::exit(0);
        },
        testing::ExitedWithCode(4),
        "^bench: the component ended the program during Close\n"
        "report written: the component ended the program during Close\n$");
}

TEST_F(ComponentExitGuardTest, ADisarmedGuardLetsTheProgramEndAsItWill) {
    // Status 8 would mean that disarm() left the guard armed. The empty stderr shows that the hook
    // did not run either.
    EXPECT_EXIT(
        {
            guard::arm("bench", 3, [](const std::string&) { std::fputs("hook ran\n", stderr); });
            guard::disarm();
            if (guard::armed())
                std::_Exit(8);
            std::exit(5);
        },
        testing::ExitedWithCode(5), "^$");
}

TEST_F(ComponentExitGuardTest, AnActivityScopePutsTheOneBeforeBack) {
    // Arming keeps the activity set before it. The inner scope ends at its brace, so the account
    // must name "the start-up" again; status 7 would mean the guard had lost its arming on the
    // way.
    EXPECT_EXIT(
        {
            guard::setActivity("the start-up");
            guard::arm("bench", 3);
            { const guard::ActivityScope during("OpenSmen"); }
            if (!guard::armed())
                std::_Exit(7);
            std::exit(0);
        },
        testing::ExitedWithCode(3), "^bench: the component ended the program during the start-up\n$");
}

TEST_F(ComponentExitGuardTest, TheHostileModuleInProcessEndsTheProgramWithTheGuardsStatus) {
    // The resolver answers with the hostile module for whatever ProgID it is given, so no registry
    // is needed. If the call came back, the extra line on stderr would break the pattern, and
    // disarming first lets the 0 through instead of turning it into the expected 3.
    EXPECT_EXIT(
        {
            ::setenv("DRVTEST_HOSTILE_MODE", "exit0", 1);
            ::setenv("DRVTEST_HOSTILE_AT", "OpenSmen", 1);
            automation::ModuleHost host([](const std::string&) { return DRVTEST_HOSTILE_MODULE; });
            driver::DriverObject component(host.create("AddIn.tarvik_v2019y"));
            guard::arm("bench", 3);
            const guard::ActivityScope during("OpenSmen");
            (void)component.callInt32("OpenSmen");
            std::fputs("the call returned\n", stderr);
            guard::disarm();
            std::exit(0);
        },
        testing::ExitedWithCode(3), "^bench: the component ended the program during OpenSmen\n$");
}

TEST_F(ComponentExitGuardTest, UnarmedTheComponentsExitIsTheProgramsEnd) {
    // What the guard is for: without it the bench would end as the component chose.
    EXPECT_EXIT(
        {
            ::setenv("DRVTEST_HOSTILE_MODE", "exit0", 1);
            ::setenv("DRVTEST_HOSTILE_AT", "OpenSmen", 1);
            automation::ModuleHost host([](const std::string&) { return DRVTEST_HOSTILE_MODULE; });
            driver::DriverObject component(host.create("AddIn.tarvik_v2019y"));
            (void)component.callInt32("OpenSmen");
            std::exit(9);
        },
        testing::ExitedWithCode(0), "^$");
}

} // namespace
