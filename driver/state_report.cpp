/*
 * Formats and splits the padded report lines and turns device codes into short texts. line and
 * parseLine undo each other as long as the label contains no ": " and does not itself end in a
 * full stop. Codes without a name fall through to decimal, so an unexpected device answer still
 * shows its number.
 */
#include "state_report.h"

#include "messages.h"

#include <string>

namespace driver::state_report {

std::u16string line(std::u16string_view label, std::u16string_view value) {
    std::u16string result(label);
    // "ИНН" gets 29 full stops; a label of 32 or more gets none, and its value starts further
    // right.
    if (result.size() < labelWidth)
        result.append(labelWidth - result.size(), u'.');
    result += u": ";
    result += value;
    return result;
}

std::optional<LabelledValue> parseLine(std::u16string_view line) {
    constexpr std::u16string_view separator = u": ";
    // The first separator wins, so a value may contain ": " itself.
    const auto at = line.find(separator);
    if (at == std::u16string_view::npos)
        return std::nullopt;
    auto label = line.substr(0, at);
    // Only padding ends a label shorter than the width; a longer one is whole.
    if (label.size() == labelWidth) {
        while (!label.empty() && label.back() == u'.')
            label.remove_suffix(1);
    }
    return LabelledValue{std::u16string(label), std::u16string(line.substr(at + separator.size()))};
}

// Must cover the same codes as the cases in modeValue; 0 counts as named although its text is
// empty.
bool modeHasName(std::uint8_t mode) {
    return mode <= 3;
}

std::u16string modeValue(std::uint8_t mode) {
    switch (mode) {
    case 0:
        return {};
    case 1:
        return u"Р";
    case 2:
        return u"П";
    case 3:
        return u"Г";
    default:
        return decimal(mode);
    }
}

bool batteryHasName(std::uint8_t state) {
    return state <= 1;
}

std::u16string batteryValue(std::uint8_t state) {
    switch (state) {
    case 0:
        // The device's own spelling: the second letter is a Latin capital O.
        return u"Н\u004FРМ";
    case 1:
        return u"АБР";
    default:
        return decimal(state);
    }
}

std::u16string documentStateValue(std::uint8_t state) {
    return state == 0 ? u"ЗАВЕРШЕН" : u"НЕ ЗАВЕРШЕН";
}

std::u16string twoDigits(std::uint8_t value) {
    auto text = decimal(value);
    if (text.size() == 1)
        text.insert(text.begin(), u'0');
    return text;
}

std::u16string failureBoxText(int step) {
    const auto number = std::to_string(step);
    return std::u16string(messages::internalError) + u" Номер отладочной строки " +
           std::u16string(number.begin(), number.end());
}

} // namespace driver::state_report
