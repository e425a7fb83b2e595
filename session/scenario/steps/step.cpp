#include "step.h"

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

// The keys a step may hold, as a message lists them: the kinds' own, the
// label's, then the others of every kind.
std::vector<std::string> knownKeys() {
    std::vector<std::string> keys;
    forEachKind([&](auto kind) { keys.emplace_back(decltype(kind)::type::key); });
    keys.insert(keys.end(), labelKeys.begin(), labelKeys.end());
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
            std::find(labelKeys.begin(), labelKeys.end(), key) != labelKeys.end();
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

Step readStep(const Place& place, const Json& value) {
    if (!value.is_object())
        wrongKind(place, "an object", value);
    onlyKnownKeys(place, value, knownKeys(), "key");
    std::vector<std::string> given;
    std::string commands;
    std::string members;
    StepKind (*reader)(const Place&, const Json&) = nullptr;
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
    Step out{reader(place, value), {}};
    out.name = stepName(place, value);
    return out;
}

Json stepLine(const Step& step, std::string_view note) {
    const StepLabel label{step.name, note};
    return std::visit([&](const auto& kind) { return kind.json(label); }, step.kind);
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
