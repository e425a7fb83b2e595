/*
 * Converts settings into the values a settings page shows, and edited values back into settings.
 * formOf fills the fields; readForm starts from the current settings, checks the fields one after
 * another and stops at the first refusal, naming the field and the reason. Numbers typed as text
 * pass through digitsValue before their own range checks. Nothing is applied or stored here: the
 * caller gets either complete settings or a refusal.
 */
#include "settings_form.h"

#include "checks.h"

#include "platform/serial_ports.h"

#include <algorithm>
#include <charconv>

namespace emulator {

namespace {

// The port names this platform's device takes (isValidPortName).
const char* portRefusal() {
    return platform::hasSerialDeviceFiles() ? "Неверное имя порта (COM1..COM256 или /dev/tty...)"
                                            : "Неверное имя порта (COM1..COM256)";
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    // For "  COM3 " the first kept index is 2 and the last is 5, so 5 - 2 + 1 = 4 characters
    // remain.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole text as a number of at most `digits` digits, or nothing.
std::optional<std::uint64_t> digitsValue(const std::string& text, std::size_t digits) {
    // Length is counted in characters, leading zeros included: with a limit of 5, "00007" gives 7
    // but "000007" is refused.
    if (text.empty() || text.size() > digits) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // from_chars skips no spaces and, for an unsigned type, takes no minus sign. It stops at the
    // first non-digit, so "12a" is caught by the end pointer check.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

FormReading refused(FormField field, const char* reason) {
    return FormReading{std::nullopt, FormRefusal{field, reason}};
}

} // namespace

const char* faultTitle(Fault fault) {
    switch (fault) {
    case Fault::NoLink:
        return "Нет связи";
    case Fault::PaperOut:
        return "Нет бумаги";
    case Fault::FiscalStorage:
        return "Ошибка фискального накопителя";
    case Fault::None:
        break;
    }
    return "Нет";
}

SettingsForm formOf(const Settings& s) {
    SettingsForm form;
    form.port = s.port;
    // With a speed outside the list the form carries the default, so accepting the form unchanged
    // stores that default in place of the old speed.
    const bool offered =
        std::find(offeredSpeeds.begin(), offeredSpeeds.end(), s.speed) != offeredSpeeds.end();
    form.speed = offered ? static_cast<std::int32_t>(s.speed) : static_cast<std::int32_t>(Settings{}.speed);
    form.timeout = std::to_string(s.timeout);
    form.deviceNumber = std::to_string(s.deviceNumber);
    form.serial = std::to_string(s.serialNumber);
    form.inn = s.inn;
    // Loaded settings keep every rule, so each value shown fits its field
    // and can be edited.
    form.password = std::to_string(s.operatorPassword);
    form.fault = s.fault;
    form.lineDelay = s.lineDelay;
    return form;
}

FormReading readForm(const SettingsForm& form, const Settings& current) {
    // A copy, so settings without a field on the form carry over and a refusal leaves `current` as
    // it was.
    Settings s = current;
    s.port = trimmed(form.port);
    if (!isValidPortName(s.port)) {
        return refused(FormField::Port, portRefusal());
    }
    if (std::find(offeredSpeeds.begin(), offeredSpeeds.end(), form.speed) == offeredSpeeds.end()) {
        return refused(FormField::Speed, "Неверная скорость порта");
    }
    s.speed = form.speed;
    const auto timeout = digitsValue(form.timeout, 5);
    if (!timeout || !isValidTimeout(static_cast<std::int64_t>(*timeout))) {
        return refused(FormField::Timeout, "Таймаут: от 1 до 60000 мс");
    }
    s.timeout = static_cast<decltype(s.timeout)>(*timeout);
    const auto serial = digitsValue(form.serial, maxSerialDigits);
    // Ten digits reach 9999999999, so the bound is needed before the narrowing below: 2147483647
    // passes, 2147483648 does not.
    if (!serial || *serial == 0 || *serial > 0x7FFFFFFFu) {
        return refused(FormField::Serial, "Неверный заводской номер");
    }
    s.serialNumber = static_cast<std::uint32_t>(*serial);
    const auto deviceNumber = digitsValue(form.deviceNumber, maxDeviceNumberDigits);
    // Checked after the serial number because it is compared with it: for serial 123 only 0 and
    // 123 pass. This also keeps the value within 32 bits.
    if (!deviceNumber || (*deviceNumber != 0 && *deviceNumber != *serial)) {
        return refused(FormField::DeviceNumber, "Номер ККТ: 0 или заводской номер");
    }
    s.deviceNumber = static_cast<std::uint32_t>(*deviceNumber);
    if (form.inn.size() > static_cast<std::size_t>(maxInnDigits) || !hasValidInnCheckDigits(form.inn)) {
        return refused(FormField::Inn, "Неверный ИНН (10 или 12 цифр с контрольными цифрами)");
    }
    // Kept as text, so leading zeros survive.
    s.inn = form.inn;
    const auto password = digitsValue(form.password, operatorPasswordMaxDigits);
    if (!password || !isValidOperatorPassword(static_cast<std::int64_t>(*password))) {
        return refused(FormField::Password, "Пароль оператора: от 1 до 10 цифр, не больше 2147483647");
    }
    s.operatorPassword = static_cast<decltype(s.operatorPassword)>(*password);
    s.fault = form.fault;
    s.lineDelay = form.lineDelay;
    return FormReading{s, std::nullopt};
}

} // namespace emulator
