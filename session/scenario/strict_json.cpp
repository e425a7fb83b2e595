#include "strict_json.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace runner {

namespace {

// The library's message without its "[json.exception...] " tag and, for a
// syntax error, without the position it names in its own way.
std::string plainMessage(std::string message) {
    if (message.starts_with("[json.exception.")) {
        if (const auto end = message.find("] "); end != std::string::npos)
            message.erase(0, end + 2);
    }
    if (message.starts_with("parse error")) {
        if (const auto colon = message.find(": "); colon != std::string::npos)
            message.erase(0, colon + 2);
    }
    return message;
}

// Builds the document as the library's own reader does, refusing what a
// lenient reader lets through.
class StrictBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    StrictBuilder(std::string_view text, std::initializer_list<std::string_view> streamedKeys,
                  const ListItemSink* sink)
        : text_(text), streamedKeys_(streamedKeys), sink_(sink) {}

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return scalar(Json(value)); }
    bool string(string_t& value) { return scalar(Json(std::move(value))); }
    bool binary(binary_t& value) { return scalar(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        Open& object = open_.back();
        if (!object.keys.insert(name).second) {
            error_.emplace(JsonTextError::Kind::DuplicateKey, "the key \"" + name + "\" is given twice",
                           path());
            return false;
        }
        object.key = std::move(name);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& cause) {
        // The position counts the characters read, the one in error included.
        const std::string_view before = text_.substr(0, std::min(position, text_.size()));
        const std::size_t lineStart = before.rfind('\n');
        const auto line = std::count(before.begin(), before.end(), '\n') + 1;
        const std::size_t column =
            lineStart == std::string_view::npos ? before.size() : before.size() - lineStart - 1;
        error_.emplace(JsonTextError::Kind::Syntax,
                       "line " + std::to_string(line) + ", column " +
                           std::to_string(std::max<std::size_t>(column, 1)) + ": " +
                           plainMessage(cause.what()),
                       JsonPath{});
        return false;
    }

    Json take() { return std::move(root_); }
    const std::optional<JsonTextError>& error() const { return error_; }

private:
    struct Open {
        Json* value;
        std::unordered_set<std::string> keys; // of an object
        std::string key;                      // of an object: the value being read
        std::size_t count = 0;                // of a list: the values read so far
        bool streamed = false;                // of a list: its items go to the sink
    };

    JsonPath path() const {
        JsonPath out;
        for (const auto& open : open_) {
            if (open.value->is_object())
                out.emplace_back(open.key);
            else
                out.emplace_back(open.count == 0 ? 0 : open.count - 1);
        }
        if (!out.empty() && open_.back().value->is_object())
            out.pop_back(); // a duplicate key names its object, not itself
        return out;
    }

    bool scalar(Json value) {
        add(std::move(value));
        handOverFinishedItem();
        return true;
    }

    Json* add(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Open& parent = open_.back();
        if (parent.streamed) {
            ++parent.count;
            item_ = std::move(value);
            return &item_;
        }
        if (parent.value->is_array()) {
            ++parent.count;
            parent.value->push_back(std::move(value));
            return &parent.value->back();
        }
        return &((*parent.value)[parent.key] = std::move(value));
    }

    bool open(Json empty) {
        if (open_.size() >= maxJsonDepth) {
            error_.emplace(JsonTextError::Kind::TooDeep,
                           "the values nest deeper than " + std::to_string(maxJsonDepth) + " levels", path());
            return false;
        }
        const bool streamed = empty.is_array() && opensStreamedList();
        // Only the innermost open value grows, so pointers to the outer ones stay valid.
        open_.push_back(Open{add(std::move(empty)), {}, {}, 0, streamed});
        return true;
    }

    bool close() {
        open_.pop_back();
        handOverFinishedItem();
        return true;
    }

    // A list under one of the streamed keys of the top object.
    bool opensStreamedList() const {
        if (sink_ == nullptr || open_.size() != 1 || !open_.front().value->is_object())
            return false;
        const std::string& key = open_.front().key;
        return std::find(streamedKeys_.begin(), streamedKeys_.end(), key) != streamedKeys_.end();
    }

    // Once an item of a streamed list is whole, the sink takes it and the
    // document keeps nothing of it.
    void handOverFinishedItem() {
        if (open_.empty() || !open_.back().streamed)
            return;
        const Open& list = open_.back();
        Json item = std::move(item_);
        item_ = Json();
        (*sink_)(open_.front().key, list.count - 1, std::move(item));
    }

    std::string_view text_;
    std::initializer_list<std::string_view> streamedKeys_;
    const ListItemSink* sink_;
    Json item_; // the item of a streamed list being read
    Json root_;
    std::vector<Open> open_;
    std::optional<JsonTextError> error_;
};

} // namespace

Json parseStrictJson(std::string_view text) {
    return parseStrictJson(text, {}, ListItemSink());
}

Json parseStrictJson(std::string_view text, std::initializer_list<std::string_view> streamedKeys,
                     const ListItemSink& sink) {
    StrictBuilder builder(text, streamedKeys, sink ? &sink : nullptr);
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    if (builder.error())
        throw *builder.error();
    if (!parsed)
        throw JsonTextError(JsonTextError::Kind::Syntax, "line 1, column 1: not JSON", JsonPath{});
    return builder.take();
}

} // namespace runner
