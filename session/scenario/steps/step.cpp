#include "step.h"

#include "driver/nearest_label.h"

#include "automation/variant.h"

#include <algorithm>
#include <utility>

namespace runner {

namespace {

// Calls `f` with a std::type_identity of every kind, in the variant's order.
template <class F> void forEachKind(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(std::type_identity<std::variant_alternative_t<I, StepKind>>{}), ...);
    }
    (std::make_index_sequence<std::variant_size_v<StepKind>>{});
}

std::string inQuotes(std::string_view word) {
    return "\"" + std::string(word) + "\"";
}

// What a step of any kind may carry besides the kind's own keys and its label.
constexpr std::string_view saveKey = "save";

// The keys a step may hold, as a message lists them: the kinds' own, the
// label's, then the others of every kind.
std::vector<std::string> knownKeys() {
    std::vector<std::string> keys;
    forEachKind([&](auto kind) { keys.emplace_back(decltype(kind)::type::key); });
    keys.insert(keys.end(), labelKeys.begin(), labelKeys.end());
    keys.emplace_back(saveKey);
    forEachKind([&](auto kind) {
        for (const auto key : decltype(kind)::type::otherKeys) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.emplace_back(key);
        }
    });
    return keys;
}

// The kinds that take `key`, as "a read or a call".
std::string ownersOf(std::string_view key) {
    std::string out;
    forEachKind([&](auto kind) {
        using Kind = typename decltype(kind)::type;
        if (std::find(Kind::otherKeys.begin(), Kind::otherKeys.end(), key) != Kind::otherKeys.end())
            out += (out.empty() ? "" : " or ") + std::string(Kind::noun);
    });
    return out;
}

// `Kind`'s step: no key of another kind, then its own reader.
template <class Kind> StepKind readKind(const Place& place, const Json& value) {
    for (const auto& [key, item] : value.items()) {
        const bool own =
            key == Kind::key ||
            std::find(Kind::otherKeys.begin(), Kind::otherKeys.end(), key) != Kind::otherKeys.end() ||
            std::find(labelKeys.begin(), labelKeys.end(), key) != labelKeys.end() || key == saveKey;
        if (!own)
            place.fail(inQuotes(key) + " belong to " + ownersOf(key));
    }
    return Kind::read(place, value);
}

} // namespace

std::optional<MemberAccess> Step::memberAccess() const {
    return std::visit(
        [](const auto& kind) -> std::optional<MemberAccess> {
            if constexpr (std::decay_t<decltype(kind)>::oneMember)
                return kind.access();
            else
                return std::nullopt;
        },
        kind);
}

namespace {

using KindReader = StepKind (*)(const Place&, const Json&);

// The reader of the one kind the step's keys name.
KindReader kindReader(const Place& place, const Json& value) {
    std::vector<std::string> given;
    std::string commands;
    std::string members;
    KindReader reader = nullptr;
    forEachKind([&](auto kind) {
        using Kind = typename decltype(kind)::type;
        auto& words = Kind::oneMember ? members : commands;
        words += (words.empty() ? "" : ", ") + inQuotes(Kind::key);
        given.push_back(inQuotes(Kind::key));
        if (value.contains(Kind::key) && reader == nullptr)
            reader = &readKind<Kind>;
        else if (!value.contains(Kind::key))
            given.pop_back();
    });
    if (given.empty())
        place.fail("no " + commands + " (or " + members + " for one member)");
    if (given.size() > 1) {
        std::vector<std::string> all;
        forEachKind([&](auto kind) { all.push_back(inQuotes(decltype(kind)::type::key)); });
        place.fail("a step is one of " + joinedWords(all));
    }
    return reader;
}

std::string labelList(std::span<const std::u16string_view> labels) {
    std::vector<std::string> quoted;
    for (const auto label : labels)
        quoted.push_back(inQuotes(automation::toUtf8(label)));
    return joinedWords(quoted);
}

// A command's "save": {"name": "report label", ...}, each label one of the
// report the command shows.
std::vector<std::pair<std::string, std::u16string>> reportSaves(const Place& place, const Json& save,
                                                                const driver::CatalogueEntry* entry) {
    if (!save.is_object())
        wrongKind(place, "an object of names and the report labels whose values they save", save);
    if (save.empty())
        place.fail(
            "nothing to save (name each value and its report line: {\"doc\": \"Номер текущего документа\"})");
    if (entry != nullptr && !entry->showsReport())
        place.fail(std::string(entry->unit) + " shows no report to save lines from");
    std::vector<std::pair<std::string, std::u16string>> out;
    for (const auto& [name, label] : save.items()) {
        const Place at = place.at(inQuotes(name));
        checkValueName(at, name);
        const auto text = runner::text(at, label);
        if (entry != nullptr && std::find(entry->reportLabels.begin(), entry->reportLabels.end(), text) ==
                                    entry->reportLabels.end()) {
            const auto nearest = driver::nearestLabel(text, entry->reportLabels);
            at.fail("the report has no line " + inQuotes(automation::toUtf8(text)) +
                    (nearest ? " (did you mean " + inQuotes(automation::toUtf8(*nearest)) + "?)" : "") +
                    "; its labels: " + labelList(entry->reportLabels));
        }
        out.emplace_back(name, text);
    }
    return out;
}

StepSaves readSaves(const Place& stepPlace, const Json& value) {
    StepSaves saves;
    if (!value.contains(saveKey))
        return saves;
    const Place place = stepPlace.at(inQuotes(saveKey));
    const Json& save = value[saveKey];
    if (value.contains(PutStep::key))
        place.fail("a put answers nothing to save");
    if (value.contains(CommandStep::key)) {
        const Json& command = value[CommandStep::key];
        const auto* entry = command.is_string() ? driver::findCommand(command.get<std::string>()) : nullptr;
        saves.lines = reportSaves(place, save, entry);
        return saves;
    }
    const auto name = automation::toUtf8(text(place, save));
    checkValueName(place, name);
    saves.answer = name;
    return saves;
}

} // namespace

Step readStep(const Place& place, const Json& value) {
    if (!value.is_object())
        wrongKind(place, "an object", value);
    onlyKnownKeys(place, value, knownKeys(), "key");
    const KindReader reader = kindReader(place, value);
    Step out;
    out.name = stepName(place, value);
    StepValues values;
    // The note is for the scenario's readers: it uses no values.
    Json used = value;
    used.erase("note");
    if (holdsValueMarks(used)) {
        (void)usedNames(place, used);
        forEachKind([&](auto kind) {
            using Kind = typename decltype(kind)::type;
            if (value.contains(Kind::key) && value[Kind::key].is_string() &&
                holdsValueMarks(value[Kind::key]))
                place.at(inQuotes(Kind::key)).fail("the name of a command or a member cannot use values");
        });
        values.pattern = std::move(used);
    } else {
        out.kind = reader(place, value);
    }
    values.saves = readSaves(place, value);
    if (values.pattern || !values.saves.empty())
        out.values = std::move(values);
    return out;
}

Step stepWithValues(const Step& step, const Place& place, const Values& values, const Unknown& unknown) {
    if (!step.pattern())
        return step;
    const Json json = substituted(*step.pattern(), values, unknown);
    Step out = step;
    out.kind = kindReader(place, json)(place, json);
    return out;
}

std::vector<std::string> savedNames(const Step& step) {
    std::vector<std::string> names;
    if (const auto* saves = step.saves()) {
        if (saves->answer)
            names.push_back(*saves->answer);
        for (const auto& [name, label] : saves->lines)
            names.push_back(name);
    }
    return names;
}

Json stepLine(const Step& step, std::string_view note) {
    // A step that uses values is written as it was: its kind holds only
    // what one set of values made of it.
    if (const auto* pattern = step.pattern()) {
        Json line = *pattern;
        if (!note.empty())
            line["note"] = std::string(note);
        return line;
    }
    const StepLabel label{step.name, note};
    Json line = std::visit([&](const auto& kind) { return kind.json(label); }, step.kind);
    const auto* saves = step.saves();
    if (saves && saves->answer)
        line[saveKey] = *saves->answer;
    if (saves && !saves->lines.empty()) {
        Json lines = Json::object();
        for (const auto& [name, label] : saves->lines)
            lines[name] = automation::toUtf8(label);
        line[saveKey] = std::move(lines);
    }
    return line;
}

Json stepSchema() {
    // Each kind's schema applies where its key is present (dependentSchemas,
    // which a validator reports through no alternative of its own), closed to
    // the keys of that kind. A step with no kind's key is held to the keys
    // known at all, so that a misspelt one ("comand") is the one error; with
    // only known keys it lacks a kind, which is said as the command missing.
    Json byKey = Json::object();
    Json anyKind = Json::array();
    forEachKind([&](auto kind) {
        using Kind = typename decltype(kind)::type;
        const std::string key(Kind::key);
        byKey[key] = Kind::describe();
        anyKind.push_back({{"properties", {{key, true}}}, {"required", Json::array({key})}});
    });
    Json known = Json::object();
    Json others = Json::array();
    for (const auto& key : knownKeys()) {
        known[key] = true;
        if (!byKey.contains(key))
            others.push_back(key);
    }
    const std::string first(std::variant_alternative_t<0, StepKind>::key);
    return {{"type", "object"},
            {"dependentSchemas", byKey},
            {"if", {{"anyOf", anyKind}}},
            {"else",
             {{"properties", known},
              {"additionalProperties", false},
              {"if", {{"propertyNames", {{"enum", others}}}}},
              {"then", {{"properties", {{first, true}}}, {"required", Json::array({first})}}}}}};
}

} // namespace runner
