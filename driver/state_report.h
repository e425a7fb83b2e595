#pragma once

#include "automation/decimal.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The device state report: fixed-width lines whose values all start in the
// same column, so they line up in a monospaced font. Pure formatting, so the
// exact texts can be checked without a window or a driver.
namespace driver::state_report {

// Labels are padded with full stops to this width, then ": " follows.
inline constexpr std::size_t labelWidth = 32;

namespace labels {
inline constexpr std::u16string_view mode = u"Режим работы ККТ";
inline constexpr std::u16string_view fiscalMemoryError = u"Код ошибки ФП";
inline constexpr std::u16string_view journalError = u"Код ошибки ЭКЛЗ/ФН";
inline constexpr std::u16string_view battery = u"Состояние батарейки";
inline constexpr std::u16string_view currentDocument = u"Номер текущего документа";
inline constexpr std::u16string_view documentState = u"Состояние текущего документа";
inline constexpr std::u16string_view date = u"Текущая дата";
inline constexpr std::u16string_view time = u"Текущее время";
inline constexpr std::u16string_view serialNumber = u"Заводской номер";
inline constexpr std::u16string_view lastClosedShift = u"Номер последней закрытой смены";
inline constexpr std::u16string_view inn = u"ИНН";
} // namespace labels

// Every label of the report, in the order of its lines: what the catalogue
// tells of the state query's report (CatalogueEntry::reportLabels).
inline constexpr std::array<std::u16string_view, 11> allLabels{labels::mode,
                                                               labels::fiscalMemoryError,
                                                               labels::journalError,
                                                               labels::battery,
                                                               labels::currentDocument,
                                                               labels::documentState,
                                                               labels::date,
                                                               labels::time,
                                                               labels::serialNumber,
                                                               labels::lastClosedShift,
                                                               labels::inn};

using automation::decimal;

// "<label padded with full stops>: <value>"
std::u16string line(std::u16string_view label, std::u16string_view value);

// A report line taken apart again: its label without the padding, and its
// value. Nothing for a line that line() did not make.
struct LabelledValue {
    std::u16string label;
    std::u16string value;
};
std::optional<LabelledValue> parseLine(std::u16string_view line);

// The device mode as a letter (1 to 3), nothing for 0, the number otherwise.
std::u16string modeValue(std::uint8_t mode);
bool modeHasName(std::uint8_t mode);

// "НOРМ" (with a Latin O) for 0, "АБР" for 1, the number otherwise.
std::u16string batteryValue(std::uint8_t state);
bool batteryHasName(std::uint8_t state);

// "ЗАВЕРШЕН" for 0, "НЕ ЗАВЕРШЕН" for anything else.
std::u16string documentStateValue(std::uint8_t state);

// A part of the date or the time: the decimal text with a "0" in front when
// it has one digit. No century is added to a year: 9 gives "09", 124 "124".
std::u16string twoDigits(std::uint8_t value);

// The box of an automation failure names the step that was running.
std::u16string failureBoxText(int step);

} // namespace driver::state_report
