/*
 * Carries out one read, put or call on a driver object and turns it into log lines and, when
 * something went wrong, a reason. A put value is first built as a Variant of the chosen kind, sent
 * directly or by reference; an answer is compared with the expected value after conversion to that
 * value's type. Automation errors become part of the outcome instead of leaving runMemberAccess.
 * The same word table names the put kinds one by one and as a list.
 */
#include "member_access.h"

#include "automation/error.h"
#include "automation/status.h"

#include <array>

namespace runner {

namespace {

using automation::Variant;

struct KindWord {
    PutKind kind;
    const char* word;
};

// The order here is the order putKindWords lists them in; a kind without a row is shown as "?".
constexpr std::array kindWords{
    KindWord{PutKind::Int32, "int32"},
    KindWord{PutKind::Byte, "uint8"},
    KindWord{PutKind::Int64, "int64"},
    KindWord{PutKind::Text, "text"},
};

constexpr std::string_view referenceSuffix = "_ref";

std::string quoted(std::u16string_view text) {
    return "\"" + automation::toUtf8(text) + "\"";
}

// "VT_I4 5", "VT_BSTR \"abc\"": a value as the log and the reasons show it.
std::string shown(const Variant& value) {
    std::string text;
    try {
        text = value.kind() == automation::VarKind::Text ? quoted(automation::toText(value))
                                                         : automation::toUtf8(automation::toText(value));
    } catch (const automation::Error&) {
        // A value with no text form must not turn a successful access into a failed one just
        // because it is logged.
        text = "(no value)";
    }
    return automation::kindName(value.vt()) + " " + text;
}

std::string shown(const ExpectedValue& value) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::u16string>)
                return quoted(x);
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "true" : "false";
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

std::string putKindWord(const PutValue& value) {
    for (const auto& known : kindWords) {
        if (known.kind == value.kind)
            return std::string(known.word) + (value.byReference ? std::string(referenceSuffix) : "");
    }
    return "?";
}

// Plain words come first, then the same ones by reference: int32, uint8, int64, text, int32_ref
// and so on.
std::vector<std::string> putKindWords() {
    std::vector<std::string> out;
    for (const bool byReference : {false, true}) {
        for (const auto& known : kindWords)
            out.push_back(putKindWord(PutValue{known.kind, byReference, 0, {}}));
    }
    return out;
}

// Only ASCII letters, digits and underscores pass, whatever the locale, and a digit may come
// first. A name of 255 characters is accepted, one of 256 is not.
bool isMemberName(std::string_view name) {
    if (name.empty() || name.size() > 255)
        return false;
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    return true;
}

// By reference, the result points into `storage`, so the caller must keep `storage` alive and
// unchanged in type until the put is over. The number is narrowed without a range check: 300 as a
// Byte becomes 44.
Variant putVariant(const PutValue& value, Variant& storage) {
    switch (value.kind) {
    case PutKind::Int32:
        storage = Variant(static_cast<std::int32_t>(value.number));
        break;
    case PutKind::Byte:
        storage = Variant(static_cast<std::uint8_t>(value.number));
        break;
    case PutKind::Int64:
        storage = Variant(value.number);
        break;
    case PutKind::Text:
        storage = Variant(value.text);
        break;
    }
    if (!value.byReference)
        return storage;
    // The reference must point at the typed value inside `storage`, hence the visit; a type that
    // cannot be referred to gives an empty Variant.
    return std::visit(
        [](auto& target) -> Variant {
            using T = std::decay_t<decltype(target)>;
            if constexpr (automation::RefTarget<T>)
                return Variant::byRef(&target);
            else
                return Variant();
        },
        storage.storage());
}

// Empty when the answer meets the expectation. The expected type decides the comparison: for a
// bool any nonzero number is true, so -1 meets true. Expecting 5 and getting 7 gives "expected 5,
// got VT_I4 7".
std::string unmetAnswer(const ExpectedValue& expected, const Variant& answer) {
    bool same = false;
    try {
        same = std::visit(
            [&answer](const auto& x) -> bool {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::u16string>)
                    return automation::toText(answer) == x;
                else if constexpr (std::is_same_v<T, bool>)
                    return (automation::toInt64(answer) != 0) == x;
                else
                    return automation::toInt64(answer) == x;
            },
            expected);
    } catch (const automation::Error&) {
        same = false; // an answer that does not convert differs
    }
    return same ? std::string() : "expected " + shown(expected) + ", got " + shown(answer);
}

// For a put, `access.value` must be set, as it is dereferenced unchecked. `unmet` stays empty on
// success.
AccessOutcome runMemberAccess(driver::DriverObject& driver, const MemberAccess& access) {
    AccessOutcome out;
    const std::string what = std::string(kindWord(access.kind)) + " " + access.member;
    try {
        switch (access.kind) {
        case MemberAccess::Kind::Put: {
            Variant storage;
            const Variant sent = putVariant(*access.value, storage);
            driver.put(access.member, sent);
            // Built after the put from `storage`, not from `sent`: by reference, it shows what the
            // variable holds once the component has had it.
            std::string line = what + " = " + shown(storage);
            if (access.value->byReference)
                line += " (by reference)";
            out.record.log.push_back(logLine(line));
            break;
        }
        case MemberAccess::Kind::Read:
        case MemberAccess::Kind::Call: {
            const Variant answer = access.kind == MemberAccess::Kind::Read ? driver.read(access.member)
                                                                           : driver.call(access.member);
            // Logged before the comparison, so the answer is on record even when it is not the
            // expected one.
            out.record.log.push_back(logLine(what + ": " + shown(answer)));
            if (access.answer)
                out.unmet = unmetAnswer(*access.answer, answer);
            if (!out.unmet.empty()) {
                out.unmet = what + ": " + out.unmet;
                out.record.outcome = driver::Outcome::Failed;
            }
            break;
        }
        }
    } catch (const automation::Error& error) {
        out.record.outcome = driver::Outcome::Failed;
        out.record.log.push_back(logLine(what + " failed: " + error.what()));
        out.unmet = what + " failed: " + error.what();
        // Tells the caller whether the component itself is lost or just this access failed.
        out.componentGone = automation::componentGone(error.status());
    }
    return out;
}

} // namespace runner
