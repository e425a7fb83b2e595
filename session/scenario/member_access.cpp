#include "member_access.h"

#include "automation/error.h"
#include "automation/status.h"

#include <array>
#include <deque>

namespace runner {

namespace {

using automation::Variant;

using automation::VarKind;

struct KindWord {
    VarKind kind;
    const char* word;
    bool byReference; // whether the kind has a by-reference form
};

// The order of help and messages: the kinds scenarios had first, then the rest.
constexpr std::array kindWords{
    KindWord{VarKind::Int32, "int32", true},   KindWord{VarKind::Byte, "uint8", true},
    KindWord{VarKind::Int64, "int64", true},   KindWord{VarKind::Text, "text", true},
    KindWord{VarKind::Int16, "int16", true},   KindWord{VarKind::Bool, "bool", true},
    KindWord{VarKind::Double, "double", true}, KindWord{VarKind::Currency, "currency", true},
    KindWord{VarKind::Date, "date", true},     KindWord{VarKind::Empty, "empty", false},
    KindWord{VarKind::Null, "null", false},
};

constexpr std::string_view referenceSuffix = "_ref";

std::string quoted(std::u16string_view text) {
    return "\"" + automation::toUtf8(text) + "\"";
}

// "VT_I4 5", "VT_BSTR \"abc\"", "VT_NULL": a value as the log and the
// reasons show it.
std::string shown(const Variant& value) {
    try {
        return automation::describe(automation::dereferenced(value));
    } catch (const automation::Error&) {
        return automation::kindName(value.vt()) + " (no value)";
    }
}

std::string shown(const ExpectedValue& value) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::u16string>)
                return quoted(x);
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "true" : "false";
            else if constexpr (std::is_same_v<T, ExactAnswer>)
                return shown(x.value);
            else
                return std::to_string(x);
        },
        value);
}

std::u16string logLine(const std::string& text) {
    return automation::fromUtf8(text);
}

} // namespace

std::string_view kindWord(MemberAccess::Kind kind) {
    switch (kind) {
    case MemberAccess::Kind::Read:
        return "read";
    case MemberAccess::Kind::Put:
        return "put";
    case MemberAccess::Kind::Call:
        return "call";
    }
    return "access";
}

std::optional<NamedKind> namedKind(std::string_view word) {
    const bool byReference = word.ends_with(referenceSuffix);
    if (byReference)
        word.remove_suffix(referenceSuffix.size());
    for (const auto& known : kindWords) {
        if (known.word == word && (known.byReference || !byReference))
            return NamedKind{known.kind, byReference};
    }
    return std::nullopt;
}

std::string namedKindWord(NamedKind kind) {
    for (const auto& known : kindWords) {
        if (known.kind == kind.kind)
            return std::string(known.word) + (kind.byReference ? std::string(referenceSuffix) : "");
    }
    return "?";
}

std::string putKindWord(const PutValue& value) {
    return namedKindWord(NamedKind{value.value.kind(), value.byReference});
}

std::vector<std::string> putKindWords() {
    std::vector<std::string> out = plainKindWords();
    for (const auto& known : kindWords) {
        if (known.byReference)
            out.push_back(namedKindWord(NamedKind{known.kind, true}));
    }
    return out;
}

std::vector<std::string> plainKindWords() {
    std::vector<std::string> out;
    for (const auto& known : kindWords)
        out.emplace_back(known.word);
    return out;
}

bool isMemberName(std::string_view name) {
    if (name == driver::defaultMember)
        return true;
    if (name.empty() || name.size() > 255)
        return false;
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    return true;
}

Variant putVariant(const PutValue& value, Variant& storage) {
    storage = value.value;
    return value.byReference ? automation::referenceTo(storage) : storage;
}

namespace {

// Of one kind and equal; dates to the second, the precision they are
// written with.
bool sameExactly(const Variant& answer, const Variant& expected) {
    const auto* date = answer.valueIf<automation::Date>();
    const auto* expectedDate = expected.valueIf<automation::Date>();
    if (date != nullptr && expectedDate != nullptr)
        return automation::dateText(*date) == automation::dateText(*expectedDate);
    return answer == expected;
}

} // namespace

std::string unmetAnswer(const ExpectedValue& expected, const Variant& answer) {
    bool same = false;
    try {
        same = std::visit(
            [&answer](const auto& x) -> bool {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::u16string>)
                    return automation::toText(answer) == x;
                else if constexpr (std::is_same_v<T, bool>)
                    return automation::toBool(answer) == x;
                else if constexpr (std::is_same_v<T, ExactAnswer>)
                    return sameExactly(automation::dereferenced(answer), x.value);
                else
                    return automation::toInt64(answer) == x;
            },
            expected);
    } catch (const automation::Error&) {
        same = false; // an answer that does not convert differs
    }
    return same ? std::string() : "expected " + shown(expected) + ", got " + shown(answer);
}

namespace {

// The answer's line in the log, and whether it is what was expected.
void takeAnswer(const MemberAccess& access, const Variant& answer, const std::string& what,
                AccessOutcome& out) {
    out.record.log.push_back(logLine(what + ": " + shown(answer)));
    try {
        out.answer = automation::toUtf8(automation::toText(automation::dereferenced(answer)));
    } catch (const automation::Error&) {
        // An answer with no text (an array) saves nothing.
    }
    if (access.answer)
        out.unmet = unmetAnswer(*access.answer, answer);
    if (!out.unmet.empty()) {
        out.unmet = what + ": " + out.unmet;
        out.record.outcome = driver::Outcome::Failed;
    }
}

// A read or a call with the arguments the step gives, by value or through
// variables of its own; what the component left in those variables goes to
// the log. Without arguments a read sends none, a call the omitted one.
void withArguments(driver::DriverObject& driver, const MemberAccess& access, const std::string& what,
                   AccessOutcome& out) {
    const bool read = access.kind == MemberAccess::Kind::Read;
    if (!access.arguments) {
        takeAnswer(access, read ? driver.read(access.member) : driver.call(access.member), what, out);
        return;
    }
    const std::vector<PutValue>& given = *access.arguments;
    std::deque<Variant> variables; // stay in place while the arguments point at them
    std::vector<Variant> arguments;
    arguments.reserve(given.size());
    for (const PutValue& value : given)
        arguments.push_back(putVariant(value, variables.emplace_back()));
    const Variant answer =
        read ? driver.read(access.member, arguments) : driver.call(access.member, arguments);
    takeAnswer(access, answer, what, out);
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i].byReference)
            out.record.log.push_back(
                logLine("    argument " + std::to_string(i + 1) + " after the call: " + shown(variables[i])));
    }
}

} // namespace

AccessOutcome runMemberAccess(driver::DriverObject& driver, const MemberAccess& access) {
    AccessOutcome out;
    const std::string what = std::string(kindWord(access.kind)) + " " + access.member;
    try {
        switch (access.kind) {
        case MemberAccess::Kind::Put: {
            Variant storage;
            const Variant sent = putVariant(*access.value, storage);
            driver.put(access.member, sent);
            std::string line = what + " = " + shown(storage);
            if (access.value->byReference)
                line += " (by reference)";
            out.record.log.push_back(logLine(line));
            break;
        }
        case MemberAccess::Kind::Read:
        case MemberAccess::Kind::Call:
            withArguments(driver, access, what, out);
            break;
        }
    } catch (const automation::Error& error) {
        out.record.outcome = driver::Outcome::Failed;
        out.record.log.push_back(logLine(what + " failed: " + error.what()));
        out.componentGone = automation::componentGone(error.status());
        const std::string account = error.what();
        if (!access.failure || out.componentGone)
            out.unmet = what + " failed: " + account;
        else if (account.find(*access.failure) == std::string::npos)
            out.unmet = what + ": expected a failure with \"" + *access.failure + "\", got: " + account;
        return out;
    }
    if (access.failure) {
        out.record.outcome = driver::Outcome::Failed;
        out.unmet = what + ": expected a failure with \"" + *access.failure + "\", but it succeeded";
    }
    return out;
}

} // namespace runner
