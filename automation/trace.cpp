#include "automation/trace.h"

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "automation/file_checks.h"
#include "automation/overloaded.h"
#include "platform/clock.h"
#include "platform/files/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace automation {

namespace {

// Expects UTF-8. Bytes from 0x80 up are copied as they are, which JSON allows; control characters
// must be escaped, which also keeps a record on a single line.
std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string jsonString(std::u16string_view text) {
    // Unpaired surrogates become U+FFFD on the way, so the line remains valid UTF-8.
    return jsonString(std::string_view(toUtf8(text)));
}

std::string jsonNumber(double value) {
    // JSON has no NaN or infinities; they go as text so the line stays valid.
    if (!std::isfinite(value)) {
        return jsonString(std::string_view(std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity"));
    }
    char text[32];
    // Seventeen significant digits are enough to read back the very same double, at the price of
    // 0.1 showing as 0.10000000000000001. The longest result has 24 characters.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The value a variant stands for; a by-reference one is read through its
// target (a reference without a target stays as it is).
Variant plainValue(const Variant& v) {
    return visitValue(v, [&](const auto& x) -> Variant {
        // Decided at compile time for each alternative of the variant: those with a target member
        // are the references. The target's value is copied out, so the record does not follow
        // later writes to it.
        if constexpr (requires { x.target; }) {
            return x.target != nullptr ? Variant(*x.target) : v;
        } else {
            return v;
        }
    });
}

// Amounts and dates go as text: an amount keeps every decimal, a date reads
// as one (and both read back exactly).
std::string jsonValue(const Variant& v) {
    return visitValue(v, Overloaded{
                             [](std::monostate) { return std::string("null"); },
                             [](Null) { return std::string("null"); },
                             [](std::int16_t x) { return std::to_string(x); },
                             [](Currency x) { return jsonString(std::u16string_view(currencyText(x))); },
                             [](Date x) { return jsonString(std::u16string_view(dateText(x))); },
                             [](std::int32_t x) { return std::to_string(x); },
                             [](std::uint8_t x) { return std::to_string(static_cast<unsigned>(x)); },
                             [](std::int64_t x) { return std::to_string(x); },
                             [](bool x) { return std::string(x ? "true" : "false"); },
                             [](double x) { return jsonNumber(x); },
                             [](const std::u16string& x) { return jsonString(std::u16string_view(x)); },
                             [](ErrorCode x) { return jsonString(std::string_view(statusHex(x.code))); },
                             // Only a reference without a target is left after plainValue.
                             [](const auto&) { return std::string("null"); },
                         });
}

// With a matcher, the choice of mask tells whether the value was the configured one without
// showing either. Without a matcher the ordinary mask is used.
std::string shownValue(const Variant& v, bool secret, const SecretMatcher& isConfigured) {
    if (!secret)
        return jsonValue(v);
    return jsonString(!isConfigured || isConfigured(v) ? maskedValue : differentMaskedValue);
}

// Missing flags mean that the call ended at the lookup. The order counts when several flags are
// set: put wins over read, and a call flagged as both method and property read is a "read".
std::string_view kindOf(const std::optional<std::uint32_t>& flags) {
    if (!flags) {
        return "lookup";
    }
    if (*flags & invokePropertyPut) {
        return "put";
    }
    if (*flags & invokePropertyGet) {
        return "read";
    }
    return "method";
}

std::string isoTime(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch());
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    auto micros = sinceEpoch - seconds;
    if (micros.count() < 0) {
        seconds -= std::chrono::seconds(1);
        micros += std::chrono::seconds(1);
    }
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    const std::tm utc = platform::utcCalendar(whole);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%06lldZ", static_cast<long long>(micros.count()));
    return text;
}

// A FIFO in the trace file's place would block the open until someone reads
// it; a folder would fail with an unhelpful cause.
const std::filesystem::path& checkedTraceFile(const std::filesystem::path& file) {
    (void)isRegularFileOrAbsent(file, "trace file");
    return file;
}

} // namespace

TraceFile::TraceFile(const std::filesystem::path& file, std::ostream& errors, std::string program)
    : path_(file), errors_(errors), program_(std::move(program)) {
    std::string why;
    // A file it creates or finds is left readable by its owner only; a link
    // another user planted in a shared folder is not followed.
    out_.reset(files::openOwnerOnlyForWriting(checkedTraceFile(file), why));
    if (!out_)
        throw Error(status::fail, "cannot write the trace file " + file.string() + ": " + why);
}

void TraceFile::write(std::string_view line) {
    std::FILE* out = out_.get();
    // Flushed after each line, so the lines already written survive if the program ends abruptly.
    const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size() &&
                         std::fputc('\n', out) != EOF && std::fflush(out) == 0;
    if (written)
        return;
    // Saved at once, since the calls that follow may change errno.
    const int cause = errno;
    std::clearerr(out);
    // Only the first failure is reported. The stream's error state is cleared, so later lines are
    // still tried, for instance once the disk has room again.
    if (!failed_) {
        failed_ = true;
        errors_ << program_ << ": cannot write the trace file " << path_.string() << ": "
                << std::strerror(cause) << "; the trace is incomplete from here on" << std::endl;
    }
}

bool TraceSecrets::isSecretMember(std::u16string_view member) const {
    return std::any_of(members.begin(), members.end(), [member](const std::u16string& secret) {
        return equalIgnoringAsciiCase(member, secret);
    });
}

std::string traceLine(const TraceRecord& record, const TraceSecrets& secrets) {
    const bool secret = secrets.isSecretMember(record.member);
    const SecretMatcher& isConfigured = secrets.isConfigured;
    std::string line = "{\"time\":" + jsonString(std::string_view(isoTime(record.time)));
    line += ",\"member\":" + jsonString(std::u16string_view(record.member));
    line += ",\"kind\":" + jsonString(kindOf(record.flags));
    line += ",\"args\":[";
    for (std::size_t i = 0; i < record.args.size(); ++i) {
        const TracedArg& arg = record.args[i];
        const bool byRef = (arg.vt & byRefFlag) != 0;
        line += i == 0 ? "{" : ",{";
        line += "\"vt\":" + jsonString(std::string_view(kindName(arg.vt)));
        line += ",\"byref\":";
        line += byRef ? "true" : "false";
        line += ",\"value\":" + shownValue(arg.sent, secret, isConfigured);
        if (arg.after) {
            line += ",\"after\":" + shownValue(*arg.after, secret, isConfigured);
        }
        line += "}";
    }
    line += "],\"result\":";
    if (record.result) {
        line += "{\"vt\":" + jsonString(std::string_view(kindName(record.result->vt())));
        line += ",\"value\":" + shownValue(*record.result, secret, isConfigured) + "}";
    } else {
        line += "null";
    }
    line += ",\"status\":" + jsonString(std::string_view(statusHex(record.status)));
    line += ",\"status_name\":" + jsonString(std::string_view(statusName(record.status)));
    line += ",\"description\":" + jsonString(std::u16string_view(record.description));
    line += ",\"duration_us\":" + std::to_string(record.duration.count()) + "}";
    return line;
}

TracingDispatch::TracingDispatch(std::unique_ptr<Dispatch> inner, std::shared_ptr<TraceSink> sink,
                                 TraceSecrets secrets)
    : inner_(std::move(inner)), sink_(std::move(sink)), secrets_(std::move(secrets)) {}

Status TracingDispatch::lookup(std::u16string_view name, DispId& id) {
    const auto wallTime = std::chrono::system_clock::now();
    const auto start = Clock::now();
    const Status s = inner_->lookup(name, id);
    if (failed(s)) {
        pendingLookup_.reset();
        TraceRecord record;
        record.time = wallTime;
        record.member = std::u16string(name);
        record.status = s;
        record.duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        sink_->write(traceLine(record, secrets_));
        return s;
    }
    names_[id] = std::u16string(name);
    pendingLookup_.emplace(id, start);
    pendingWallTime_ = wallTime;
    return s;
}

Status TracingDispatch::invoke(DispId id, std::uint32_t flags, std::span<Variant> args, Variant* result,
                               ExceptionInfo& exception) {
    TraceRecord record;
    auto start = Clock::now();
    record.time = std::chrono::system_clock::now();
    if (pendingLookup_ && pendingLookup_->first == id) {
        start = pendingLookup_->second;
        record.time = pendingWallTime_;
    }
    const bool lookedUp = pendingLookup_ && pendingLookup_->first == id;
    pendingLookup_.reset();
    const auto name = names_.find(id);
    if (!lookedUp && id == defaultMemberId)
        record.member = defaultMemberName;
    else
        record.member = name != names_.end() ? name->second : u"#" + fromUtf8(std::to_string(id));
    record.flags = flags;
    record.args.reserve(args.size());
    for (const Variant& arg : args) {
        record.args.push_back(TracedArg{arg.vt(), plainValue(arg), std::nullopt});
    }

    const Status s = inner_->invoke(id, flags, args, result, exception);

    record.duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].isByRef()) {
            record.args[i].after = plainValue(args[i]);
        }
    }
    if (result != nullptr && !failed(s)) {
        record.result = *result;
    }
    record.status = s;
    // The component's own description, or what the host found wrong: a
    // calling rule the component broke, the component's end.
    if (failed(s)) {
        record.description = exception.description;
    }
    sink_->write(traceLine(record, secrets_));
    return s;
}

TracingObjectFactory::TracingObjectFactory(ObjectFactory& inner, std::shared_ptr<TraceSink> sink,
                                           TraceSecrets secrets)
    : inner_(inner), sink_(std::move(sink)), secrets_(std::move(secrets)) {}

std::unique_ptr<Dispatch> TracingObjectFactory::create(const std::string& progId) {
    return std::make_unique<TracingDispatch>(inner_.create(progId), sink_, secrets_);
}

std::filesystem::path chosenTraceFile(const std::string& optionValue,
                                      const std::filesystem::path& fromEnvironment) {
    if (!optionValue.empty()) {
        return optionValue;
    }
    return fromEnvironment;
}

} // namespace automation
