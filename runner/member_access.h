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

// The kinds a put may send, by the words a scenario names them with.
enum class PutKind { Int32, Byte, Int64, Text };

struct PutValue {
    PutKind kind = PutKind::Int32;
    bool byReference = false;
    std::int64_t number = 0; // Int32, Byte, Int64 (checked against the kind's range)
    std::u16string text;     // Text

    bool operator==(const PutValue&) const = default;
};

// What a read or a call is expected to answer: a number or a text,
// compared after the platform's conversion of the answer to that kind.
using ExpectedValue = std::variant<std::int64_t, std::u16string, bool>;

struct MemberAccess {
    enum class Kind { Read, Put, Call };
    Kind kind = Kind::Read;
    std::string member;                  // ASCII, as member names are
    std::optional<PutValue> value;       // Put
    std::optional<ExpectedValue> answer; // Read, Call: what it must answer; none: anything

    bool operator==(const MemberAccess&) const = default;
};

// "read", "put", "call"
std::string_view kindWord(MemberAccess::Kind kind);
// The word of a put's kind as a scenario writes it ("int32", "text_ref").
std::string putKindWord(const PutValue& value);
// The words a put's kind may be given with, for messages, the schema and help.
std::vector<std::string> putKindWords();

// Whether `name` can be a member name: 1 to 255 ASCII letters, digits and
// underscores, as the platform's names are.
bool isMemberName(std::string_view name);

// The value a put sends, for `byReference` pointing at `storage` (which must
// outlive the put).
automation::Variant putVariant(const PutValue& value, automation::Variant& storage);

struct AccessOutcome {
    StepRecord record;          // its log: what was sent or answered, or the failure
    std::string unmet;          // empty when the access met its expectation
    bool componentGone = false; // the component ended: the run ends here
};

// Makes the access through `driver`. A failed access (an unknown name, a
// failed invoke, an answer that does not convert) is an unmet step with the
// component's description; it does not end the run unless the component
// itself is gone.
AccessOutcome runMemberAccess(driver::DriverObject& driver, const MemberAccess& access);

// Empty when `answer` is `expected` after conversion, else why not.
std::string unmetAnswer(const ExpectedValue& expected, const automation::Variant& answer);

} // namespace runner
