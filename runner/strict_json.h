#pragma once
// JSON read as outside input: a key given twice in one object is refused
// (a lenient reader would keep only the last one and silently run something
// else than what was written), nesting is limited, and every error says where
// it is.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace runner {

using Json = nlohmann::ordered_json;

// Deeper than any scenario or trace record goes; the limit keeps every walk
// over a value (copies, comparisons, checks) within a small stack.
inline constexpr std::size_t maxJsonDepth = 64;

// Where in the document an error is: object keys and list positions (from 0)
// from the top down to the value concerned.
using JsonPath = std::vector<std::variant<std::string, std::size_t>>;

class JsonTextError : public std::runtime_error {
public:
    enum class Kind { Syntax, DuplicateKey, TooDeep };
    JsonTextError(Kind kind, std::string message, JsonPath path)
        : std::runtime_error(std::move(message)), kind(kind), path(std::move(path)) {}

    Kind kind;
    // Where the duplicate key or the too deep value is; empty for a syntax error.
    JsonPath path;
};

// Throws JsonTextError. A syntax error's message starts with "line L, column
// C: "; a duplicate key's names the key; a too deep value's names the limit.
Json parseStrictJson(std::string_view text);

} // namespace runner
