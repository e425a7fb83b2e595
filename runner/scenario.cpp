#include "scenario.h"

#include "strict_json.h"

#include "automation/trace.h"
#include "automation/variant.h"
#include "driver/bench_settings.h"
#include "driver/input_conversion.h"
#include "driver/upper_case.h"
#include "platform/files/atomic_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace runner {

namespace {

// Far beyond any scenario written or recorded; what is larger is a mistake
// (or a device) that would only exhaust the memory.
constexpr std::uintmax_t maxScenarioBytes = 256u << 20;

// Where in the scenario a check is made, for its message.
struct Place {
    std::string text; // e.g. "step 3, field \"Edit2\""

    // An empty place is the top of the document and adds no separator: at("\"port\"") gives just
    // "port" in quotes there, while below "step 3" it gives step 3, "port".
    Place at(const std::string& more) const { return Place{text.empty() ? more : text + ", " + more}; }
    // Being noreturn, it lets functions that return a value end on a call to it, or to wrongKind,
    // without a return statement.
    [[noreturn]] void fail(const std::string& problem) const {
        throw ScenarioError(text.empty() ? problem : text + ": " + problem);
    }
};

// Both integer types give the same words, so for a number that is merely out of range it is the
// wanted text in wrongKind that has to name the range.
std::string kindOfJson(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::string:
        return "text";
    case Json::value_t::boolean:
        return "true or false";
    case Json::value_t::number_float:
        return "a fractional number";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "a whole number";
    default:
        return "an unknown kind of value";
    }
}

[[noreturn]] void wrongKind(const Place& place, const std::string& wanted, const Json& value) {
    place.fail("expected " + wanted + ", got " + kindOfJson(value));
}

// Nothing is converted: the number 5 is refused where "5" is meant. An empty text passes, so
// callers that cannot use one (the port, a step's name) test for it themselves.
std::u16string text(const Place& place, const Json& value) {
    if (!value.is_string())
        wrongKind(place, "text", value);
    return automation::fromUtf8(value.get_ref<const std::string&>());
}

// Items are counted from 1 in messages. An empty list is accepted and gives an empty vector.
std::vector<std::u16string> texts(const Place& place, const Json& value) {
    if (!value.is_array())
        wrongKind(place, "a list of texts", value);
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < value.size(); ++i)
        out.push_back(text(place.at("item " + std::to_string(i + 1)), value[i]));
    return out;
}

// Every key of `object` must be one of `known`.
void onlyKnownKeys(const Place& place, const Json& object, std::initializer_list<std::string_view> known,
                   const std::string& what) {
    // The first key outside the list ends the check, so a message names one key and the whole
    // list: "sped" in a connection gives unknown setting "sped" (known: port, speed, timeout,
    // serial).
    for (const auto& [key, value] : object.items()) {
        if (std::find(known.begin(), known.end(), key) != known.end())
            continue;
        std::string list;
        for (const auto name : known)
            list += (list.empty() ? "" : ", ") + std::string(name);
        place.fail("unknown " + what + " \"" + key + "\" (known: " + list + ")");
    }
}

// A connection number: a whole number or its decimal text, as the window
// shows it.
std::uint32_t connectionNumber(const Place& place, const Json& value) {
    // The limit is tested on the 64-bit value before the cast, because 4294967296 would otherwise
    // be narrowed to 0. A negative number has the signed type and falls through to wrongKind.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    if (value.is_string()) {
        const auto& digits = value.get_ref<const std::string&>();
        std::uint32_t number = 0;
        // from_chars stops at the first character that is no digit, so `end` must also be the end
        // of the text: "9600" passes and "9600x" does not. A sign or a leading blank is refused as
        // well, and "4294967296" comes back with a range error.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size())
            return number;
    }
    wrongKind(place, "a whole number from 0 to 4294967295 (or its decimal text)", value);
}

// A setting that is not given stays an empty optional. That keeps it apart from a given 0, and
// over() and overriddenBy() rely on the difference. An empty object is accepted and chooses
// nothing.
ConnectionChoice connection(const Place& place, const Json& value) {
    if (!value.is_object())
        wrongKind(place, "an object", value);
    onlyKnownKeys(place, value, {"port", "speed", "timeout", "serial"}, "setting");
    ConnectionChoice choice;
    if (value.contains("port")) {
        choice.port = text(place.at("\"port\""), value["port"]);
        // An empty port would still count as given and would replace the component's own port name
        // in over().
        if (choice.port->empty())
            place.at("\"port\"").fail("the port name is empty");
    }
    if (value.contains("speed"))
        choice.speed = connectionNumber(place.at("\"speed\""), value["speed"]);
    if (value.contains("timeout"))
        choice.timeout = connectionNumber(place.at("\"timeout\""), value["timeout"]);
    if (value.contains("serial"))
        choice.serial = connectionNumber(place.at("\"serial\""), value["serial"]);
    return choice;
}

// The text as the window's edit would hold it after typing: in capitals
// where the edit makes them, and refused where it would not take it whole.
std::u16string editText(const Place& place, const driver::FieldSpec& field, const Json& value) {
    if (!value.is_string())
        wrongKind(place, "text (an edit's contents)", value);
    auto typed = automation::fromUtf8(value.get_ref<const std::string&>());
    if (field.upperCase)
        typed = driver::upperCased(typed);
    // The length is taken after the change to capitals, on the text that will be kept. It counts
    // UTF-16 units, so a character outside the basic plane, such as an emoji, counts as two.
    if (typed.size() > field.maxLength)
        place.fail("the text is " + std::to_string(typed.size()) +
                   " characters long, the field takes at most " + std::to_string(field.maxLength));
    return typed;
}

std::string itemList(const driver::FieldSpec& field) {
    std::string out;
    for (std::size_t i = 0; i < field.items.size(); ++i)
        out += (i == 0 ? "" : ", ") + std::to_string(i) + " \"" + automation::toUtf8(field.items[i]) + "\"";
    return out;
}

// A pick list's choice: the item's number or its text exactly as the list
// shows it; nothing that the list does not hold.
int pickListItem(const Place& place, const driver::FieldSpec& field, const Json& value) {
    const std::size_t count = field.items.size();
    // Items are numbered from 0: with three items 0, 1 and 2 pass, and 3 goes on to the message
    // further down. Comparing in 64 bits first keeps a huge number from turning into a valid index
    // in the cast.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() < count)
        return static_cast<int>(value.get<std::uint64_t>());
    if (value.is_string()) {
        const auto typed = automation::fromUtf8(value.get_ref<const std::string&>());
        // A text is compared with the items' texts and is not read as a number, so "1" finds an
        // item shown as "1", not the item at index 1. Where two items have the same text, the
        // first is taken.
        for (std::size_t i = 0; i < count; ++i) {
            if (field.items[i] == typed)
                return static_cast<int>(i);
        }
        place.fail("the list has no item \"" + value.get<std::string>() +
                   "\" (its items: " + itemList(field) + ")");
    }
    // Reached by whole numbers the first test refused, negative ones included. dump() shows the
    // number as it was read, for instance -1.
    if (value.is_number_integer())
        place.fail("the list has no item " + value.dump() + " (its items: " + itemList(field) + ")");
    wrongKind(place, "an item's number or text (a pick list's choice)", value);
}

// The field's kind decides which alternative the value holds: UTF-16 text, the item's index as
// int, or bool. Step::entries and fieldJson depend on that type. The last line catches a kind that
// no case names.
driver::FieldValue fieldValue(const Place& place, const driver::FieldSpec& field, const Json& value) {
    switch (field.kind) {
    case driver::FieldKind::Text:
        return editText(place, field, value);
    case driver::FieldKind::Index:
        return pickListItem(place, field, value);
    case driver::FieldKind::Tick:
        if (!value.is_boolean())
            wrongKind(place, "true or false (a tick box)", value);
        return value.get<bool>();
    }
    place.fail("a field of an unknown kind");
}

// Gives pairs of control and value, also where the scenario used the field's name instead of its
// control. Fields that are not mentioned are left out, and Step::entries then keeps their initial
// value.
std::vector<std::pair<std::string, driver::FieldValue>>
fields(const Place& place, const driver::CatalogueEntry& command, const Json& value) {
    if (!value.is_object())
        wrongKind(place.at("\"fields\""), "an object of control names and values", value);
    std::vector<std::pair<std::string, driver::FieldValue>> out;
    for (const auto& [given, entry] : value.items()) {
        const Place fieldPlace = place.at("field \"" + given + "\"");
        const auto* described = driver::findField(command, given);
        if (described == nullptr) {
            std::string known;
            for (const auto& field : command.fields)
                known += (known.empty() ? "" : ", ") + std::string(field.name) + " (" +
                         std::string(field.control) + ")";
            fieldPlace.fail(std::string(command.unit) + " has no such field (" +
                            (known.empty() ? "it has none" : "its fields: " + known) + ")");
        }
        // The key is turned into its control before the search for duplicates. A JSON object holds
        // a key once, so a repeat can only come from two different keys that lead to one control,
        // and comparing the keys would miss it.
        const std::string control(described->control);
        if (std::any_of(out.begin(), out.end(), [&](const auto& set) { return set.first == control; }))
            fieldPlace.fail("the field is given twice, by its name \"" + std::string(described->name) +
                            "\" and by its control \"" + control + "\"");
        out.emplace_back(control, fieldValue(fieldPlace, *described, entry));
    }
    return out;
}

// The state report's lines by label, each with the value expected.
std::vector<std::pair<std::u16string, std::u16string>> reportLines(const Place& place, const Json& value) {
    if (!value.is_object())
        wrongKind(place, "an object of report labels and their values", value);
    // An empty object would ask for a report and then compare nothing, so it is refused. An
    // expected value may be empty, a label may not.
    if (value.empty())
        place.fail("no report line named");
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const auto& [label, expected] : value.items()) {
        const Place linePlace = place.at("\"" + label + "\"");
        if (label.empty())
            linePlace.fail("the label is empty");
        out.emplace_back(automation::fromUtf8(label), text(linePlace, expected));
    }
    return out;
}

// The word "ok" returns the Expectation as constructed. An object starts from Unchecked instead
// and adds what its keys name, so the two forms do not share a default.
Expectation expectation(const Place& place, const Json& value) {
    Expectation expected;
    if (value.is_string()) {
        if (value.get_ref<const std::string&>() != "ok")
            place.fail("unknown expectation \"" + value.get<std::string>() + "\" (the only word is \"ok\")");
        return expected;
    }
    if (!value.is_object())
        wrongKind(place, "\"ok\" or an object", value);
    onlyKnownKeys(place, value, {"error", "rejected", "log", "log_contains", "report"}, "expectation");
    if (value.empty())
        place.fail("an empty expectation (write \"ok\" or name what to expect)");
    if (value.contains("error") && value.contains("rejected"))
        place.fail("\"error\" and \"rejected\" exclude each other");
    // An object with just log or report keys leaves the end of the step Unchecked. "error" and
    // "rejected" each replace this value, and since they exclude each other the order of their
    // blocks does not matter.
    expected.end = Expectation::End::Unchecked;
    if (value.contains("error")) {
        const Json& error = value["error"];
        const Place errorPlace = place.at("\"error\"");
        // true asks for a driver error without saying which: errorNumber stays empty, and
        // expectationJson writes that as true again.
        if (error.is_boolean()) {
            if (!error.get<bool>())
                errorPlace.fail("false expects nothing: write \"ok\" for success");
        } else if (error.is_number_unsigned() && error.get<std::uint64_t>() >= 1 &&
                   error.get<std::uint64_t>() <=
                       static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            // The condition above holds the value to 1..2147483647, so the cast keeps it. 0, -3,
            // 2.5 and 2147483648 are numbers too and end in the next branch, whose message gives
            // the range.
            expected.errorNumber = static_cast<int>(error.get<std::uint64_t>());
        } else if (error.is_number()) {
            // The driver reports its errors as numbers from 1 up; 0 is success.
            errorPlace.fail("the error number " + error.dump() + " is outside 1.." +
                            std::to_string(std::numeric_limits<int>::max()));
        } else {
            wrongKind(errorPlace, "true or the error number", error);
        }
        expected.end = Expectation::End::DriverError;
    }
    if (value.contains("rejected")) {
        expected.end = Expectation::End::Rejected;
        expected.refusal = text(place.at("\"rejected\""), value["rejected"]);
    }
    // `log` is an optional, so an empty list is still an expectation, that of no lines, and
    // differs from leaving "log" out.
    if (value.contains("log"))
        expected.log = texts(place.at("\"log\""), value["log"]);
    if (value.contains("log_contains"))
        expected.logContains = texts(place.at("\"log_contains\""), value["log_contains"]);
    if (value.contains("report"))
        expected.report = reportLines(place.at("\"report\""), value["report"]);
    return expected;
}

std::string memberName(const Place& place, const std::string& name) {
    if (!isMemberName(name))
        place.fail("\"" + name + "\" is not a member name (1 to 255 ASCII letters, digits and underscores)");
    return name;
}

// The one member of an object such as {"Member": value}.
const std::pair<std::string, const Json*> onlyMember(const Place& place, const Json& value,
                                                     const std::string& wanted) {
    // With exactly one member, begin() below is valid and no second member can be dropped
    // unnoticed.
    if (!value.is_object() || value.size() != 1)
        wrongKind(place, wanted, value);
    const auto item = value.items().begin();
    // The name is copied, but the pointer leads into `value` and is good only as long as that Json
    // lives. The callers use it up before they return.
    return {memberName(place, item.key()), &item.value()};
}

ExpectedValue expectedValue(const Place& place, const Json& value) {
    if (value.is_string())
        return automation::fromUtf8(value.get_ref<const std::string&>());
    if (value.is_boolean())
        return value.get<bool>();
    // A negative number has the signed type and fits as it is. An unsigned one is compared with
    // the largest int64 first, so 9223372036854775808 is refused instead of becoming negative.
    // Fractions, null, lists and objects are refused too.
    if (value.is_number_integer() &&
        (!value.is_number_unsigned() ||
         value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
        return value.get<std::int64_t>();
    wrongKind(place, "a whole number (64-bit), a text or true/false", value);
}

PutValue putValue(const Place& place, const Json& value) {
    std::string words;
    // The list of kinds is made first because both the message for a wrong shape and the one for
    // an unknown kind need it.
    for (const auto& word : putKindWords())
        words += (words.empty() ? "" : ", ") + word;
    if (!value.is_object() || value.size() != 1)
        wrongKind(place, "an object of one kind and its value ({\"int32\": 5}; kinds: " + words + ")", value);
    const auto item = value.items().begin();
    const Place valuePlace = place.at("\"" + item.key() + "\"");
    for (const auto& word : putKindWords()) {
        if (item.key() != word)
            continue;
        PutValue out;
        // The suffix says how the value is passed, the rest says its type: "int32_ref" has 9
        // characters, and without the last 4 it leaves "int32".
        out.byReference = word.ends_with("_ref");
        const std::string base = out.byReference ? word.substr(0, word.size() - 4) : word;
        const Json& given = item.value();
        if (base == "text") {
            out.kind = PutKind::Text;
            out.text = text(valuePlace, given);
            return out;
        }
        // Int32 and its range serve any base other than "text", "uint8" and "int64". A new word in
        // putKindWords() would therefore be taken as an int32 until it gets a branch here.
        std::int64_t low = std::numeric_limits<std::int32_t>::min();
        std::int64_t high = std::numeric_limits<std::int32_t>::max();
        out.kind = PutKind::Int32;
        if (base == "uint8") {
            out.kind = PutKind::Byte;
            low = 0;
            high = 255;
        } else if (base == "int64") {
            out.kind = PutKind::Int64;
            low = std::numeric_limits<std::int64_t>::min();
            high = std::numeric_limits<std::int64_t>::max();
        }
        // Unsigned numbers are compared as uint64, since a value above the int64 range would turn
        // negative if it were read as signed. They need no test against `low`, which is 0 or less
        // in all three ranges. For "uint8", 255 fits while 256 and -1 do not.
        const bool fits = given.is_number_integer() &&
                          (given.is_number_unsigned()
                               ? given.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                               : given.get<std::int64_t>() >= low && given.get<std::int64_t>() <= high);
        if (!fits)
            wrongKind(valuePlace,
                      "a whole number from " + std::to_string(low) + " to " + std::to_string(high), given);
        out.number = given.get<std::int64_t>();
        return out;
    }
    place.fail("unknown kind \"" + item.key() + "\" (kinds: " + words + ")");
}

// {"read": "Member"}, {"read": {"Member": expected}}, {"put": {"Member":
// {"int32": 5}}}, {"call": "Method"} with "expect": {"returns": N}.
Step accessStep(const Place& place, const Json& value) {
    // Expects step() to have made sure that exactly one of "read", "put" and "call" is there. The
    // last branch relies on it: it takes "call" without looking, and operator[] on a const Json
    // must not be given a missing key.
    Step out;
    MemberAccess access;
    if (value.contains("read")) {
        access.kind = MemberAccess::Kind::Read;
        const Place readPlace = place.at("\"read\"");
        const Json& read = value["read"];
        // A plain name reads the member and leaves `answer` empty. In the object form the value
        // stands beside the name, which is why a read takes no value under "expect".
        if (read.is_string()) {
            access.member = memberName(readPlace, read.get<std::string>());
        } else {
            const auto [member, expected] = onlyMember(
                readPlace, read, "a member name, or an object of one member and the value it must read");
            access.member = member;
            access.answer = expectedValue(readPlace.at(member), *expected);
        }
    } else if (value.contains("put")) {
        access.kind = MemberAccess::Kind::Put;
        const Place putPlace = place.at("\"put\"");
        const auto [member, given] =
            onlyMember(putPlace, value["put"], "an object of one member and the value to put");
        access.member = member;
        access.value = putValue(putPlace.at(member), *given);
    } else {
        access.kind = MemberAccess::Kind::Call;
        const Place callPlace = place.at("\"call\"");
        if (!value["call"].is_string())
            wrongKind(callPlace, "a method name", value["call"]);
        access.member = memberName(callPlace, value["call"].get<std::string>());
    }
    if (value.contains("expect")) {
        // Made only now that the kind and the member are known, so that the message names them as
        // well as the step.
        const Place expectPlace =
            place.at(std::string(kindWord(access.kind)) + " " + access.member).at("\"expect\"");
        const Json& expect = value["expect"];
        // "ok" is allowed for all three kinds and changes nothing: a read keeps the answer from
        // "read", and a call is left without one.
        const bool ok = expect.is_string() && expect.get_ref<const std::string&>() == "ok";
        if (access.kind == MemberAccess::Kind::Call && expect.is_object()) {
            onlyKnownKeys(expectPlace, expect, {"returns"}, "expectation of a call");
            if (!expect.contains("returns"))
                expectPlace.fail("an empty expectation (write \"ok\" or {\"returns\": value})");
            access.answer = expectedValue(expectPlace.at("\"returns\""), expect["returns"]);
        } else if (!ok) {
            expectPlace.fail(access.kind == MemberAccess::Kind::Call
                                 ? "a call expects \"ok\" or {\"returns\": value}"
                                 : "a " + std::string(kindWord(access.kind)) +
                                       " expects only \"ok\" (a read names its value in \"read\")");
        }
    }
    // With `access` set, title() and stepJson() take the member's path and do not touch `command`.
    out.access = std::move(access);
    return out;
}

// The step's name (empty when it has none); its note is checked and left.
std::string nameAndNote(const Place& place, const Json& value) {
    std::string name;
    if (value.contains("name")) {
        const Place namePlace = place.at("\"name\"");
        name = automation::toUtf8(text(namePlace, value["name"]));
        // An empty name is how a Step says it has none, and the writers then leave the key out.
        // Accepting "" here would make the two cases the same.
        if (name.empty())
            namePlace.fail("the name is empty");
    }
    // The note is tested for being text and then dropped. A Step has no place for it, so
    // stepJson() takes a note as an argument of its own.
    if (value.contains("note"))
        (void)text(place.at("\"note\""), value["note"]);
    return name;
}

// step() requires exactly one of these keys. A new kind has to be added to the known keys in
// step() and to accessStep() too, because what is not "command", "read" or "put" is treated as a
// call there.
constexpr std::array stepKinds{"command", "read", "put", "call"};

Step step(const Place& place, const Json& value) {
    if (!value.is_object())
        wrongKind(place, "an object", value);
    onlyKnownKeys(place, value, {"command", "read", "put", "call", "name", "note", "fields", "expect"},
                  "key");
    // Counting tells none from several: {"read": "A", "call": "B"} gives 2 and is refused, where a
    // chain of tests would quietly take the first.
    const auto given = std::count_if(stepKinds.begin(), stepKinds.end(),
                                     [&](const char* key) { return value.contains(key); });
    if (given == 0)
        place.fail("no \"command\" (or \"read\", \"put\", \"call\" for one member)");
    if (given > 1)
        place.fail("a step is one of \"command\", \"read\", \"put\", \"call\"");
    if (!value.contains("command")) {
        if (value.contains("fields"))
            place.fail("\"fields\" belong to a command");
        Step out = accessStep(place, value);
        out.name = nameAndNote(place, value);
        return out;
    }
    const auto name = text(place.at("\"command\""), value["command"]);
    Step out;
    // The Step keeps this pointer into the catalogue and does not copy the entry. Past the null
    // check below, `command` can be used freely in the rest of the function.
    out.command = driver::findCommand(automation::toUtf8(name));
    if (out.command == nullptr) {
        std::string known;
        for (const auto& entry : driver::catalogue())
            known += (known.empty() ? "" : ", ") + std::string(entry.unit);
        place.at("\"command\"")
            .fail("unknown command \"" + automation::toUtf8(name) + "\" (known: " + known + ")");
    }
    out.name = nameAndNote(place, value);
    // Messages about fields and expectations name the command after the step, for instance: step
    // 3, SmenReport, "fields": expected an object of control names and values, got a list.
    const Place commandPlace = place.at(std::string(out.command->unit));
    if (value.contains("fields"))
        out.fields = fields(commandPlace, *out.command, value["fields"]);
    if (value.contains("expect"))
        out.expect = expectation(commandPlace.at("\"expect\""), value["expect"]);
    return out;
}

// Where in the scenario a path into its JSON leads, in the words the checks use.
Place placeOf(const JsonPath& path) {
    Place place;
    std::size_t next = 0;
    for (const char* list : {"steps", "finally"}) {
        // Needs both a list name and a position, and counts from 1: the path steps, 2, "fields",
        // "Edit2" becomes step 3, "fields", "Edit2". A path that is just "steps" does not match
        // and is named as a key by the loop below.
        if (path.size() >= 2 && path[0] == JsonPath::value_type(std::string(list)) &&
            std::holds_alternative<std::size_t>(path[1])) {
            place = Place{std::string(list == std::string_view("steps") ? "step " : "finally step ") +
                          std::to_string(std::get<std::size_t>(path[1]) + 1)};
            next = 2;
        }
    }
    // Keys name the place well enough; list positions below a step would
    // only repeat "item 1" down a deeply nested value.
    for (; next < path.size() && std::holds_alternative<std::string>(path[next]); ++next) {
        place = place.at(std::visit(
            [](const auto& segment) -> std::string {
                // The loop lets only keys through, but std::visit needs an answer for both
                // alternatives, so the branch for positions must be there to compile.
                if constexpr (std::is_same_v<std::decay_t<decltype(segment)>, std::string>)
                    return "\"" + segment + "\"";
                else
                    return "item " + std::to_string(segment + 1);
            },
            path[next]));
    }
    return place;
}

// One line, with a blank after each comma and colon, as people write it.
std::string inlineJson(const Json& value) {
    // Goes down through objects and lists itself and leaves single values to dump(). Keys pass
    // through dump() as well, which adds the quotes and escapes. {"a":[1,2]} comes out as {"a":
    // [1, 2]}, and an empty object as {}.
    std::string out;
    if (value.is_object()) {
        for (const auto& [key, item] : value.items())
            out += (out.empty() ? "" : ", ") + Json(key).dump() + ": " + inlineJson(item);
        return "{" + out + "}";
    }
    if (value.is_array()) {
        for (const auto& item : value)
            out += (out.empty() ? "" : ", ") + inlineJson(item);
        return "[" + out + "]";
    }
    return value.dump();
}

// Text goes back to UTF-8, the encoding of JSON strings here. A pick list's choice is written as
// its index and a tick box as true or false, both of which fieldValue() accepts.
Json fieldJson(const driver::FieldValue& value) {
    return std::visit(
        [](const auto& x) -> Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::u16string>)
                return automation::toUtf8(x);
            else
                return x;
        },
        value);
}

Json expectationJson(const Expectation& expected) {
    using End = Expectation::End;
    // "ok" is written only when nothing else is expected. The optional `log` itself is tested, not
    // its lines, so that an expected empty log is still written out as [].
    if (expected.end == End::Succeeded && !expected.log && expected.logContains.empty() &&
        expected.report.empty())
        return "ok";
    Json out = Json::object();
    if (expected.end == End::DriverError)
        out["error"] = expected.errorNumber ? Json(*expected.errorNumber) : Json(true);
    if (expected.end == End::Rejected)
        out["rejected"] = automation::toUtf8(expected.refusal.value_or(u""));
    const auto textsJson = [](const std::vector<std::u16string>& lines) {
        Json list = Json::array();
        for (const auto& line : lines)
            list.push_back(automation::toUtf8(line));
        return list;
    };
    if (expected.log)
        out["log"] = textsJson(*expected.log);
    if (!expected.logContains.empty())
        out["log_contains"] = textsJson(expected.logContains);
    if (!expected.report.empty()) {
        Json lines = Json::object();
        for (const auto& [label, value] : expected.report)
            lines[automation::toUtf8(label)] = automation::toUtf8(value);
        out["report"] = std::move(lines);
    }
    return out;
}

// The counterpart of expectedValue(): text, whole numbers and true or false keep their JSON type,
// so the value is taken as the same alternative when it is read again.
Json expectedJson(const ExpectedValue& value) {
    return std::visit(
        [](const auto& x) -> Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::u16string>)
                return automation::toUtf8(x);
            else
                return x;
        },
        value);
}

// Needs a step whose `access` is set, and for a put also its `value`; both are dereferenced
// unchecked. stepJson() tests the first before it calls.
Json accessJson(const Step& step) {
    const MemberAccess& access = *step.access;
    Json line = Json::object();
    switch (access.kind) {
    case MemberAccess::Kind::Read:
        // The nested braces make an object of one pair, {"Member": value}. Without an answer the
        // bare name is written, which are the two forms accessStep() reads.
        line["read"] =
            access.answer ? Json{{access.member, expectedJson(*access.answer)}} : Json(access.member);
        break;
    case MemberAccess::Kind::Put: {
        const PutValue& value = *access.value;
        // `number` serves the byte, int32 and int64 kinds alike. Which of them it is, and whether
        // it goes by reference, is told by the word from putKindWord().
        const Json given =
            value.kind == PutKind::Text ? Json(automation::toUtf8(value.text)) : Json(value.number);
        line["put"] = Json{{access.member, Json{{putKindWord(value), given}}}};
        break;
    }
    case MemberAccess::Kind::Call:
        line["call"] = access.member;
        // Without an answer no "expect" is written, not even "ok", since accessStep() treats both
        // the same.
        if (access.answer)
            line["expect"] = Json{{"returns", expectedJson(*access.answer)}};
        break;
    }
    if (!step.name.empty())
        line["name"] = step.name;
    return line;
}

// The separator goes before each step, so none trails the last one. Each step gets a line of its
// own, and an empty list gives an empty text.
std::string stepsJson(const std::vector<Step>& steps) {
    std::string out;
    for (std::size_t i = 0; i < steps.size(); ++i)
        out += (i == 0 ? "\n    " : ",\n    ") + stepJson(steps[i]);
    return out;
}

} // namespace

// Works on its own copy of the component's settings and replaces what was chosen. With only a
// speed of 9600 chosen, port, timeout and serial stay as the component had them.
driver::TCOM ConnectionChoice::over(driver::TCOM fromComponent) const {
    if (port)
        fromComponent.NamePort = *port;
    if (speed)
        fromComponent.SpeedPort = *speed;
    if (timeout)
        fromComponent.TimeOut = *timeout;
    if (serial)
        fromComponent.NumKKM = *serial;
    return fromComponent;
}

// Presence decides, not the value, so a 0 in `above` wins too. COM1 at 9600, overridden by a
// choice of speed 19200 alone, gives COM1 at 19200. What neither side sets stays unset.
ConnectionChoice ConnectionChoice::overriddenBy(const ConnectionChoice& above) const {
    ConnectionChoice out = *this;
    if (above.port)
        out.port = above.port;
    if (above.speed)
        out.speed = above.speed;
    if (above.timeout)
        out.timeout = above.timeout;
    if (above.serial)
        out.serial = above.serial;
    return out;
}

ConnectionChoice connectionSettings(const std::vector<std::string>& keyValues) {
    Json block = Json::object();
    for (const auto& keyValue : keyValues) {
        // The first equals sign divides, so "port=a=b" gives the value "a=b". "=5" has no key and
        // is refused here, while "speed=" goes on and fails as a number.
        const auto equals = keyValue.find('=');
        if (equals == std::string::npos || equals == 0)
            throw ScenarioError("\"" + keyValue + "\" is not KEY=VALUE");
        const std::string key = keyValue.substr(0, equals);
        // Assigning to the key again would silently replace the earlier value, so repeats are
        // caught first.
        if (block.contains(key))
            throw ScenarioError("\"" + key + "\" is given twice");
        block[key] = keyValue.substr(equals + 1);
        // Each setting is checked alone, so that the message can quote the argument as it was
        // given. The result is dropped; the call at the end builds the choice from all of them.
        // Values are stored as text, which connectionNumber() accepts.
        try {
            (void)connection(Place{}, Json{{key, block[key]}});
        } catch (const ScenarioError& error) {
            throw ScenarioError("\"" + keyValue + "\": " + error.what());
        }
    }
    return connection(Place{}, block);
}

std::u16string configuredSecretMark() {
    return automation::fromUtf8(automation::maskedValue);
}

std::u16string differentSecretMark() {
    return automation::fromUtf8(automation::differentMaskedValue);
}

// `access` is tested first because a step on a member does not use `command`. Without `access`,
// `command` must not be null.
std::string Step::title() const {
    if (access)
        return std::string(kindWord(access->kind)) + " " + access->member;
    return std::string(command->unit);
}

driver::FrameEntries Step::entries() const {
    auto out = command->initialEntries();
    for (const auto& [control, value] : fields) {
        const auto* text = std::get_if<std::u16string>(&value);
        const auto* field = driver::findField(*command, control);
        const bool secret = text && field && field->secret;
        if (secret && *text == configuredSecretMark()) {
            out.set(control, driver::bench_settings::operatorPassword());
        } else if (secret && *text == differentSecretMark()) {
            out.set(control, driver::bench_settings::passwordDifferentFrom(
                                 driver::bench_settings::operatorPassword()));
        } else {
            out.set(control, value);
        }
    }
    return out;
}

namespace {

// The steps of one list ("steps" or "finally"), each made as soon as the
// reader has it. The first one that does not read is kept and the rest only
// counted: the document is still read to its end, so that a fault in its text
// (or in a key before the list's) is still what is reported, as when the whole
// document was checked before any step.
class StepList {
public:
    explicit StepList(std::string placePrefix) : placePrefix_(std::move(placePrefix)) {}

    void add(std::size_t index, const Json& value) {
        // Counted before the test for a fault, so that a list whose steps do not read is still
        // known not to be empty.
        ++count_;
        if (fault_)
            return;
        try {
            steps_.push_back(step(Place{placePrefix_ + std::to_string(index + 1)}, value));
        } catch (const ScenarioError& error) {
            // Only a ScenarioError is held back; other exceptions pass straight through the
            // reader.
            fault_ = error;
        }
    }

    std::size_t count() const { return count_; }
    // The steps, or the fault of the first that did not read.
    std::vector<Step> take() {
        // Throws a copy of the kept fault, with the place and text it had when it arose. Otherwise
        // the steps are moved out, so a list is to be taken once.
        if (fault_)
            throw *fault_;
        return std::move(steps_);
    }

private:
    std::string placePrefix_;
    std::vector<Step> steps_;
    std::size_t count_ = 0;
    std::optional<ScenarioError> fault_;
};

} // namespace

// Faults are reported in a fixed order, whatever their order in the text: the JSON itself, the
// top-level keys, the connection, then "steps", then "finally". Step faults wait in the two
// StepLists until take().
Scenario parseScenario(std::string_view json) {
    StepList steps("step ");
    StepList finallySteps("finally step ");
    Json root;
    try {
        // The step lists are the bulk of a scenario: each step is made as it is
        // read, so that the document never exists whole next to its steps.
        root = parseStrictJson(json, {"steps", "finally"},
                               [&](std::string_view key, std::size_t index, Json&& item) {
                                   (key == "steps" ? steps : finallySteps).add(index, item);
                               });
    } catch (const JsonTextError& error) {
        // A syntax fault has just its own message. The other kinds carry a path, which placeOf()
        // turns into the same words the checks use.
        if (error.kind == JsonTextError::Kind::Syntax)
            throw ScenarioError(std::string("not JSON: ") + error.what());
        placeOf(error.path).fail(error.what());
    }
    const Place top;
    if (!root.is_object())
        wrongKind(top, "an object with \"steps\"", root);
    onlyKnownKeys(top, root, {"$schema", "note", "connection", "steps", "finally"}, "key");
    Scenario scenario;
    if (root.contains("connection"))
        scenario.connection = connection(Place{"\"connection\""}, root["connection"]);
    if (!root.contains("steps"))
        top.fail("no \"steps\"");
    if (!root["steps"].is_array())
        wrongKind(Place{"\"steps\""}, "a list", root["steps"]);
    // The items went to the StepList as they were read, so its count says whether there were any,
    // not the list in `root`.
    if (steps.count() == 0)
        Place{"\"steps\""}.fail("no steps to run");
    scenario.steps = steps.take();
    // Unlike "steps", this list may be empty. It is taken last, so a fault in "steps" is reported
    // before one in here.
    if (root.contains("finally")) {
        if (!root["finally"].is_array())
            wrongKind(Place{"\"finally\""}, "a list", root["finally"]);
        scenario.finallySteps = finallySteps.take();
    }
    return scenario;
}

Scenario loadScenario(const std::filesystem::path& file) {
    auto read = files::readRegularFile(file, maxScenarioBytes);
    // Every status named here except Read throws, so `content` is parsed only after a complete
    // read.
    switch (read.status) {
    case files::FileRead::Status::Read:
        break;
    case files::FileRead::Status::Missing:
        throw ScenarioError(file.string() + ": cannot be read: there is no such file");
    case files::FileRead::Status::NotRegular:
        throw ScenarioError(file.string() + ": cannot be read: not a regular file");
    case files::FileRead::Status::TooLarge:
        // Shifting right by 20 turns bytes into MiB: 256u << 20 is 268435456 bytes, shown as 256.
        throw ScenarioError(file.string() + ": cannot be read: larger than " +
                            std::to_string(maxScenarioBytes >> 20) + " MiB");
    case files::FileRead::Status::Unreadable:
        throw ScenarioError(file.string() + ": cannot be read: " + read.reason);
    }
    try {
        return parseScenario(read.content);
    } catch (const ScenarioError& error) {
        // Puts the file's name before the place, which parseScenario() cannot do because it sees
        // only the text.
        throw ScenarioError(file.string() + ": " + error.what());
    }
}

std::string stepJson(const Step& step, std::string_view note) {
    if (step.access) {
        Json line = accessJson(step);
        if (!note.empty())
            line["note"] = std::string(note);
        return inlineJson(line);
    }
    Json line = Json::object();
    line["command"] = std::string(step.command->unit);
    if (!step.name.empty())
        line["name"] = step.name;
    if (!note.empty())
        line["note"] = std::string(note);
    if (!step.fields.empty()) {
        // Fields are written under their control, the form in which the Step holds them, even if
        // the scenario had used the field's name.
        Json fields = Json::object();
        for (const auto& [control, value] : step.fields)
            fields[control] = fieldJson(value);
        line["fields"] = std::move(fields);
    }
    // Written for every command step, as "ok" when plain success is expected, while accessJson()
    // leaves it out unless a call has an answer.
    line["expect"] = expectationJson(step.expect);
    return inlineJson(line);
}

// The outer frame is put together by hand so that each step stays on one line. What
// parseScenario() does not keep, such as "$schema" and the notes, does not appear.
std::string scenarioJson(const Scenario& scenario) {
    std::string out = "{\n";
    if (scenario.connection) {
        Json connection = Json::object();
        const auto& choice = *scenario.connection;
        if (choice.port)
            connection["port"] = automation::toUtf8(*choice.port);
        // Numbers are written as decimal text, 9600 as "9600", which connectionNumber() takes just
        // like a plain number.
        if (choice.speed)
            connection["speed"] = std::to_string(*choice.speed);
        if (choice.timeout)
            connection["timeout"] = std::to_string(*choice.timeout);
        if (choice.serial)
            connection["serial"] = std::to_string(*choice.serial);
        // A connection that chooses nothing is written as {}, and connection() accepts that as the
        // same empty choice.
        out += "  \"connection\": " + inlineJson(connection) + ",\n";
    }
    out += "  \"steps\": [" + stepsJson(scenario.steps) + "\n  ]";
    // An empty list is left out entirely, which parseScenario() treats the same as an empty
    // "finally".
    if (!scenario.finallySteps.empty())
        out += ",\n  \"finally\": [" + stepsJson(scenario.finallySteps) + "\n  ]";
    out += "\n}\n";
    return out;
}

} // namespace runner
