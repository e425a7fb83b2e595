#pragma once
// JSON read as outside input: a key given twice in one object is refused
// (a lenient reader would keep only the last one and silently run something
// else than what was written), nesting is limited, and every error says where
// it is.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <initializer_list>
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

// Receives one item of a streamed list: the list's key in the top object, the
// item's position in the list (from 0) and the item, whole.
using ListItemSink = std::function<void(std::string_view key, std::size_t index, Json&& item)>;

// As parseStrictJson, but the items of the lists under `streamedKeys` of the
// top object are handed to `sink` one by one as soon as each is read, while
// the rest of the text is still unread, and are not kept: the document holds
// those lists empty. A long list then never exists whole in memory. The same
// checks apply to every item; what the sink throws ends the reading.
Json parseStrictJson(std::string_view text, std::initializer_list<std::string_view> streamedKeys,
                     const ListItemSink& sink);
// The same, letting go of the text as it is read: what the sink makes of the
// items (a scenario's steps) then never exists next to the whole text. The
// text is copied into pieces first, at a moment when nothing else is held.
Json consumeStrictJson(std::string&& text, std::initializer_list<std::string_view> streamedKeys,
                       const ListItemSink& sink);

} // namespace runner
