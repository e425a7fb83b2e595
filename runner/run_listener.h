#pragma once
// The one stream of events a run tells: the scenario run, the comparison
// and the trace replay emit it; the console, the report keeper and the JUnit
// report listen to it. In order: for each run (a scenario, a trace)
// runBegun, then for each step stepStarting (only when it runs) and
// stepFinished (every step, run or not), then runEnded; endedEarly whenever
// the whole session stops (an interruption, a component that cannot be
// made); sessionEnded once at the end, with every run as it stands.
//
// A listener overrides what it needs. endedEarly and sessionEnded may come
// from another thread (a forced stop on a signal): a listener that hears
// them keeps its own lock.

#include "run_result.h"

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace runner {

struct RunBegun {
    std::size_t index = 0;              // of the run in the session, from 0
    std::size_t count = 1;              // the runs of the session
    std::string source;                 // the scenario's or the trace's file
    const RunResult* planned = nullptr; // every step, none run yet
};

struct StepStarting {
    std::size_t number = 0; // of the step in the run, counted from 1
    std::size_t count = 0;  // the steps of the run
    std::string title;      // what the step does ("Sale", "read ModeVx")
    std::string name;       // the step's own name; may be empty
};

class RunListener {
public:
    virtual ~RunListener() = default;
    virtual void runBegun(const RunBegun&) {}
    virtual void stepStarting(const StepStarting&) {}
    virtual void stepFinished(const StepResult&) {}
    virtual void runEnded(const RunResult&) {}
    // The session ends here for `cause`: the step running (else the next
    // one) is an error, every step not run yet is skipped.
    virtual void endedEarly(const std::string& /*cause*/) {}
    virtual void sessionEnded(const std::vector<RunResult>& /*runs*/) {}
};

// Tells every listener added, in the order added. Once the session has
// ended early, what the run still does (the step that was running finishes)
// is no longer told: the session stands where it ended.
class RunListeners : public RunListener {
public:
    RunListeners() = default;
    RunListeners(std::initializer_list<RunListener*> listeners) : listeners_(listeners) {}
    // Before the run begins (not while another thread may tell an event).
    void add(RunListener& listener) { listeners_.push_back(&listener); }

    void runBegun(const RunBegun& event) override { tellOfRun(&RunListener::runBegun, event); }
    void stepStarting(const StepStarting& event) override { tellOfRun(&RunListener::stepStarting, event); }
    void stepFinished(const StepResult& result) override { tellOfRun(&RunListener::stepFinished, result); }
    void runEnded(const RunResult& run) override { tellOfRun(&RunListener::runEnded, run); }
    void endedEarly(const std::string& cause) override {
        ended_ = true;
        tell(&RunListener::endedEarly, cause);
    }
    void sessionEnded(const std::vector<RunResult>& runs) override { tell(&RunListener::sessionEnded, runs); }

private:
    template <class Event> void tell(void (RunListener::*event)(const Event&), const Event& what) {
        for (auto* listener : listeners_)
            (listener->*event)(what);
    }
    template <class Event> void tellOfRun(void (RunListener::*event)(const Event&), const Event& what) {
        if (!ended_)
            tell(event, what);
    }

    std::vector<RunListener*> listeners_;
    std::atomic<bool> ended_ = false;
};

} // namespace runner
