#include "strict_json.h"

#include <algorithm>
#include <istream>
#include <optional>
#include <streambuf>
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

// Where the character at a position of the text is: its line and column as
// an error message gives them.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

// The position after the first `read` characters, from the newlines among
// them: how many, and where the last one is (npos: none).
TextPosition positionAfter(std::size_t read, std::size_t newlines, std::size_t lastNewline) {
    const std::size_t column = lastNewline == std::string_view::npos ? read : read - lastNewline - 1;
    return {newlines + 1, std::max<std::size_t>(column, 1)};
}

class TextPositions {
public:
    virtual ~TextPositions() = default;
    // `read`: the characters read, the one in error included.
    virtual TextPosition after(std::size_t read) const = 0;
};

class WholeTextPositions : public TextPositions {
public:
    explicit WholeTextPositions(std::string_view text) : text_(text) {}
    TextPosition after(std::size_t read) const override {
        const std::string_view before = text_.substr(0, std::min(read, text_.size()));
        return positionAfter(before.size(),
                             static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
                             before.rfind('\n'));
    }

private:
    std::string_view text_;
};

// The text in pieces, handed to the library's reader as a stream, each
// piece let go once the reader is past it. The piece before the one being
// read is kept, as an error's position may be just behind what was read.
class PieceBuffer : public std::streambuf, public TextPositions {
public:
    explicit PieceBuffer(std::string&& text) {
        constexpr std::size_t pieceSize = 64 << 10;
        for (std::size_t at = 0; at < text.size(); at += pieceSize)
            pieces_.push_back(text.substr(at, pieceSize));
        std::string().swap(text);
    }

    TextPosition after(std::size_t read) const override {
        std::size_t newlines = goneNewlines_;
        std::size_t lastNewline = goneLastNewline_;
        std::size_t offset = goneSize_;
        for (std::size_t i = kept_; i < next_ && offset < read; ++i) {
            const std::string_view piece = pieces_[i];
            for (std::size_t j = 0; j < piece.size() && offset + j < read; ++j) {
                if (piece[j] == '\n') {
                    ++newlines;
                    lastNewline = offset + j;
                }
            }
            offset += piece.size();
        }
        return positionAfter(std::min(read, offset), newlines, lastNewline);
    }

protected:
    int_type underflow() override {
        if (next_ == pieces_.size())
            return traits_type::eof();
        // The piece before the one just read goes.
        if (next_ >= 2)
            letGo(next_ - 2);
        std::string& piece = pieces_[next_++];
        setg(piece.data(), piece.data(), piece.data() + piece.size());
        return traits_type::to_int_type(piece.front());
    }

private:
    void letGo(std::size_t index) {
        for (; kept_ <= index; ++kept_) {
            const std::string& piece = pieces_[kept_];
            for (std::size_t j = 0; j < piece.size(); ++j) {
                if (piece[j] == '\n') {
                    ++goneNewlines_;
                    goneLastNewline_ = goneSize_ + j;
                }
            }
            goneSize_ += piece.size();
            std::string().swap(pieces_[kept_]);
        }
    }

    std::vector<std::string> pieces_;
    std::size_t next_ = 0; // the piece to read next
    std::size_t kept_ = 0; // the first piece not let go
    std::size_t goneSize_ = 0;
    std::size_t goneNewlines_ = 0;
    std::size_t goneLastNewline_ = std::string_view::npos;
};

// Builds the document as the library's own reader does, refusing what a
// lenient reader lets through.
class StrictBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    StrictBuilder(const TextPositions& positions, std::initializer_list<std::string_view> streamedKeys,
                  const ListItemSink* sink)
        : positions_(positions), streamedKeys_(streamedKeys), sink_(sink) {}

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
        const auto at = positions_.after(position);
        error_.emplace(JsonTextError::Kind::Syntax,
                       "line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": " +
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

    const TextPositions& positions_;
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

namespace {

template <class Input>
Json parseWith(Input&& input, const TextPositions& positions,
               std::initializer_list<std::string_view> streamedKeys, const ListItemSink& sink) {
    StrictBuilder builder(positions, streamedKeys, sink ? &sink : nullptr);
    const bool parsed = Json::sax_parse(std::forward<Input>(input), &builder);
    if (builder.error())
        throw *builder.error();
    if (!parsed)
        throw JsonTextError(JsonTextError::Kind::Syntax, "line 1, column 1: not JSON", JsonPath{});
    return builder.take();
}

} // namespace

Json parseStrictJson(std::string_view text, std::initializer_list<std::string_view> streamedKeys,
                     const ListItemSink& sink) {
    return parseWith(text, WholeTextPositions(text), streamedKeys, sink);
}

Json consumeStrictJson(std::string&& text, std::initializer_list<std::string_view> streamedKeys,
                       const ListItemSink& sink) {
    PieceBuffer pieces(std::move(text));
    std::istream stream(&pieces);
    return parseWith(stream, pieces, streamedKeys, sink);
}

} // namespace runner
