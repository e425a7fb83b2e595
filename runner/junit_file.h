#pragma once
// The JUnit report file of a run: red until the run proves green. It is put
// in place at the start, saying that the run did not finish, so that a run
// that ends any other way (killed, crashed, stopped by its component) never
// leaves an earlier green report behind; only a finished run replaces it.

#include "run_listener.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace runner {

class JUnitFile : public RunListener {
public:
    // `file` empty: no report was asked for, and every write succeeds.
    explicit JUnitFile(std::string file);

    // Puts a report saying that the run did not finish, for `why`. False
    // (after saying so on standard error) when it cannot be written.
    bool markUnfinished(const std::string& why) const;

    // Writes the report of `runs`, once: the first caller's report stays
    // (the run's end or the interruption's), and later callers get the
    // first one's answer. False (after saying so) when it could not be
    // written.
    bool finish(const std::vector<RunResult>& runs);

    // The session's report, as finish() writes it.
    void sessionEnded(const std::vector<RunResult>& runs) override { (void)finish(runs); }

    const std::string& file() const { return file_; }

private:
    bool write(const std::vector<RunResult>& runs) const;

    std::string file_;
    std::mutex mutex_;
    std::optional<bool> finished_;
};

// What an unfinished run's report holds: one test case in error.
RunResult unfinishedRun(const std::string& why);

} // namespace runner
