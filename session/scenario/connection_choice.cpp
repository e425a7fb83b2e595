#include "connection_choice.h"

#include "automation/variant.h"

#include <charconv>
#include <limits>

namespace runner {

namespace {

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

ConnectionChoice readConnection(const Place& place, const Json& value) {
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

ConnectionChoice connectionSettings(const std::vector<std::string>& keyValues) {
    Json block = Json::object();
    for (const auto& keyValue : keyValues) {
        const auto equals = keyValue.find('=');
        if (equals == std::string::npos || equals == 0)
            throw ScenarioError("\"" + keyValue + "\" is not KEY=VALUE");
        const std::string key = keyValue.substr(0, equals);
        if (block.contains(key))
            throw ScenarioError("\"" + key + "\" is given twice");
        block[key] = keyValue.substr(equals + 1);
        try {
            (void)readConnection(Place{}, Json{{key, block[key]}});
        } catch (const ScenarioError& error) {
            throw ScenarioError("\"" + keyValue + "\": " + error.what());
        }
    }
    return readConnection(Place{}, block);
}

Json connectionJson(const ConnectionChoice& choice) {
    Json connection = Json::object();
    if (choice.port)
        connection["port"] = automation::toUtf8(*choice.port);
    if (choice.speed)
        connection["speed"] = std::to_string(*choice.speed);
    if (choice.timeout)
        connection["timeout"] = std::to_string(*choice.timeout);
    if (choice.serial)
        connection["serial"] = std::to_string(*choice.serial);
    return connection;
}

Json connectionSchema() {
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

} // namespace runner
