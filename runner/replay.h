#pragma once
// Replaying a call trace: every member access the trace records is issued
// again against a component, and what comes back is compared with what the
// trace saw (a regression check between two versions of a driver).

#include "run_listener.h"

#include "automation/dispatch.h"
#include "automation/trace.h"

#include <functional>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace runner {

// A trace that does not read; what() names the line and the field.
class TraceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TraceReplay {
public:
    // Reads the whole trace first, so that a bad one is refused before
    // anything reaches a component. Masked values of secret members are
    // replaced by `password`. Throws TraceError.
    TraceReplay(std::istream& trace, std::u16string password);

    struct Difference {
        std::size_t line = 0; // in the trace, counted from 1
        std::string access;   // e.g. "NamePort (put)"
        std::string what;     // e.g. "status: was 0x00000000 S_OK, now 0x80020009 DISP_E_EXCEPTION"
    };
    using DifferenceSink = std::function<void(const Difference&)>;

    // Issues every access against `object`; each line that the new trace
    // writes also goes to `trace` when given. The accesses of an `ignored`
    // member (ASCII case ignored, as member lookup does) are issued but not
    // compared: volatile ones, such as the clock. Returns the number of
    // accesses that differ.
    std::size_t run(std::unique_ptr<automation::Dispatch> object, const DifferenceSink& onDifference,
                    std::shared_ptr<automation::TraceSink> trace = nullptr,
                    const std::vector<std::u16string>& ignored = {}) const;

    // As run(), telling `listener` of each access as a step of `run` (as
    // plannedRun() makes it): it fails, with each difference, when it came
    // back different.
    std::size_t run(std::unique_ptr<automation::Dispatch> object, RunListener& listener, RunResult& run,
                    std::shared_ptr<automation::TraceSink> trace = nullptr,
                    const std::vector<std::u16string>& ignored = {}) const;

    // The replay as a report shows it: one step per access, named by its
    // line ("line 3: NamePort (put)"), none run yet.
    RunResult plannedRun(std::string suite) const;

    std::size_t accessCount() const { return accesses_.size(); }

    struct Argument {
        std::uint16_t vt = 0;
        automation::Variant value; // plain; a by-reference one is put through a variable
    };
    struct Access {
        std::size_t line = 0;
        std::u16string member;
        std::string kind; // lookup, put, read, method
        std::vector<Argument> arguments;
        std::string recorded; // the line as the trace holds it
    };

    const std::vector<Access>& accesses() const { return accesses_; }

private:
    // Issues every access, calling `before` before it and `after` with what
    // came back different (nothing for an ignored member).
    void replay(std::unique_ptr<automation::Dispatch> object, const std::function<void(std::size_t)>& before,
                const std::function<void(std::size_t, std::vector<std::string>)>& after,
                std::shared_ptr<automation::TraceSink> trace,
                const std::vector<std::u16string>& ignored) const;

    std::vector<Access> accesses_;
};

} // namespace runner
