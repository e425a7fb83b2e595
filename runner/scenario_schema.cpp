#include "scenario_schema.h"

#include "member_access.h"
#include "strict_json.h"

#include "automation/isolation/protocol.h"
#include "automation/variant.h"
#include "driver/catalogue.h"

#include <limits>

namespace runner {

namespace {

Json textField(const driver::FieldSpec& field) {
    Json schema = {{"type", "string"}};
    // The unlimited value is a marker, not a length, so it must not appear as a limit.
    if (field.maxLength != driver::unlimitedEditLength)
        schema["maxLength"] = field.maxLength;
    return schema;
}

// An item is given by its position or by its text. Positions count from 0, so three items allow 0
// to 2; the list must hold at least one item, as the unsigned size less one would wrap.
Json pickListField(const driver::FieldSpec& field) {
    Json texts = Json::array();
    for (const auto item : field.items)
        texts.push_back(automation::toUtf8(item));
    return {
        {"anyOf", Json::array({Json{{"type", "integer"}, {"minimum", 0}, {"maximum", field.items.size() - 1}},
                               Json{{"enum", texts}}})}};
}

// A default is written only where the frame has an initial entry for the control. The description
// goes in after the switch because each case assigns the whole schema and would drop it.
Json fieldSchema(const driver::FieldSpec& field, const driver::FrameEntries& initial) {
    Json schema;
    switch (field.kind) {
    case driver::FieldKind::Text:
        schema = textField(field);
        // The password gets no default: its initial entry would otherwise be written out in the
        // schema text.
        if (initial.has(field.control) && !(field.name == "password"))
            schema["default"] = automation::toUtf8(initial.text(field.control));
        break;
    case driver::FieldKind::Index:
        schema = pickListField(field);
        if (initial.has(field.control))
            schema["default"] = initial.index(field.control);
        break;
    case driver::FieldKind::Tick:
        schema = {{"type", "boolean"}};
        if (initial.has(field.control))
            schema["default"] = initial.tick(field.control);
        break;
    }
    schema["description"] = automation::toUtf8(field.meaning);
    return schema;
}

Json commandStep(const driver::CatalogueEntry& entry) {
    Json fields = {{"type", "object"}, {"additionalProperties", false}};
    Json properties = Json::object();
    const auto initial = entry.initialEntries();
    for (const auto& field : entry.fields) {
        // One schema serves both names of the field, so limits and defaults cannot differ between
        // them.
        const Json schema = fieldSchema(field, initial);
        properties[std::string(field.name)] = schema;
        properties[std::string(field.control)] = schema;
    }
    fields["properties"] = properties;
    return {{"type", "object"},
            {"properties",
             {{"command", {{"enum", Json::array({std::string(entry.unit), std::string(entry.alias)})}}},
              {"name", {{"type", "string"}, {"minLength", 1}}},
              {"note", {{"type", "string"}}},
              {"fields", fields},
              {"expect", {{"$ref", "#/$defs/expect"}}}}},
            {"required", Json::array({"command"})},
            {"additionalProperties", false}};
}

// Either the word "ok" or an object with at least one key. The "not" refuses "error" and
// "rejected" together, while each alone passes, with or without log and report texts.
Json expectation() {
    const Json texts = {{"type", "array"}, {"items", {{"type", "string"}}}};
    // Starts at 1, so an "error" of 0 is refused.
    const Json errorNumber = {
        {"type", "integer"}, {"minimum", 1}, {"maximum", std::numeric_limits<std::int32_t>::max()}};
    return {{"anyOf",
             Json::array({Json{{"const", "ok"}},
                          Json{{"type", "object"},
                               {"properties",
                                {{"error", {{"anyOf", Json::array({Json{{"const", true}}, errorNumber})}}},
                                 {"rejected", {{"type", "string"}}},
                                 {"log", texts},
                                 {"log_contains", texts},
                                 {"report",
                                  {{"type", "object"},
                                   {"minProperties", 1},
                                   {"propertyNames", {{"minLength", 1}}},
                                   {"additionalProperties", {{"type", "string"}}},
                                   {"description", "state report lines by label, each with its value"}}}}},
                               {"minProperties", 1},
                               {"not", {{"required", Json::array({"error", "rejected"})}}},
                               {"additionalProperties", false}}})}};
}

// A member's name, or "(default)" for the default member.
const Json memberName = {{"type", "string"}, {"pattern", "^([A-Za-z0-9_]{1,255}|\\(default\\))$"}};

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
    case VarKind::Int64:
        return {{"type", "integer"}};
    case VarKind::Bool:
        return {{"type", "boolean"}};
    case VarKind::Double:
        return {{"type", "number"}};
    case VarKind::Currency:
        return {{"type", "string"},
                {"pattern", "^-?[0-9]+(\\.[0-9]{1,4})?$"},
                {"description", "an amount as decimal text, at most four decimals: \"12.3456\""}};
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

// {"int32": 5} and the other kinds of the words given.
Json namedValue(const std::vector<std::string>& words) {
    Json kinds = Json::array();
    for (const auto& word : words) {
        kinds.push_back({{"type", "object"},
                         {"properties", {{word, kindValue(namedKind(word)->kind)}}},
                         {"required", Json::array({word})},
                         {"additionalProperties", false}});
    }
    return {{"oneOf", kinds}};
}

// A value a read or a call must answer.
Json answer() {
    return {{"anyOf", Json::array({Json{{"type", "integer"}}, Json{{"type", "string"}},
                                   Json{{"type", "boolean"}}, namedValue(plainKindWords())})}};
}

// {"int32": 5} and the other kinds, by value or by reference.
Json putValue() {
    return namedValue(putKindWords());
}

// The member's name is the key itself, so it cannot be listed under "properties": "propertyNames"
// checks the name and "additionalProperties" the value. {"Speed": 5} passes where integers are
// allowed; an empty object or two members do not.
Json oneMember(const Json& value) {
    return {{"type", "object"},
            {"minProperties", 1},
            {"maxProperties", 1},
            {"propertyNames", memberName},
            {"additionalProperties", value}};
}

// Steps that reach one member of the driver by name.
Json accessSteps() {
    const Json common = {{"name", {{"type", "string"}, {"minLength", 1}}}, {"note", {{"type", "string"}}}};
    const auto step = [&](const char* key, const Json& value, const Json& expect,
                          const Json& args = nullptr) {
        Json properties = common;
        properties[key] = value;
        properties["expect"] = expect;
        if (!args.is_null())
            properties["args"] = args;
        return Json{{"type", "object"},
                    {"properties", properties},
                    {"required", Json::array({key})},
                    {"additionalProperties", false}};
    };
    const Json fails = {{"type", "object"},
                        {"properties", {{"fails", {{"type", "string"}, {"minLength", 1}}}}},
                        {"required", Json::array({"fails"})},
                        {"additionalProperties", false},
                        {"description", "the access must fail, its account holding this text"}};
    const Json ok = {{"anyOf", Json::array({Json{{"const", "ok"}}, fails})}};
    const Json returns = {{"anyOf", Json::array({Json{{"const", "ok"}}, fails,
                                                 Json{{"type", "object"},
                                                      {"properties", {{"returns", answer()}}},
                                                      {"required", Json::array({"returns"})},
                                                      {"additionalProperties", false}}})}};
    const Json args = {{"type", "array"},
                       {"items", putValue()},
                       {"maxItems", automation::protocol::maxArgs},
                       {"description", "the arguments in order; without it, a read sends none and a call "
                                       "the one omitted argument"}};
    return Json::array({step("read", {{"anyOf", Json::array({memberName, oneMember(answer())})}}, ok, args),
                        step("put", oneMember(putValue()), ok), step("call", memberName, returns, args)});
}

Json connection() {
    // The upper limit is the largest value of the 32-bit unsigned settings. The text form takes
    // digits only, so "" and "-1" are refused; a pattern sets no upper limit.
    const Json number = {
        {"anyOf", Json::array({Json{{"type", "integer"}, {"minimum", 0}, {"maximum", 4294967295u}},
                               Json{{"type", "string"}, {"pattern", "^[0-9]+$"}}})}};
    return {{"type", "object"},
            {"properties",
             {{"port", {{"type", "string"}, {"minLength", 1}}},
              {"speed", number},
              {"timeout", number},
              {"serial", number}}},
            {"additionalProperties", false}};
}

} // namespace

std::string scenarioSchema() {
    Json steps = Json::array();
    for (const auto& entry : driver::catalogue())
        steps.push_back(commandStep(entry));
    for (auto& access : accessSteps())
        steps.push_back(std::move(access));
    const Json stepList = {{"type", "array"}, {"items", {{"$ref", "#/$defs/step"}}}};
    // A copy, so that "minItems" binds "steps" alone and "finally" may be an empty list.
    Json required = stepList;
    required["minItems"] = 1;
    // The top level is closed, so "$schema" has to be listed as a property for a scenario to be
    // able to name its schema.
    const Json schema = {
        {"$schema", "https://json-schema.org/draft/2020-12/schema"},
        {"title", "drvtest-run scenario"},
        {"type", "object"},
        {"properties",
         {{"$schema", {{"type", "string"}}},
          {"note", {{"type", "string"}}},
          {"connection", {{"$ref", "#/$defs/connection"}}},
          {"steps", required},
          {"finally", stepList}}},
        {"required", Json::array({"steps"})},
        {"additionalProperties", false},
        {"$defs", {{"step", {{"oneOf", steps}}}, {"expect", expectation()}, {"connection", connection()}}}};
    return schema.dump(2) + "\n";
}

} // namespace runner
