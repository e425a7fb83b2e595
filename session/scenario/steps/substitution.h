#pragma once
// Values carried between steps: a step's texts may use ${name} (the value of
// a var, of a table column, or saved by an earlier step), ${name+1} and
// ${name-2} (a whole number's value moved by that much); $${ writes a plain
// "${". The step is read again with its values when it runs.

#include "step_json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// The values a run has so far, by name (UTF-8 texts).
using Values = std::map<std::string, std::string>;

// ASCII letters, digits and underscores, a letter first.
bool isValueName(std::string_view name);
// Fails at `place` when `name` cannot name a value.
void checkValueName(const Place& place, std::string_view name);

// One ${...} of a text.
struct ValueUse {
    std::string name;
    std::int64_t offset = 0; // ${name+1}: 1

    bool operator==(const ValueUse&) const = default;
};

// The uses of a text, in order. Fails at `place` on a "${" that is not a use.
std::vector<ValueUse> valueUses(const Place& place, std::string_view text);
// Whether any text of `value` (keys aside) holds "${" (a use, or "$${").
bool holdsValueMarks(const Json& value);
// The names every text of `value` uses, each once, in order; fails on a
// malformed use naming where it is.
std::vector<std::string> usedNames(const Place& place, const Json& value);

// A use that has no value now (nothing saved yet), or whose value is not a
// whole number where it is moved.
class SubstitutionError : public std::runtime_error {
public:
    SubstitutionError(std::string name, const std::string& problem)
        : std::runtime_error(problem), name(std::move(name)) {}
    std::string name;
};

// How a use without a value is replaced: none throws SubstitutionError.
struct Unknown {
    // A stand-in for the names only a run gives (saved by earlier steps),
    // for the checks before the run.
    std::optional<std::string> standIn;
    // Leaves such a use as it is written (for --list).
    bool keep = false;
};

// `text` with every use replaced.
std::string substituted(std::string_view text, const Values& values, const Unknown& unknown = {});
// `value` with every text's uses replaced. A value of a whole-number kind
// named ({"int32": "${n}"}) that is one use alone becomes the number.
Json substituted(const Json& value, const Values& values, const Unknown& unknown = {});

} // namespace runner
