/*
 * Reads a recorded call trace into typed accesses, issues them one after another against a
 * component, and compares each answer with the recorded one. The constructor parses and checks the
 * whole trace, so replaying needs no further checks of the input's form. replay() holds the single
 * loop; both run() methods wrap it with callbacks, one reporting plain differences, the other
 * filling the steps of a RunResult and telling a listener. The comparison is made between trace
 * lines: the component is wrapped so that it writes a new trace, and the line captured for an
 * access is set against the recorded text.
 */
#include "replay.h"

#include "access_comparison.h"
#include "session/scenario/strict_json.h"

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "automation/variant.h"
#include "driver/bench_settings.h"
#include "driver/trace_secrets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>

namespace runner {

namespace {

using automation::Variant;
using automation::VarKind;

// Carries the line number into the parsing helpers, so that what they refuse becomes a TraceError
// beginning with "line N: ". As fail() does not return, a helper with a result can end on it.
struct LinePlace {
    std::size_t line;
    [[noreturn]] void fail(const std::string& problem) const {
        throw TraceError("line " + std::to_string(line) + ": " + problem);
    }
};

// Takes off a "|VT_BYREF" ending, compares the rest with the name kindName gives for each kind
// listed, and puts the flag back on the number found. A kind that is not in the list is refused,
// even if the automation library has a name for it.
std::uint16_t kindNumber(const LinePlace& place, const std::string& name) {
    std::string_view base = name;
    std::uint16_t flags = 0;
    if (constexpr std::string_view byRef = "|VT_BYREF"; base.ends_with(byRef)) {
        base.remove_suffix(byRef.size());
        flags = automation::byRefFlag;
    }
    for (const auto kind :
         {VarKind::Empty, VarKind::Null, VarKind::Int16, VarKind::Int32, VarKind::Double, VarKind::Currency,
          VarKind::Date, VarKind::Text, VarKind::Error, VarKind::Bool, VarKind::Byte, VarKind::Int64}) {
        if (automation::kindName(static_cast<std::uint16_t>(kind)) == base)
            return static_cast<std::uint16_t>(static_cast<std::uint16_t>(kind) | flags);
    }
    place.fail("unknown value kind \"" + name + "\"");
}

template <typename Integer>
Integer integer(const LinePlace& place, const Json& value, const std::string& what) {
    // A JSON number with a fraction part, such as 3.0, is not taken as whole and falls through to
    // the failure.
    if (value.is_number_integer()) {
        const auto wide = value.get<std::int64_t>();
        // Unsigned numbers are compared in their own type, because a large one turns negative as
        // int64: 18446744073709551615 would become -1 and pass the range check for Int16.
        if (value.is_number_unsigned()
                ? value.get<std::uint64_t>() <= std::numeric_limits<Integer>::max()
                : wide >= std::numeric_limits<Integer>::min() && wide <= std::numeric_limits<Integer>::max())
            return static_cast<Integer>(wide);
    }
    place.fail(what + ": not a whole number in the kind's range");
}

// The password as the kind it was sent as.
Variant secretValue(const LinePlace& place, VarKind kind, const std::u16string& password) {
    // Text takes the password as it stands; the number kinds below need it converted first.
    if (kind == VarKind::Text)
        return Variant(password);
    // A conversion error is swallowed on purpose: it ends in the same failure as a number out of
    // range or a kind not handled here. A password of 3000000000, for example, converts for Int64
    // but is refused for Int32. The message names the kind and never shows the password.
    try {
        const auto number = automation::toInt64(Variant(password));
        if (kind == VarKind::Int32 && number >= std::numeric_limits<std::int32_t>::min() &&
            number <= std::numeric_limits<std::int32_t>::max())
            return Variant(static_cast<std::int32_t>(number));
        if (kind == VarKind::Int64)
            return Variant(number);
    } catch (const automation::Error&) {
    }
    place.fail("the masked value is sent as " + automation::kindName(static_cast<std::uint16_t>(kind)) +
               ", but the bench's operator password does not convert to it");
}

// Builds the value in its base kind, without the by-reference flag; Variables::bind makes the
// reference later. In the switch, a break means that the JSON value does not suit the kind, and
// leads to the failure at the end.
Variant plainValue(const LinePlace& place, std::uint16_t vt, const Json& value, bool secret,
                   const std::u16string& password, const std::string& what) {
    const auto kind = static_cast<VarKind>(vt & ~automation::byRefFlag);
    // This must come before the switch: a mask is text whatever the kind, so a masked Int32 would
    // otherwise be refused as not a number. For a member that is not secret, the same text is an
    // ordinary value.
    if (secret && value.is_string() && value.get_ref<const std::string&>() == automation::maskedValue)
        return secretValue(place, kind, password);
    // A wrong password replays as one sure to be wrong again.
    if (secret && value.is_string() &&
        value.get_ref<const std::string&>() == automation::differentMaskedValue)
        return secretValue(place, kind, driver::bench_settings::passwordDifferentFrom(password));
    switch (kind) {
    case VarKind::Empty:
        if (value.is_null())
            return Variant();
        break;
    case VarKind::Null:
        if (value.is_null())
            return Variant(automation::Null{});
        break;
    case VarKind::Int16:
        return Variant(integer<std::int16_t>(place, value, what));
    // Currency and Date are accepted only as text, not as JSON numbers; text that does not convert
    // is refused like a value of the wrong type.
    case VarKind::Currency:
        if (value.is_string())
            if (const auto amount =
                    automation::currencyFromText(automation::fromUtf8(value.get_ref<const std::string&>())))
                return Variant(*amount);
        break;
    case VarKind::Date:
        if (value.is_string())
            if (const auto date =
                    automation::dateFromText(automation::fromUtf8(value.get_ref<const std::string&>())))
                return Variant(*date);
        break;
    case VarKind::Int32:
        return Variant(integer<std::int32_t>(place, value, what));
    case VarKind::Byte:
        return Variant(integer<std::uint8_t>(place, value, what));
    case VarKind::Int64:
        return Variant(integer<std::int64_t>(place, value, what));
    case VarKind::Bool:
        if (value.is_boolean())
            return Variant(value.get<bool>());
        break;
    case VarKind::Double:
        // A whole number is accepted too, so 5 becomes 5.0. JSON has no notation for NaN and the
        // infinities, so those three come as text.
        if (value.is_number())
            return Variant(value.get<double>());
        if (value == "NaN")
            return Variant(std::nan(""));
        if (value == "Infinity" || value == "-Infinity")
            return Variant(value == "Infinity" ? HUGE_VAL : -HUGE_VAL);
        break;
    case VarKind::Text:
        if (value.is_string())
            return Variant(automation::fromUtf8(value.get_ref<const std::string&>()));
        break;
    case VarKind::Error:
        if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            std::uint32_t code = 0;
            // from_chars does not take a "0x" prefix, so parsing starts behind it; the min keeps
            // the start inside a text shorter than two characters. The checks that follow need the
            // prefix, at least one digit and nothing left over: "0x80020009" passes, "0x" and
            // "0x8002000G" do not, and "0x1FFFFFFFF" fails because it overflows 32 bits.
            const auto [end, error] = std::from_chars(text.data() + std::min<std::size_t>(2, text.size()),
                                                      text.data() + text.size(), code, 16);
            if (text.starts_with("0x") && text.size() > 2 && error == std::errc() &&
                end == text.data() + text.size())
                return Variant(automation::ErrorCode{static_cast<automation::Status>(code)});
        }
        break;
    }
    place.fail(what + ": the value " + value.dump() + " is not of the kind " + automation::kindName(vt));
}

// The key is checked first because operator[] on a const object must not be used with a missing
// key. The reference returned points into `object`, which has to outlive it.
const Json& member(const LinePlace& place, const Json& object, const char* key) {
    if (!object.contains(key))
        place.fail(std::string("no \"") + key + "\"");
    return object[key];
}

// Checks one trace line field by field and turns it into an Access. Status and result are checked
// but not stored on their own: replay() parses the kept line again to compare them, and a
// malformed one is refused here, before a component is involved.
TraceReplay::Access access(const LinePlace& place, const std::string& line, const std::u16string& password) {
    Json record;
    try {
        record = parseStrictJson(line);
    } catch (const JsonTextError& error) {
        place.fail(error.kind == JsonTextError::Kind::Syntax ? std::string("not JSON: ") + error.what()
                                                             : error.what());
    }
    if (!record.is_object())
        place.fail("not a trace record (an object)");
    TraceReplay::Access out;
    out.line = place.line;
    out.recorded = line;
    const Json& name = member(place, record, "member");
    const Json& kind = member(place, record, "kind");
    if (!name.is_string() || name.get_ref<const std::string&>().empty())
        place.fail("\"member\" is not a member name");
    out.member = automation::fromUtf8(name.get_ref<const std::string&>());
    if (!kind.is_string() || (kind != "lookup" && kind != "put" && kind != "read" && kind != "method"))
        place.fail("\"kind\" is none of lookup, put, read, method");
    out.kind = kind.get<std::string>();
    if (!member(place, record, "status").is_string())
        place.fail("\"status\" is not text");
    const Json& result = member(place, record, "result");
    if (!result.is_null() && !(result.is_object() && result.contains("vt") && result["vt"].is_string()))
        place.fail("\"result\" is neither null nor a value with its \"vt\"");
    const Json& arguments = member(place, record, "args");
    if (!arguments.is_array())
        place.fail("\"args\" is not a list");
    if (out.kind == "put" && arguments.size() != 1)
        place.fail("a put carries exactly one argument");
    // Secrecy belongs to the member, so it holds for each of its arguments.
    const bool secret = driver::traceSecrets().isSecretMember(out.member);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string what = "argument " + std::to_string(i + 1);
        const Json& argument = arguments[i];
        if (!argument.is_object() || !argument.contains("vt") || !argument["vt"].is_string() ||
            !argument.contains("value"))
            place.fail(what + " has no \"vt\" or \"value\"");
        const auto vt = kindNumber(place, argument["vt"].get<std::string>());
        const auto base = static_cast<VarKind>(vt & ~automation::byRefFlag);
        if ((vt & automation::byRefFlag) != 0 &&
            (base == VarKind::Empty || base == VarKind::Null || base == VarKind::Error))
            place.fail(what + ": " + automation::kindName(vt) + " cannot be sent by reference here");
        out.arguments.push_back({vt, plainValue(place, vt, argument["value"], secret, password, what)});
    }
    return out;
}

// Keeps the variables that by-reference arguments point at for one access.
struct Variables {
    std::deque<Variant> variables; // a deque keeps them in place as it grows

    // The reference points to a copy, so whatever the component writes through it leaves the
    // stored access unchanged and the trace can be replayed again. This object must live until the
    // invoke has returned.
    Variant bind(const TraceReplay::Argument& argument) {
        if ((argument.vt & automation::byRefFlag) == 0)
            return argument.value;
        return automation::referenceTo(variables.emplace_back(argument.value));
    }
};

} // namespace

TraceReplay::TraceReplay(std::istream& trace, std::u16string password) {
    std::string line;
    // Blank lines are skipped but still counted, so the numbers in messages match the file.
    for (std::size_t number = 1; std::getline(trace, line); ++number) {
        // getline leaves the carriage return of a CRLF line ending; it is taken off before the
        // line is parsed and kept.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        accesses_.push_back(access(LinePlace{number}, line, password));
    }
    // getline stops in the same way at the end and at a read error; bad() tells the error apart,
    // so a trace cut short is not replayed as if it were whole.
    if (trace.bad())
        throw TraceError("the trace cannot be read");
    // Without this, an empty trace would replay with zero differences and look like a success.
    if (accesses_.empty())
        throw TraceError("the trace records no access");
}

void TraceReplay::replay(std::unique_ptr<automation::Dispatch> object,
                         const std::function<void(std::size_t)>& before,
                         const std::function<void(std::size_t, std::vector<std::string>)>& after,
                         std::shared_ptr<automation::TraceSink> trace,
                         const std::vector<std::u16string>& ignored) const {
    auto sink = std::make_shared<TraceCapture>(std::move(trace));
    automation::TracingDispatch traced(std::move(object), sink, driver::traceSecrets());
    for (std::size_t index = 0; index < accesses_.size(); ++index) {
        const Access& access = accesses_[index];
        before(index);
        // Empties the capture so that the lines found after the access belong to it and not to the
        // one before.
        sink->lines.clear();
        automation::DispId id = 0;
        // The default member is invoked by its id, as it was.
        const bool byDefault = access.member == automation::defaultMemberName;
        if (byDefault)
            id = automation::defaultMemberId;
        // The lookup is made first and gives the id to invoke. The invoke is left out when the
        // lookup fails or when the trace recorded a lookup alone; the default member goes straight
        // to the invoke.
        if ((byDefault || !automation::failed(traced.lookup(access.member, id))) && access.kind != "lookup") {
            // A read sets both the method and the property-get flag, as Automation callers do when
            // the syntax does not tell the two apart. A put passes no result variable below.
            const std::uint32_t flags = access.kind == "put" ? automation::invokePropertyPut
                                        : access.kind == "read"
                                            ? automation::invokeMethod | automation::invokePropertyGet
                                            : automation::invokeMethod;
            Variables variables;
            std::vector<Variant> arguments;
            for (const auto& argument : access.arguments)
                arguments.push_back(variables.bind(argument));
            Variant result;
            automation::ExceptionInfo exception;
            traced.invoke(id, flags, arguments, access.kind == "put" ? nullptr : &result, exception);
        }
        // Tested only after the access was issued, so an ignored member still has its effect on
        // the component. `after` is called with no differences, which keeps it paired with
        // `before` for each access.
        if (std::any_of(ignored.begin(), ignored.end(), [&](const std::u16string& member) {
                return automation::equalIgnoringAsciiCase(std::u16string_view(member),
                                                          std::u16string_view(access.member));
            })) {
            after(index, {});
            continue;
        }
        const Json was = Json::parse(access.recorded);
        std::vector<std::string> differences;
        // A recorded lookup that succeeds now leaves the capture empty, so there are no two
        // records to compare and the difference is put together from the recorded status.
        if (sink->lines.empty()) {
            // Only a failed lookup writes a line without an invoke.
            differences.push_back("status: was " + shownField(was, "status") + ", now the name resolves");
        } else {
            const Json now = Json::parse(sink->lines.back());
            differences = accessDifferences(was, now, AccessComparison{{"was", "now"}});
        }
        after(index, std::move(differences));
    }
}

namespace {

std::string accessName(const TraceReplay::Access& access) {
    return automation::toUtf8(access.member) + " (" + access.kind + ")";
}

} // namespace

std::size_t TraceReplay::run(std::unique_ptr<automation::Dispatch> object, const DifferenceSink& onDifference,
                             std::shared_ptr<automation::TraceSink> trace,
                             const std::vector<std::u16string>& ignored) const {
    std::size_t differing = 0;
    replay(
        std::move(object), [](std::size_t) {},
        [&](std::size_t index, std::vector<std::string> differences) {
            // Each difference is reported on its own, but the access counts once: three differing
            // fields give three calls and add 1 to the result.
            for (const auto& what : differences)
                onDifference(Difference{accesses_[index].line, accessName(accesses_[index]), what});
            differing += differences.empty() ? 0 : 1;
        },
        std::move(trace), ignored);
    return differing;
}

// Access i is reported as run.steps[i], so `run` needs at least one step per access, in the same
// order, as plannedRun() makes it.
std::size_t TraceReplay::run(std::unique_ptr<automation::Dispatch> object, RunListener& listener,
                             RunResult& run, std::shared_ptr<automation::TraceSink> trace,
                             const std::vector<std::u16string>& ignored) const {
    std::size_t differing = 0;
    const std::size_t count = run.steps.size();
    replay(
        std::move(object),
        [&](std::size_t index) {
            listener.stepStarting({index + 1, count, run.steps[index].command, run.steps[index].name});
        },
        [&](std::size_t index, std::vector<std::string> differences) {
            StepResult& step = run.steps[index];
            step.ran = true;
            // Clears the "not run" text of the plan; an access without differences must leave this
            // empty.
            step.unmet.clear();
            for (const auto& what : differences)
                step.unmet += (step.unmet.empty() ? "" : "; ") + what;
            // Moved only after the loop has read it; from here on the count has to look at
            // step.differences, since `differences` no longer holds the list.
            step.differences = std::move(differences);
            differing += step.differences.empty() ? 0 : 1;
            listener.stepFinished(step);
        },
        std::move(trace), ignored);
    return differing;
}

RunResult TraceReplay::plannedRun(std::string suite) const {
    RunResult run;
    run.suite = std::move(suite);
    for (std::size_t i = 0; i < accesses_.size(); ++i) {
        StepResult step;
        step.number = i + 1;
        step.command = accessName(accesses_[i]);
        step.name = "line " + std::to_string(accesses_[i].line) + ": " + step.command;
        // Stands until run() reaches the step, so a report written early shows which accesses were
        // not made.
        step.unmet = "not run";
        run.steps.push_back(std::move(step));
    }
    return run;
}

} // namespace runner
