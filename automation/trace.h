#pragma once
// The call trace: a record of everything that crosses the automation
// boundary, one JSON object per line, for the people who test a driver and
// for the driver's maker. Tracing is a decorator around any Dispatch, so the
// layers above it do not know whether they are traced; without a trace the
// decorator is simply not there.

#include "dispatch.h"
#include "object_factory.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

// Where trace lines go. Each line is one complete JSON object without the
// line break.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void write(std::string_view line) = 0;
};

// Writes lines to a file, replacing what it held, and flushes each line so
// that the trace is complete up to the last access even if the program ends
// abruptly. The trace can hold customer data (phones, e-mail addresses, INNs),
// so a file it creates or replaces is readable and writable by its owner only.
// A line that cannot be written (a full disk, a device that refuses writes)
// is reported on `errors` at once, the first time only; the program goes on
// and failed() tells it afterwards.
class TraceFile : public TraceSink {
public:
    // Throws automation::Error when the file cannot be opened for writing.
    // `program` names the program in the message on `errors`.
    explicit TraceFile(const std::filesystem::path& file, std::ostream& errors = std::cerr,
                       std::string program = "drvtest");
    void write(std::string_view line) override;
    bool failed() const { return failed_; }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::filesystem::path path_;
    std::unique_ptr<std::FILE, Closer> out_;
    std::ostream& errors_;
    std::string program_;
    bool failed_ = false;
};

// A secret's value is written as maskedValue when it is the configured one,
// as differentMaskedValue when it is another: whether the operator typed the
// right password shows, the password does not.
inline constexpr std::string_view maskedValue = "***";
inline constexpr std::string_view differentMaskedValue = "***x";
// Whether a secret member's value is the configured secret. Without one
// every value is written as maskedValue.
using SecretMatcher = std::function<bool(const Variant&)>;

// What the trace keeps out of the clear. The layer that knows the members
// (the driver's command catalogue) names them; the trace only masks.
struct TraceSecrets {
    std::vector<std::u16string> members; // whose values are secrets
    SecretMatcher isConfigured;
    // The comparison ignores ASCII case, as member lookup does.
    bool isSecretMember(std::u16string_view member) const;
};

// One argument of a traced access: its kind as sent (with the by-reference
// flag) and its plain value before and, for a by-reference one, after the call.
struct TracedArg {
    std::uint16_t vt = 0;
    Variant sent;
    std::optional<Variant> after;
};

// One member access as the trace writes it. Times come from outside so that
// the record can be built (and tested) independently of the clock.
struct TraceRecord {
    std::chrono::system_clock::time_point time;
    std::u16string member;
    std::optional<std::uint32_t> flags; // none when the name lookup failed
    std::vector<TracedArg> args;
    std::optional<Variant> result; // none when no result was asked for or the call failed
    Status status = status::ok;
    std::u16string description; // the component's exception description, or the host's account of a failure
    std::chrono::microseconds duration{0};
};

// The JSON line of one access, e.g.
// {"time":"2024-05-01T09:30:00.123456Z","member":"NamePort","kind":"put",
//  "args":[{"vt":"VT_BSTR|VT_BYREF","byref":true,"value":"COM1","after":"COM1"}],
//  "result":null,"status":"0x00000000","status_name":"S_OK","description":"","duration_us":14}
std::string traceLine(const TraceRecord& record, const TraceSecrets& secrets = {});

// A Dispatch that passes every call on to the wrapped one and writes one
// trace record per member access (the name lookup and the invoke together).
// A failed lookup is recorded on its own, with the kind "lookup".
class TracingDispatch : public Dispatch {
public:
    // `secrets` says which values are masked; the caller names them always,
    // so that no trace writes a password in the clear by omission.
    TracingDispatch(std::unique_ptr<Dispatch> inner, std::shared_ptr<TraceSink> sink, TraceSecrets secrets);

    Status lookup(std::u16string_view name, DispId& id) override;
    Status invoke(DispId id, std::uint32_t flags, std::span<Variant> args, Variant* result,
                  ExceptionInfo& exception) override;

private:
    using Clock = std::chrono::steady_clock;

    std::unique_ptr<Dispatch> inner_;
    std::shared_ptr<TraceSink> sink_;
    TraceSecrets secrets_;
    std::map<DispId, std::u16string> names_;
    // The lookup that precedes an invoke counts towards the access's time.
    std::optional<std::pair<DispId, Clock::time_point>> pendingLookup_;
    std::chrono::system_clock::time_point pendingWallTime_;
};

// Wraps every object the inner factory creates in a TracingDispatch that
// writes to the one shared sink.
class TracingObjectFactory : public ObjectFactory {
public:
    TracingObjectFactory(ObjectFactory& inner, std::shared_ptr<TraceSink> sink, TraceSecrets secrets);
    std::unique_ptr<Dispatch> create(const std::string& progId) override;
    void setOwnerWindow(std::uint64_t window) override { inner_.setOwnerWindow(window); }

private:
    ObjectFactory& inner_;
    std::shared_ptr<TraceSink> sink_;
    TraceSecrets secrets_;
};

// The trace file the bench was asked for: the --trace option's value when
// given, else `fromEnvironment` (DRVTEST_TRACE); empty for no trace.
std::filesystem::path chosenTraceFile(const std::string& optionValue,
                                      const std::filesystem::path& fromEnvironment);

} // namespace automation
