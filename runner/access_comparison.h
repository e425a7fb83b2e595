#pragma once
// Two records of one member access (call trace lines) compared as the
// replay and the side-by-side comparison compare them: the status, the
// result and each by-reference argument's value after the call, and on
// request each argument as sent.

#include "session/scenario/strict_json.h"

#include "automation/trace.h"

#include <memory>

#include <string>
#include <string_view>
#include <vector>

namespace runner {

// How the two records are named in the differences: "was" and "now" for a
// replay ("status: was 0x00000000 S_OK, now ..."), "driver" and "reference"
// for a comparison.
struct RecordNames {
    std::string_view first;
    std::string_view second;
};

struct AccessComparison {
    RecordNames names;
    bool argumentsSent = false; // also each argument's kind and value as sent
};

// Each difference between two records of the same access, for a person;
// empty when they agree.
std::vector<std::string> accessDifferences(const Json& first, const Json& second,
                                           const AccessComparison& how);

// Keeps the trace lines written since it was last cleared, passing each on
// to `next` (the trace file) when there is one.
class TraceCapture : public automation::TraceSink {
public:
    explicit TraceCapture(std::shared_ptr<automation::TraceSink> next = nullptr) : next_(std::move(next)) {}
    void write(std::string_view line) override {
        lines.emplace_back(line);
        if (next_)
            next_->write(line);
    }
    std::vector<std::string> lines;

private:
    std::shared_ptr<automation::TraceSink> next_;
};

// A field of a record as the differences show it: a status with its name,
// a value with its kind.
std::string shownField(const Json& record, std::string_view key);

} // namespace runner
