/*
 * Turns the JSON of member accesses into typed values and back, and builds the schema of the same
 * forms. A one-key object such as {"int32": 5} has its key looked up by namedKind and its value
 * checked by valueOfKind; valueJson makes the way back for expectedJson and putJson. Every failure
 * is reported through the Place handed in, which grows by one part at each level, so a message
 * names the exact spot. The code relies on fail and wrongKind not returning, as the lines after
 * them use the value as checked. The functions keep no state between calls.
 */
#include "access_step.h"

#include "automation/isolation/protocol.h"
#include "automation/variant.h"

#include <algorithm>
#include <limits>

namespace runner::access_step {

namespace {

// Reads a JSON integer as Int, refusing what does not fit instead of cutting it down. The JSON
// must hold an integer: 5.0 and "5" are refused for every kind read here.
template <class Int> automation::Variant wholeNumber(const Place& place, const Json& given) {
    using Limits = std::numeric_limits<Int>;
    const auto low = static_cast<std::int64_t>(Limits::min());
    const auto high = static_cast<std::int64_t>(Limits::max());
    // The library keeps an integer as signed or unsigned, and each is compared in its own type.
    // Read as signed, 18446744073709551615 would turn into -1 and slip under the upper limit. For
    // a byte the limits are 0 and 255, so 255 passes while 256 and -1 fail.
    const bool fits =
        given.is_number_integer() &&
        (given.is_number_unsigned() ? given.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                                    : given.get<std::int64_t>() >= low && given.get<std::int64_t>() <= high);
    if (!fits)
        wrongKind(place, "a whole number from " + std::to_string(low) + " to " + std::to_string(high), given);
    // Both casts keep the value: the check above has put it within Int's range, which int64 covers
    // for each kind used here.
    return automation::Variant(static_cast<Int>(given.get<std::int64_t>()));
}

// An amount as decimal text: an optional minus, digits, at most four
// decimals; nothing is rounded away unseen.
bool isAmountText(std::string_view text) {
    // For "-12.5" the digits start at 1 and the point is at 3, which leaves "12" as digits and "5"
    // as decimals.
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t whole = text.find('.', i);
    const std::string_view digits = text.substr(i, whole == std::string_view::npos ? text.npos : whole - i);
    // Everything after the first point counts as decimals, so in "1.2.3" they are "2.3" and fail
    // the digit test.
    const std::string_view decimals =
        whole == std::string_view::npos ? std::string_view() : text.substr(whole + 1);
    const auto allDigits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Digits are required before the point and, where there is a point, one to four after it:
    // "12", "0.5" and "12.3456" pass, while "", "-", ".5", "12." and "1.23456" do not. The size of
    // the amount is not looked at here.
    return !digits.empty() && allDigits(digits) && allDigits(decimals) &&
           (whole == std::string_view::npos || (!decimals.empty() && decimals.size() <= 4));
}

// A value of the kind named, from its JSON form: whole numbers in the
// kind's range, true/false, any number for a double, text for text, an
// amount ("12.3456") and a date ("2027-01-04T10:30:00"), null for empty and
// null.
automation::Variant valueOfKind(const Place& place, automation::VarKind kind, const Json& given) {
    using automation::VarKind;
    // The kind named decides which JSON type is taken; nothing is converted from one JSON type to
    // another, so "true" is not a Bool and 1 is not a Text.
    switch (kind) {
    case VarKind::Int16:
        return wholeNumber<std::int16_t>(place, given);
    case VarKind::Int32:
        return wholeNumber<std::int32_t>(place, given);
    case VarKind::Int64:
        return wholeNumber<std::int64_t>(place, given);
    case VarKind::Byte:
        return wholeNumber<std::uint8_t>(place, given);
    case VarKind::Bool:
        if (!given.is_boolean())
            wrongKind(place, "true or false", given);
        return automation::Variant(given.get<bool>());
    case VarKind::Double:
        if (!given.is_number())
            wrongKind(place, "a number", given);
        return automation::Variant(given.get<double>());
    case VarKind::Currency: {
        // Anything but a text becomes an empty one here, so that the parse can run before the
        // single check below, which still looks at the JSON type itself.
        const std::string amount = given.is_string() ? given.get<std::string>() : std::string();
        const auto parsed = automation::currencyFromText(automation::fromUtf8(amount));
        // Two checks work together: isAmountText holds the text to its form and to four decimals,
        // and the parse must give a value for it, as the form alone sets no limit on the number of
        // digits.
        if (!given.is_string() || !isAmountText(amount) || !parsed)
            place.fail("expected an amount as decimal text with at most four decimals, from "
                       "\"-922337203685477.5808\" to \"922337203685477.5807\" (\"12.3456\"), got " +
                       (given.is_string() ? "\"" + amount + "\"" : kindOfJson(given)));
        return automation::Variant(*parsed);
    }
    case VarKind::Date: {
        const std::string date = given.is_string() ? given.get<std::string>() : std::string();
        const auto parsed = automation::dateFromText(automation::fromUtf8(date));
        // Blanks at either end are refused, one between day and time is not. An empty text is
        // caught as well: size() - 1 wraps to npos, which is also what find_last_of gives when it
        // finds nothing.
        if (!given.is_string() || !parsed || date.find_first_of(" \t") == 0 ||
            date.find_last_of(" \t") == date.size() - 1)
            place.fail("expected a date as \"2027-01-04T10:30:00\" or \"2027-01-04\" (the years 100 to "
                       "9999), got " +
                       (given.is_string() ? "\"" + date + "\"" : kindOfJson(given)));
        return automation::Variant(*parsed);
    }
    case VarKind::Text:
        return automation::Variant(text(place, given));
    case VarKind::Empty:
    case VarKind::Null:
        // Both kinds are written as JSON null, so only the kind's word tells an Empty from a Null.
        if (!given.is_null())
            wrongKind(place, "null", given);
        return kind == VarKind::Null ? automation::Variant(automation::Null{}) : automation::Variant();
    case VarKind::Error:
        break;
    }
    // An Error ends up here, as it has no JSON form to be read from.
    place.fail("a kind that cannot be given");
}

// The JSON form valueOfKind reads.
Json valueJson(const automation::Variant& value) {
    using automation::VarKind;
    // An amount and a date go out as text because valueOfKind takes them only as text; an amount
    // as a JSON number would be refused when read back.
    switch (value.kind()) {
    case VarKind::Int16:
    case VarKind::Int32:
    case VarKind::Int64:
    case VarKind::Byte:
        return automation::toInt64(value);
    case VarKind::Bool:
        return automation::toBool(value);
    case VarKind::Double:
        return automation::toDouble(value);
    case VarKind::Currency:
    case VarKind::Date:
    case VarKind::Text:
        return automation::toUtf8(automation::toText(value));
    case VarKind::Empty:
    case VarKind::Null:
    case VarKind::Error:
        break;
    }
    return nullptr;
}

} // namespace

std::string memberName(const Place& place, const std::string& name) {
    if (!isMemberName(name))
        place.fail("\"" + name + "\" is not a member name (1 to 255 ASCII letters, digits and underscores)");
    return name;
}

// The pointer returned points into `value`, so it holds only while that JSON object lives and is
// not changed.
std::pair<std::string, const Json*> onlyMember(const Place& place, const Json& value,
                                               const std::string& wanted) {
    // The size is checked first, so begin() below is sure to have a member to stand on.
    if (!value.is_object() || value.size() != 1)
        wrongKind(place, wanted, value);
    const auto item = value.items().begin();
    return {memberName(place, item.key()), &item.value()};
}

// A plain text, true/false or whole number becomes the matching plain alternative, with whole
// numbers as int64. An object of one kind becomes an ExactAnswer, which keeps the kind along with
// the value.
ExpectedValue expectedValue(const Place& place, const Json& value) {
    if (value.is_string())
        return automation::fromUtf8(value.get_ref<const std::string&>());
    if (value.is_boolean())
        return value.get<bool>();
    // An unsigned number above the int64 maximum must not be read as signed, where it would turn
    // negative. So 9223372036854775807 is taken, and 9223372036854775808 falls through to the
    // error at the end.
    if (value.is_number_integer() &&
        (!value.is_number_unsigned() ||
         value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
        return value.get<std::int64_t>();
    if (value.is_object() && value.size() == 1) {
        const auto item = value.items().begin();
        const auto kind = namedKind(item.key());
        // The kinds passed by reference are refused for an answer, though namedKind knows their
        // words; putValue below takes them.
        if (!kind || kind->byReference)
            place.fail("unknown kind \"" + item.key() + "\" (kinds: " + joinedWords(plainKindWords()) + ")");
        return ExactAnswer{valueOfKind(place.at("\"" + item.key() + "\""), kind->kind, item.value())};
    }
    wrongKind(place,
              "a whole number (64-bit), a text, true/false or a value of a kind named ({\"int16\": 5})",
              value);
}

// Also reads each argument of a call. Unlike an expectation, a value sent must name its kind, so a
// bare 5 is refused.
PutValue putValue(const Place& place, const Json& value) {
    const std::string words = joinedWords(putKindWords());
    if (!value.is_object() || value.size() != 1)
        wrongKind(place, "an object of one kind and its value ({\"int32\": 5}; kinds: " + words + ")", value);
    const auto item = value.items().begin();
    const auto kind = namedKind(item.key());
    if (!kind)
        place.fail("unknown kind \"" + item.key() + "\" (kinds: " + words + ")");
    // The value is read the same way for a kind and its by-reference form; the difference is kept
    // only in the flag beside it.
    return PutValue{valueOfKind(place.at("\"" + item.key() + "\""), kind->kind, item.value()),
                    kind->byReference};
}

namespace {

// A call's positional arguments, each a value of a kind named.
std::vector<PutValue> callArguments(const Place& place, const Json& value) {
    if (!value.is_array())
        wrongKind(place, "a list of arguments ([{\"text\": \"a\"}, {\"int32\": 1}])", value);
    // The count is checked before any argument is read, so a list that is too long is reported as
    // such and not by a fault in one of its items.
    if (value.size() > automation::protocol::maxArgs)
        place.fail(std::to_string(value.size()) + " arguments, more than the " +
                   std::to_string(automation::protocol::maxArgs) + " a call takes");
    std::vector<PutValue> out;
    // Arguments are counted from 1 in messages, so value[0] is reported as "argument 1".
    for (std::size_t i = 0; i < value.size(); ++i)
        out.push_back(putValue(place.at("argument " + std::to_string(i + 1)), value[i]));
    return out;
}

} // namespace

// Keeps the form that was read: a plain 7 is written as 7, while an ExactAnswer is written under
// its kind's word, such as {"int16": 7}. Reading the result gives the same alternative again.
Json expectedJson(const ExpectedValue& value) {
    return std::visit(
        [](const auto& x) -> Json {
            using T = std::decay_t<decltype(x)>;
            // Text is held as UTF-16 and has to be converted for JSON; true/false and whole
            // numbers go into it directly.
            if constexpr (std::is_same_v<T, std::u16string>)
                return automation::toUtf8(x);
            else if constexpr (std::is_same_v<T, ExactAnswer>)
                return Json{{namedKindWord(NamedKind{x.value.kind(), false}), valueJson(x.value)}};
            else
                return x;
        },
        value);
}

Json putJson(const PutValue& value) {
    return Json{{putKindWord(value), valueJson(value.value)}};
}

Place memberPlace(const Place& place, MemberAccess::Kind kind, const std::string& member) {
    return place.at(std::string(kindWord(kind)) + " " + member);
}

// Missing "args" and an empty list are different answers: the first gives nullopt, the second a
// vector with nothing in it. Callers must keep them apart, since a call without "args" still sends
// one omitted argument.
std::optional<std::vector<PutValue>> readArguments(const Place& at, const Json& step) {
    if (!step.contains("args"))
        return std::nullopt;
    return callArguments(at.at("\"args\""), step["args"]);
}

void writeArguments(Json& line, const std::optional<std::vector<PutValue>>& arguments) {
    if (!arguments)
        return;
    // A list that was given but is empty is written as [], so it does not turn into missing "args"
    // when the step is read again.
    Json list = Json::array();
    for (const auto& argument : *arguments)
        list.push_back(putJson(argument));
    line["args"] = std::move(list);
}

// Sets at most one of `failure` and `returns`, and leaves both as they were when there is no
// "expect" or it is "ok". Passing null for `returns` marks an access that is not a call, for which
// {"returns": value} is then refused.
void readExpectation(const Place& at, const Json& step, MemberAccess::Kind kind,
                     std::optional<std::string>& failure, std::optional<ExpectedValue>* returns) {
    if (!step.contains("expect"))
        return;
    const Place expectPlace = at.at("\"expect\"");
    const Json& expect = step["expect"];
    const bool ok = expect.is_string() && expect.get_ref<const std::string&>() == "ok";
    // "fails" is looked for first and allows no other key, so an object with both "fails" and
    // "returns" is refused as having an unknown key.
    if (expect.is_object() && expect.contains("fails")) {
        onlyKnownKeys(expectPlace, expect, {"fails"}, "expectation of a failing access");
        const std::u16string text = runner::text(expectPlace.at("\"fails\""), expect["fails"]);
        // An empty text is contained in any account, so it would say nothing about the failure
        // expected.
        if (text.empty())
            expectPlace.at("\"fails\"").fail("the text is empty (name what the failure says)");
        failure = automation::toUtf8(text);
    } else if (returns != nullptr && expect.is_object()) {
        onlyKnownKeys(expectPlace, expect, {"returns", "fails"}, "expectation of a call");
        // An object with "fails" was dealt with above and unknown keys have been refused, so only
        // {} can lack "returns" here.
        if (!expect.contains("returns"))
            expectPlace.fail("an empty expectation (write \"ok\" or {\"returns\": value})");
        *returns = expectedValue(expectPlace.at("\"returns\""), expect["returns"]);
    } else if (!ok) {
        // Reached by any other text or JSON type, and by an object without "fails" where the
        // access is not a call.
        expectPlace.fail(returns != nullptr
                             ? "a call expects \"ok\", {\"returns\": value} or {\"fails\": \"text\"}"
                             : "a " + std::string(kindWord(kind)) +
                                   " expects only \"ok\" or {\"fails\": \"text\"} (a read names its "
                                   "value in \"read\")");
    }
}

// Replaces an "expect" already in the line, so a caller may write another expectation first only
// when there is no failure.
void writeFailure(Json& line, const std::optional<std::string>& failure) {
    if (failure)
        line["expect"] = Json{{"fails", *failure}};
}

namespace schema {

namespace {

// The JSON form of a value of a kind named.
Json kindValue(automation::VarKind kind) {
    using automation::VarKind;
    const auto whole = [](auto low, auto high) {
        return Json{{"type", "integer"}, {"minimum", low}, {"maximum", high}};
    };
    switch (kind) {
    case VarKind::Int16:
        return whole(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
    case VarKind::Int32:
        return whole(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    case VarKind::Byte:
        return whole(0, 255);
    // The schema gives no limits for this kind; a number beyond 64 bits is refused by wholeNumber
    // when the step is read.
    case VarKind::Int64:
        return {{"type", "integer"}};
    case VarKind::Bool:
        return {{"type", "boolean"}};
    case VarKind::Double:
        return {{"type", "number"}};
    case VarKind::Currency:
        // The pattern asks for the same form as isAmountText. It cannot express the range, which
        // is left to reading.
        return {{"type", "string"},
                {"pattern", "^-?[0-9]+(\\.[0-9]{1,4})?$"},
                {"description", "an amount as decimal text, at most four decimals: \"12.3456\""}};
    // The pattern covers the shape alone: 2027-13-45 matches it, and the value itself is judged by
    // dateFromText when the step is read.
    case VarKind::Date:
        return {{"type", "string"},
                {"pattern", "^[0-9]{4}-[0-9]{2}-[0-9]{2}([T ][0-9]{2}:[0-9]{2}(:[0-9]{2})?)?$"},
                {"description", "a date: \"2027-01-04T10:30:00\" or \"2027-01-04\""}};
    case VarKind::Text:
        return {{"type", "string"}};
    case VarKind::Empty:
    case VarKind::Null:
    case VarKind::Error:
        break;
    }
    return {{"type", "null"}};
}

// A number, or a text using values that stands for one when the step runs.
Json valueOrUse(const Json& value) {
    // Looks at the schema's own "type". Text, amounts and dates are strings already, so they pass
    // through unchanged, as do true/false and null.
    const bool number = value["type"] == "integer" || value["type"] == "number";
    return number ? byType("string", valueUseSchema(), value) : value;
}

// {"int32": 5} and the other kinds of the words given: one object of one
// key, so that a misspelt kind is reported as the one unknown key.
Json namedValue(const std::vector<std::string>& words) {
    Json kinds = Json::object();
    // The result of namedKind is used without a check, so `words` must hold only words it knows;
    // the callers pass the lists from plainKindWords and putKindWords.
    for (const auto& word : words)
        kinds[word] = valueOrUse(kindValue(namedKind(word)->kind));
    return {{"type", "object"},
            {"properties", kinds},
            {"additionalProperties", false},
            {"minProperties", 1},
            {"maxProperties", 1}};
}

} // namespace

Json memberName() {
    return {{"type", "string"}, {"pattern", "^([A-Za-z0-9_]{1,255}|\\(default\\))$"}};
}

// The schema is chosen by JSON type, so an object is checked against the kinds alone and its
// faults are not mixed with those of the plain forms.
Json answer() {
    return byType("object", namedValue(plainKindWords()),
                  {{"anyOf", Json::array({Json{{"type", "integer"}}, Json{{"type", "string"}},
                                          Json{{"type", "boolean"}}})}});
}

Json putValue() {
    return namedValue(putKindWords());
}

// The member's name is the key and not known beforehand, so propertyNames checks the key and
// additionalProperties the value under it.
Json oneMember(const Json& value) {
    return {{"type", "object"},
            {"minProperties", 1},
            {"maxProperties", 1},
            {"propertyNames", memberName()},
            {"additionalProperties", value}};
}

// Takes its limit from the same constant as callArguments, so schema and reader agree on how many
// arguments are allowed.
Json arguments() {
    return {{"type", "array"},
            {"items", putValue()},
            {"maxItems", automation::protocol::maxArgs},
            {"description", "the arguments in order; without it, a read sends none and a call "
                            "the one omitted argument"}};
}

namespace {

// An object of one of these expectations: a key of none of them is reported
// as the one unknown key.
Json oneOf(Json expectations) {
    // With additionalProperties off and both limits at 1, the object holds exactly one of the keys
    // given: {} and two keys together are refused.
    return {{"type", "object"},
            {"properties", std::move(expectations)},
            {"additionalProperties", false},
            {"minProperties", 1},
            {"maxProperties", 1}};
}

Json fails() {
    return {{"type", "string"},
            {"minLength", 1},
            {"description", "the access must fail, its account holding this text"}};
}

} // namespace

Json okOrFails() {
    return okOr(oneOf({{"fails", fails()}}));
}

Json okFailsOrReturns() {
    return okOr(oneOf({{"fails", fails()}, {"returns", answer()}}));
}

// With `args` null, its default, "args" and "save" are left out of the properties, and
// additionalProperties then refuses them in the step. Only the kind's own key is required.
Json step(const char* key, const Json& value, const Json& expect, const Json& args) {
    Json properties = labelSchema();
    properties[key] = value;
    properties["expect"] = expect;
    // A read and a call take arguments and answer: their answer may be saved.
    if (!args.is_null()) {
        properties["args"] = args;
        properties["save"] = answerSaveSchema();
    }
    return Json{{"type", "object"},
                {"properties", properties},
                {"required", Json::array({key})},
                {"additionalProperties", false}};
}

} // namespace schema

} // namespace runner::access_step
