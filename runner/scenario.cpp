#include "scenario.h"

#include "automation/variant.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace runner {

namespace {

using Json = nlohmann::ordered_json;

constexpr int maxItemNumber = 999;

// Where in the scenario a check is made, for its message.
struct Place {
    std::string text; // e.g. "step 3, field \"Edit2\""

    Place at(const std::string& more) const { return Place{text.empty() ? more : text + ", " + more}; }
    [[noreturn]] void fail(const std::string& problem) const {
        throw ScenarioError(text.empty() ? problem : text + ": " + problem);
    }
};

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

std::u16string text(const Place& place, const Json& value) {
    if (!value.is_string())
        wrongKind(place, "text", value);
    return automation::fromUtf8(value.get_ref<const std::string&>());
}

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
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    if (value.is_string()) {
        const auto& digits = value.get_ref<const std::string&>();
        std::uint32_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size())
            return number;
    }
    wrongKind(place, "a whole number from 0 to 4294967295 (or its decimal text)", value);
}

ConnectionChoice connection(const Place& place, const Json& value) {
    if (!value.is_object())
        wrongKind(place, "an object", value);
    onlyKnownKeys(place, value, {"port", "speed", "timeout", "serial"}, "setting");
    ConnectionChoice choice;
    if (value.contains("port")) {
        choice.port = text(place.at("\"port\""), value["port"]);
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

const driver::FieldSpec* findField(const driver::CatalogueEntry& command, std::string_view control) {
    for (const auto& field : command.fields) {
        if (field.control == control)
            return &field;
    }
    return nullptr;
}

driver::FieldValue fieldValue(const Place& place, const driver::FieldSpec& field, const Json& value) {
    switch (field.kind) {
    case driver::FieldKind::Text:
        if (!value.is_string())
            wrongKind(place, "text (an edit's contents)", value);
        return automation::fromUtf8(value.get_ref<const std::string&>());
    case driver::FieldKind::Index:
        // No pick list of the bench comes near this bound; it keeps the
        // commands' arithmetic on item numbers (section = item + 1) safe.
        if (!value.is_number_unsigned() || value.get<std::uint64_t>() > maxItemNumber)
            wrongKind(place,
                      "an item number from 0 to " + std::to_string(maxItemNumber) + " (a pick list's choice)",
                      value);
        return static_cast<int>(value.get<std::uint64_t>());
    case driver::FieldKind::Tick:
        if (!value.is_boolean())
            wrongKind(place, "true or false (a tick box)", value);
        return value.get<bool>();
    }
    place.fail("a field of an unknown kind");
}

std::vector<std::pair<std::string, driver::FieldValue>>
fields(const Place& place, const driver::CatalogueEntry& command, const Json& value) {
    if (!value.is_object())
        wrongKind(place.at("\"fields\""), "an object of control names and values", value);
    std::vector<std::pair<std::string, driver::FieldValue>> out;
    for (const auto& [control, entry] : value.items()) {
        const Place fieldPlace = place.at("field \"" + control + "\"");
        const auto* described = findField(command, control);
        if (described == nullptr) {
            std::string known;
            for (const auto& field : command.fields)
                known += (known.empty() ? "" : ", ") + std::string(field.control);
            fieldPlace.fail(std::string(command.unit) + " has no such field (" +
                            (known.empty() ? "it has none" : "its fields: " + known) + ")");
        }
        out.emplace_back(control, fieldValue(fieldPlace, *described, entry));
    }
    return out;
}

Expectation expectation(const Place& place, const Json& value) {
    Expectation expected;
    if (value.is_string()) {
        if (value.get_ref<const std::string&>() != "ok")
            place.fail("unknown expectation \"" + value.get<std::string>() + "\" (the only word is \"ok\")");
        return expected;
    }
    if (!value.is_object())
        wrongKind(place, "\"ok\" or an object", value);
    onlyKnownKeys(place, value, {"error", "rejected", "log", "log_contains"}, "expectation");
    if (value.empty())
        place.fail("an empty expectation (write \"ok\" or name what to expect)");
    if (value.contains("error") && value.contains("rejected"))
        place.fail("\"error\" and \"rejected\" exclude each other");
    expected.end = Expectation::End::Unchecked;
    if (value.contains("error")) {
        const Json& error = value["error"];
        const Place errorPlace = place.at("\"error\"");
        if (error.is_boolean()) {
            if (!error.get<bool>())
                errorPlace.fail("false expects nothing: write \"ok\" for success");
        } else if (error.is_number_integer() &&
                   error.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                   error.get<std::int64_t>() <= std::numeric_limits<int>::max()) {
            expected.errorNumber = static_cast<int>(error.get<std::int64_t>());
        } else {
            wrongKind(errorPlace, "true or the error number", error);
        }
        expected.end = Expectation::End::DriverError;
    }
    if (value.contains("rejected")) {
        expected.end = Expectation::End::Rejected;
        expected.refusal = text(place.at("\"rejected\""), value["rejected"]);
    }
    if (value.contains("log"))
        expected.log = texts(place.at("\"log\""), value["log"]);
    if (value.contains("log_contains"))
        expected.logContains = texts(place.at("\"log_contains\""), value["log_contains"]);
    return expected;
}

Step step(const Place& place, const Json& value) {
    if (!value.is_object())
        wrongKind(place, "an object", value);
    onlyKnownKeys(place, value, {"command", "fields", "expect"}, "key");
    if (!value.contains("command"))
        place.fail("no \"command\"");
    const auto name = text(place.at("\"command\""), value["command"]);
    Step out;
    out.command = driver::findCommand(automation::toUtf8(name));
    if (out.command == nullptr) {
        std::string known;
        for (const auto& entry : driver::catalogue())
            known += (known.empty() ? "" : ", ") + std::string(entry.unit);
        place.at("\"command\"")
            .fail("unknown command \"" + automation::toUtf8(name) + "\" (known: " + known + ")");
    }
    const Place commandPlace = place.at(std::string(out.command->unit));
    if (value.contains("fields"))
        out.fields = fields(commandPlace, *out.command, value["fields"]);
    if (value.contains("expect"))
        out.expect = expectation(commandPlace.at("\"expect\""), value["expect"]);
    return out;
}

// One line, with a blank after each comma and colon, as people write it.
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
    if (expected.end == End::Succeeded && !expected.log && expected.logContains.empty())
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
    return out;
}

} // namespace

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

driver::FrameEntries Step::entries() const {
    auto out = command->initialEntries();
    for (const auto& [control, value] : fields)
        out.set(control, value);
    return out;
}

Scenario parseScenario(std::string_view json) {
    Json root;
    try {
        root = Json::parse(json.begin(), json.end());
    } catch (const Json::parse_error& error) {
        // The library's text names the line and column.
        std::string what = error.what();
        if (const auto at = what.find("parse error"); at != std::string::npos)
            what = what.substr(at);
        throw ScenarioError("not JSON: " + what);
    }
    const Place top;
    if (!root.is_object())
        wrongKind(top, "an object with \"steps\"", root);
    onlyKnownKeys(top, root, {"connection", "steps"}, "key");
    Scenario scenario;
    if (root.contains("connection"))
        scenario.connection = connection(Place{"\"connection\""}, root["connection"]);
    if (!root.contains("steps"))
        top.fail("no \"steps\"");
    const Json& steps = root["steps"];
    if (!steps.is_array())
        wrongKind(Place{"\"steps\""}, "a list", steps);
    if (steps.empty())
        Place{"\"steps\""}.fail("no steps to run");
    for (std::size_t i = 0; i < steps.size(); ++i)
        scenario.steps.push_back(step(Place{"step " + std::to_string(i + 1)}, steps[i]));
    return scenario;
}

Scenario loadScenario(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ScenarioError(file.string() + ": cannot be read");
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad())
        throw ScenarioError(file.string() + ": cannot be read");
    try {
        return parseScenario(contents.str());
    } catch (const ScenarioError& error) {
        throw ScenarioError(file.string() + ": " + error.what());
    }
}

std::string scenarioJson(const Scenario& scenario) {
    std::string out = "{\n";
    if (scenario.connection) {
        Json connection = Json::object();
        const auto& choice = *scenario.connection;
        if (choice.port)
            connection["port"] = automation::toUtf8(*choice.port);
        if (choice.speed)
            connection["speed"] = std::to_string(*choice.speed);
        if (choice.timeout)
            connection["timeout"] = std::to_string(*choice.timeout);
        if (choice.serial)
            connection["serial"] = std::to_string(*choice.serial);
        out += "  \"connection\": " + inlineJson(connection) + ",\n";
    }
    out += "  \"steps\": [";
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        Json line = Json::object();
        line["command"] = std::string(step.command->unit);
        if (!step.fields.empty()) {
            Json fields = Json::object();
            for (const auto& [control, value] : step.fields)
                fields[control] = fieldJson(value);
            line["fields"] = std::move(fields);
        }
        line["expect"] = expectationJson(step.expect);
        out += (i == 0 ? "\n    " : ",\n    ") + inlineJson(line);
    }
    out += "\n  ]\n}\n";
    return out;
}

} // namespace runner
