/*
 * Reads JSON values into the texts and names a step is made of, and builds the JSON lines and
 * schema pieces that go the other way. A reader passes its Place down and narrows it with at() at
 * each level, so the checks here all end in Place::fail with the full path to the bad value. Texts
 * are UTF-8 inside JSON and UTF-16 once read, converted by text() and textsJson(). Nothing is kept
 * between calls.
 */
#include "step_json.h"

#include "automation/variant.h"

#include <algorithm>

namespace runner {

void Place::fail(const std::string& problem) const {
    throw ScenarioError(text.empty() ? problem : text + ": " + problem);
}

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
    // The parser stores 3 as unsigned and -3 as signed; a message makes no difference between
    // them.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "a whole number";
    default:
        return "an unknown kind of value";
    }
}

void wrongKind(const Place& place, const std::string& wanted, const Json& value) {
    place.fail("expected " + wanted + ", got " + kindOfJson(value));
}

std::u16string text(const Place& place, const Json& value) {
    if (!value.is_string())
        wrongKind(place, "text", value);
    // get_ref borrows the string without a copy and throws its own error for another type, so the
    // check above has to come first.
    return automation::fromUtf8(value.get_ref<const std::string&>());
}

std::vector<std::u16string> texts(const Place& place, const Json& value) {
    if (!value.is_array())
        wrongKind(place, "a list of texts", value);
    std::vector<std::u16string> out;
    // Items are counted from one in messages: a null in second place gives "..., item 2: expected
    // text, got null".
    for (std::size_t i = 0; i < value.size(); ++i)
        out.push_back(text(place.at("item " + std::to_string(i + 1)), value[i]));
    return out;
}

Json textsJson(const std::vector<std::u16string>& lines) {
    Json list = Json::array();
    for (const auto& line : lines)
        list.push_back(automation::toUtf8(line));
    return list;
}

void onlyKnownKeys(const Place& place, const Json& object, const std::vector<std::string>& known,
                   const std::string& what) {
    // Stops at the first unknown key, and lists the known ones in the order the caller gave them.
    for (const auto& [key, value] : object.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end())
            place.fail("unknown " + what + " \"" + key + "\" (known: " + joinedWords(known) + ")");
    }
}

void onlyKnownKeys(const Place& place, const Json& object, std::initializer_list<std::string_view> known,
                   const std::string& what) {
    onlyKnownKeys(place, object, std::vector<std::string>(known.begin(), known.end()), what);
}

std::string joinedWords(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words)
        out += (out.empty() ? "" : ", ") + word;
    return out;
}

// Recurses through objects and lists, so {"a":[1,2]} becomes {"a": [1, 2]}. Keys and plain values
// go through dump(), which escapes quotes and line breaks and so keeps the result on one line.
std::string inlineJson(const Json& value) {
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

std::string stepName(const Place& place, const Json& step) {
    std::string name;
    if (step.contains("name")) {
        const Place namePlace = place.at("\"name\"");
        name = automation::toUtf8(text(namePlace, step["name"]));
        // An empty name is refused, so an empty result can only mean that the step has none.
        if (name.empty())
            namePlace.fail("the name is empty");
    }
    if (step.contains("note"))
        (void)text(place.at("\"note\""), step["note"]);
    return name;
}

// Empty parts are left out rather than written as "", which stepName would refuse for a name.
void writeLabel(Json& line, const StepLabel& label) {
    if (!label.name.empty())
        line["name"] = label.name;
    if (!label.note.empty())
        line["note"] = std::string(label.note);
}

namespace {

// One letter and up to 254 more characters: the same 1 to 255 rule as isValueName, so the two
// change together.
Json valueNameSchema() {
    return {{"type", "string"}, {"pattern", "^[A-Za-z][A-Za-z0-9_]{0,254}$"}};
}

} // namespace

Json valueUseSchema() {
    // The pattern has no anchors, so a use anywhere in the text is enough: "A-${n+1}" matches.
    return {{"type", "string"},
            {"pattern", "\\$\\{[A-Za-z][A-Za-z0-9_]*([+-][0-9]+)?\\}"},
            {"description", "a text using values: ${name}, ${name+1}"}};
}

Json answerSaveSchema() {
    Json name = valueNameSchema();
    name["description"] = "the answer, as text, kept under this name for ${name} in later steps";
    return name;
}

Json reportSaveSchema(std::span<const std::u16string_view> labels) {
    Json texts = Json::array();
    for (const auto label : labels)
        texts.push_back(automation::toUtf8(label));
    // No property is declared by name, so additionalProperties applies to each one: its value must
    // be one of the labels.
    return {{"type", "object"},
            {"minProperties", 1},
            {"propertyNames", valueNameSchema()},
            {"additionalProperties", {{"enum", texts}}},
            {"description", "names and the report lines whose values they keep for ${name} in later steps"}};
}

Json labelSchema() {
    return {{"name", {{"type", "string"}, {"minLength", 1}}}, {"note", {{"type", "string"}}}};
}

Json byType(std::string_view type, Json then, Json otherwise) {
    return {{"if", {{"type", type}}}, {"then", std::move(then)}, {"else", std::move(otherwise)}};
}

Json okOr(Json object) {
    // Any text takes the first branch, so a misspelt "okay" is reported as not being "ok" instead
    // of as a bad object.
    return byType("string", {{"const", "ok"}}, std::move(object));
}

} // namespace runner
