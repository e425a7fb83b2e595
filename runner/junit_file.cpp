/*
 * Turns a run's outcome into a JUnit file, with failures told on standard error and given back as
 * false.
 */
#include "junit_file.h"

#include "junit.h"
#include "session/output_files.h"

#include <iostream>
#include <sstream>

namespace runner {

RunResult unfinishedRun(const std::string& why) {
    RunResult run;
    run.suite = "drvtest-run";
    StepResult step;
    step.name = "run";
    step.command = "run";
    step.endedRun = true;
    step.unmet = why;
    run.steps.push_back(std::move(step));
    return run;
}

JUnitFile::JUnitFile(std::string file) : file_(std::move(file)) {}

// Takes no lock and leaves finished_ unset, so a later finish() still replaces this report; called
// after finish(), it would overwrite the final one.
bool JUnitFile::markUnfinished(const std::string& why) const {
    return write({unfinishedRun(why)});
}

bool JUnitFile::finish(const std::vector<RunResult>& runs) {
    const std::lock_guard lock(mutex_);
    // A failed write is remembered too and not tried again.
    if (!finished_)
        finished_ = write(runs);
    return *finished_;
}

bool JUnitFile::write(const std::vector<RunResult>& runs) const {
    if (file_.empty())
        return true;
    std::ostringstream report;
    writeJUnit(report, runs);
    const auto problem = writeOutputFile({"JUnit report", file_}, report.str());
    if (!problem)
        return true;
    std::cerr << "drvtest-run: " << *problem << '\n';
    return false;
}

} // namespace runner
