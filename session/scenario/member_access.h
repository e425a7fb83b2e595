#pragma once
// A step that reaches one member of the driver by name, beyond the bench's
// commands: a read with the value it should give, a put of a value of a
// chosen kind (by value or by reference), a method call with the value it
// should return. A driver's developer tests a new member with it without a
// new frame; it goes through the same driver object (and trace) as the
// commands.

#include "expectation.h"

#include "automation/variant.h"
#include "driver/driver_object.h"

#include <optional>
#include <string>
#include <vector>

namespace runner {

// A value a scenario gives a member (a put's value, a call's argument) in a
// kind it names: {"int32": 5}, {"text_ref": "x"}, {"currency": "12.5"}.
struct PutValue {
    automation::Variant value; // plain, of the kind named
    bool byReference = false;

    bool operator==(const PutValue&) const = default;
};

// An answer expected in a kind named ({"int16": 5}): the answer must be of
// exactly that kind, by value, and equal.
struct ExactAnswer {
    automation::Variant value;
    bool operator==(const ExactAnswer&) const = default;
};

// What a read or a call is expected to answer: a number, a text or a
// boolean, compared after the platform's conversion of the answer to that
// kind; or a value of a kind named, compared as it is.
using ExpectedValue = std::variant<std::int64_t, std::u16string, bool, ExactAnswer>;

struct MemberAccess {
    enum class Kind { Read, Put, Call };
    Kind kind = Kind::Read;
    std::string member;                  // ASCII, as member names are
    std::optional<PutValue> value;       // Put
    std::optional<ExpectedValue> answer; // Read, Call: what it must answer; none: anything
    // Read, Call: the arguments in order; none: a read sends none, a call the
    // one omitted argument the commands send.
    std::optional<std::vector<PutValue>> arguments;
    // "expect": {"fails": "text"}: the access must fail, its account (the
    // component's description, the status) holding this text.
    std::optional<std::string> failure;

    bool operator==(const MemberAccess&) const = default;
};

// A kind a scenario names a value with, and whether by reference.
struct NamedKind {
    automation::VarKind kind = automation::VarKind::Int32;
    bool byReference = false;
};
// The kind a word names ("int16_ref" is VT_I2 by reference); nothing for a
// word that names none.
std::optional<NamedKind> namedKind(std::string_view word);
// The word of a kind as a scenario writes it ("int32", "text_ref").
std::string namedKindWord(NamedKind kind);
std::string putKindWord(const PutValue& value);
// The words a value's kind may be given with (by value, then by reference),
// for messages, the schema and help.
std::vector<std::string> putKindWords();
// The words of the plain kinds, without "_ref", for expected answers.
std::vector<std::string> plainKindWords();

// "read", "put", "call"
std::string_view kindWord(MemberAccess::Kind kind);
// The word of a put's kind as a scenario writes it ("int32", "text_ref").
std::string putKindWord(const PutValue& value);
// The words a put's kind may be given with, for messages, the schema and help.
std::vector<std::string> putKindWords();

// Whether `name` can be a member name: 1 to 255 ASCII letters, digits and
// underscores, as the platform's names are, or "(default)" for the default
// member.
bool isMemberName(std::string_view name);

// The value a put or an argument sends, for `byReference` pointing at
// `storage` (which must outlive the access).
automation::Variant putVariant(const PutValue& value, automation::Variant& storage);

struct AccessOutcome {
    StepRecord record;          // its log: what was sent or answered, or the failure
    std::string unmet;          // empty when the access met its expectation
    bool componentGone = false; // the component ended: the run ends here
    // The answer as text, when there is one that converts (for a "save").
    std::optional<std::string> answer;
};

// Makes the access through `driver`. A failed access (an unknown name, a
// failed invoke, an answer that does not convert) is an unmet step with the
// component's description; it does not end the run unless the component
// itself is gone.
AccessOutcome runMemberAccess(driver::DriverObject& driver, const MemberAccess& access);

// Empty when `answer` is `expected` after conversion, else why not.
std::string unmetAnswer(const ExpectedValue& expected, const automation::Variant& answer);

} // namespace runner
