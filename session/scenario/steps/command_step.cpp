/*
 * Turns a step that runs a catalogue command into typed field values and back, and builds the
 * schema of all commands. The catalogue entry is found first, since field names, kinds, limits and
 * the expectation are read against it, and values are kept by their field's index in that entry.
 * entries lays these values over the command's initial ones and is the place where a secret's mark
 * is exchanged for a password. Both entries and json use the entry pointer unchecked, so they need
 * a step that read has filled.
 */
#include "command_step.h"

#include "expectation_json.h"

#include "automation/trace.h"
#include "automation/variant.h"
#include "driver/bench_settings.h"
#include "driver/upper_case.h"

#include <algorithm>

namespace runner {

namespace {

// The text as the window's edit would hold it after typing: in capitals
// where the edit makes them, and refused where it would not take it whole.
std::u16string editText(const Place& place, const driver::FieldSpec& field, const Json& value) {
    if (!value.is_string())
        wrongKind(place, "text (an edit's contents)", value);
    auto typed = automation::fromUtf8(value.get_ref<const std::string&>());
    // Capitals are made before the length is measured, so the limit applies to the text that is
    // returned. The length counts UTF-16 units: a character outside the basic plane counts as two.
    if (field.upperCase)
        typed = driver::upperCased(typed);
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
    // With three items, 0 to 2 are taken here, while 3 and -1 go on to the message that lists the
    // items, and 1.5 to the one about the wrong type.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() < count)
        return static_cast<int>(value.get<std::uint64_t>());
    if (value.is_string()) {
        const auto typed = automation::fromUtf8(value.get_ref<const std::string&>());
        // The text must match an item exactly, case and blanks included, and the first match wins.
        // A text "1" is compared as text and not taken as item number 1.
        for (std::size_t i = 0; i < count; ++i) {
            if (field.items[i] == typed)
                return static_cast<int>(i);
        }
        place.fail("the list has no item \"" + value.get<std::string>() +
                   "\" (its items: " + itemList(field) + ")");
    }
    if (value.is_number_integer())
        place.fail("the list has no item " + value.dump() + " (its items: " + itemList(field) + ")");
    wrongKind(place, "an item's number or text (a pick list's choice)", value);
}

driver::FieldValue fieldValue(const Place& place, const driver::FieldSpec& field, const Json& value) {
    // The catalogue's kind decides what is accepted, not the JSON type given, so true for a text
    // field is an error.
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

StepFields fields(const Place& place, const driver::CatalogueEntry& command, const Json& value) {
    if (!value.is_object())
        wrongKind(place.at("\"fields\""), "an object of control names and values", value);
    StepFields out;
    for (const auto& [given, entry] : value.items()) {
        const Place fieldPlace = place.at("field \"" + given + "\"");
        // A field may be given by its name or by its control; both lead to the same description.
        const auto* described = driver::findField(command, given);
        if (described == nullptr) {
            std::string known;
            for (const auto& field : command.fields)
                known += (known.empty() ? "" : ", ") + std::string(field.name) + " (" +
                         std::string(field.control) + ")";
            fieldPlace.fail(std::string(command.unit) + " has no such field (" +
                            (known.empty() ? "it has none" : "its fields: " + known) + ")");
        }
        // The index is the field's identity whichever of its names was used, so giving one field
        // under both names is noticed here. As keys of the JSON object the two differ, and one
        // value would otherwise compete with the other.
        const auto index = fieldIndex(command, *described);
        if (out.contains(index))
            fieldPlace.fail("the field is given twice, by its name \"" + std::string(described->name) +
                            "\" and by its control \"" + std::string(described->control) + "\"");
        out.add(index, fieldValue(fieldPlace, *described, entry));
    }
    return out;
}

// A pick list's choice is held as its number, so it is written as a number even where the scenario
// gave the item's text.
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

Json textFieldSchema(const driver::FieldSpec& field) {
    Json schema = {{"type", "string"}};
    // A field without a limit carries a marker value as its length, which is kept out of the
    // schema.
    if (field.maxLength != driver::unlimitedEditLength)
        schema["maxLength"] = field.maxLength;
    return schema;
}

Json pickListSchema(const driver::FieldSpec& field) {
    Json texts = Json::array();
    for (const auto item : field.items)
        texts.push_back(automation::toUtf8(item));
    // Three items give the range 0 to 2. The field needs at least one item, as size() - 1 wraps
    // around on an empty list. Anything that is not an integer must be one of the item texts or a
    // text that uses values.
    return byType("integer", {{"type", "integer"}, {"minimum", 0}, {"maximum", field.items.size() - 1}},
                  {{"anyOf", Json::array({Json{{"enum", texts}}, valueUseSchema()})}});
}

Json fieldSchema(const driver::FieldSpec& field, const driver::FrameEntries& initial) {
    Json schema;
    switch (field.kind) {
    case driver::FieldKind::Text:
        schema = textFieldSchema(field);
        // The field named "password" gets no default, so its initial text does not appear in the
        // schema.
        if (initial.has(field.control) && !(field.name == "password"))
            schema["default"] = automation::toUtf8(initial.text(field.control));
        break;
    case driver::FieldKind::Index:
        schema = pickListSchema(field);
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

// The fields one command takes, by either name.
Json fieldsSchema(const driver::CatalogueEntry& entry) {
    Json properties = Json::object();
    const auto initial = entry.initialEntries();
    for (const auto& field : entry.fields) {
        const Json schema = fieldSchema(field, initial);
        // The schema lists both names and so accepts them side by side; that they are one field
        // given twice is found by fields() when the step is read.
        properties[std::string(field.name)] = schema;
        properties[std::string(field.control)] = schema;
    }
    return {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
}

} // namespace

// The text that stands for the configured password in a secret field; entries() puts the password
// in its place.
std::u16string configuredSecretMark() {
    return automation::fromUtf8(automation::maskedValue);
}

// The text that stands for some password other than the configured one, for a step that needs a
// wrong one.
std::u16string differentSecretMark() {
    return automation::fromUtf8(automation::differentMaskedValue);
}

driver::FrameEntries CommandStep::entries() const {
    // Starting from the initial entries means that a control the step does not mention keeps its
    // initial value.
    auto out = entry->initialEntries();
    for (const auto& [index, value] : fields) {
        const auto& field = entry->fields[index];
        const std::string_view control = field.control;
        // Only a text can be a mark: for a number or a tick get_if gives null, and `secret` is
        // false. A field that is not secret keeps the same text as written.
        const auto* text = std::get_if<std::u16string>(&value);
        const bool secret = text && field.secret;
        if (secret && *text == configuredSecretMark()) {
            // The password is fetched here and goes only into the entries returned. The step
            // itself keeps the mark, which is therefore what json() writes.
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

CommandStep CommandStep::read(const Place& place, const Json& step) {
    const auto name = text(place.at("\"command\""), step["command"]);
    CommandStep out;
    out.entry = driver::findCommand(automation::toUtf8(name));
    if (out.entry == nullptr) {
        std::string known;
        for (const auto& entry : driver::catalogue())
            known += (known.empty() ? "" : ", ") + std::string(entry.unit);
        place.at("\"command\"")
            .fail("unknown command \"" + automation::toUtf8(name) + "\" (known: " + known + ")");
    }
    const Place commandPlace = place.at(std::string(out.entry->unit));
    // The name is qualified because inside the class a plain `fields` means the member, not the
    // function above.
    if (step.contains("fields"))
        out.fields = runner::fields(commandPlace, *out.entry, step["fields"]);
    if (step.contains("expect"))
        out.expect = readExpectation(commandPlace.at("\"expect\""), step["expect"], out.entry);
    return out;
}

// Fields are written under their control, even if the scenario used their names, and "expect" is
// written even if the step gave none.
Json CommandStep::json(const StepLabel& label) const {
    Json line = Json::object();
    line["command"] = std::string(entry->unit);
    writeLabel(line, label);
    if (!fields.empty()) {
        Json given = Json::object();
        for (const auto& [index, value] : fields)
            given[std::string(entry->fields[index].control)] = fieldJson(value);
        line["fields"] = std::move(given);
    }
    line["expect"] = expectationJson(expect);
    return line;
}

Json CommandStep::describe() {
    // The command by its name, then its own fields where the step names it:
    // an unknown command is one error, and so is a field it does not have.
    Json names = Json::array();
    Json fieldsByCommand = Json::array();
    for (const auto& entry : driver::catalogue()) {
        // A command is accepted by its unit or its alias, so its condition below has to match
        // both.
        const Json these = Json::array({std::string(entry.unit), std::string(entry.alias)});
        names.insert(names.end(), these.begin(), these.end());
        // "command" is required inside the condition because "properties" alone also holds for an
        // object without that key. A step lacking its command would then meet every condition and
        // be checked against the fields of all commands at once.
        fieldsByCommand.push_back(
            {{"if",
              {{"properties", {{"command", {{"enum", these}}}}}, {"required", Json::array({"command"})}}},
             {"then",
              {{"properties",
                {{"fields", fieldsSchema(entry)},
                 // Lines of its report by label, for a command that shows one; none for another.
                 {"save", entry.showsReport() ? reportSaveSchema(entry.reportLabels) : Json(false)}}}}}});
    }
    Json properties = {{"command", {{"enum", names}}}};
    properties.update(labelSchema());
    // "fields" and "save" are declared here only as objects, their contents being set per command
    // in "allOf". They still have to be named, since additionalProperties looks only at the
    // properties beside it and would refuse them otherwise.
    properties["fields"] = {{"type", "object"}};
    properties["expect"] = {{"$ref", "#/$defs/expect"}};
    properties["save"] = {{"type", "object"}};
    return {{"type", "object"},
            {"properties", properties},
            {"required", Json::array({"command"})},
            {"additionalProperties", false},
            {"allOf", fieldsByCommand}};
}

} // namespace runner
