#pragma once
// The words every step kind is read and written in: where in the scenario a
// check is made, the JSON kinds a message names, texts, and the keys an
// object may hold. A kind's reader fails with a ScenarioError that names the
// step and the field.

#include "session/scenario/strict_json.h"

#include <array>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// A scenario that does not read; what() names the step and the field.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where in the scenario a check is made, for its message.
struct Place {
    std::string text; // e.g. "step 3, field \"Edit2\""

    Place at(const std::string& more) const { return Place{text.empty() ? more : text + ", " + more}; }
    [[noreturn]] void fail(const std::string& problem) const;
};

// "text", "a list", "a whole number"...: a JSON value's kind as a message names it.
std::string kindOfJson(const Json& value);
[[noreturn]] void wrongKind(const Place& place, const std::string& wanted, const Json& value);

std::u16string text(const Place& place, const Json& value);
std::vector<std::u16string> texts(const Place& place, const Json& value);
Json textsJson(const std::vector<std::u16string>& lines);

// Every key of `object` must be one of `known`.
void onlyKnownKeys(const Place& place, const Json& object, std::initializer_list<std::string_view> known,
                   const std::string& what);
void onlyKnownKeys(const Place& place, const Json& object, const std::vector<std::string>& known,
                   const std::string& what);

std::string joinedWords(const std::vector<std::string>& words);

// One line, with a blank after each comma and colon, as people write it.
std::string inlineJson(const Json& value);

// What every step may carry besides its kind: its own name, for the output
// and reports, and a note for the scenario's readers.
inline constexpr std::array<std::string_view, 2> labelKeys{"name", "note"};
struct StepLabel {
    std::string name;      // empty when the step has none
    std::string_view note; // written only, never kept
};
// The step's name (empty when it has none); its note is checked and left.
std::string stepName(const Place& place, const Json& step);
void writeLabel(Json& line, const StepLabel& label);
// The schema of the name and the note, the properties every kind starts from.
Json labelSchema();
// The schema of a step's "save" (steps/step.h reads it for every kind): of
// an answer under a name (a read, a call), of a report's lines by label (a
// command that shows one, with its labels).
Json answerSaveSchema();
// A text that uses values (${name}), where a number or a pick list's item
// goes: what it stands for is checked when the values are known.
Json valueUseSchema();
Json reportSaveSchema(std::span<const std::u16string_view> labels);
// `then` for a value of `type`, `otherwise` for any other: told apart by the
// value's type rather than tried one after the other, so that an outside
// validator reports only the alternative the value meant.
Json byType(std::string_view type, Json then, Json otherwise);
// "ok", or for an object `object`.
Json okOr(Json object);

} // namespace runner
