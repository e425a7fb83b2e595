#pragma once
// A component loaded into the program's own process can end the program with
// exit() from inside a call, with the status it likes, 0 too: the program
// would then look as if all went well. While the guard is armed, such an end
// is told on standard error with what the program was doing, and the process
// ends with the status the program chose for it.
//
// One guard for the whole process. exit() runs it (it is registered with
// std::atexit when first armed); a component's _exit() or a signal bypasses
// it. The program disarms it before it ends on its own, including by a
// return from main.

#include <functional>
#include <string>

namespace automation::component_exit_guard {

// Hears the account ("the component ended the program during OpenSmen") just
// before the process ends, from the thread that called exit(): the place to
// write what must not be lost (a report). It must not call exit().
using BeforeExit = std::function<void(const std::string& account)>;

// Arms the guard: until disarm(), an end of the program through exit() writes
// "<program>: <account>" and a line break to standard error, runs
// `beforeExit` (when given), flushes the C streams and ends the process at
// once with `status`. Arming an armed guard replaces all three.
void arm(std::string program, int status, BeforeExit beforeExit = {});

// The program ends on its own from now on.
void disarm();

bool armed();

// What the program is doing, for the account: "OpenSmen" gives "the
// component ended the program during OpenSmen"; empty (the start) gives "the
// component ended the program". Kept while disarmed too. Safe from any thread.
void setActivity(std::string activity);

// Sets an activity for its lifetime, then puts the one before it back.
class ActivityScope {
public:
    explicit ActivityScope(std::string activity);
    ~ActivityScope();
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

private:
    std::string before_;
};

} // namespace automation::component_exit_guard
