#include "host_strings.h"

#include "automation/error.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace automation {

namespace {

// A dt_str is preceded by its 32-bit length; the block is allocated as one
// piece so that free_str can find its start again.
constexpr std::size_t headerSize = sizeof(std::uint32_t);

// Every text the host table has made and not yet freed. A component is
// outside code: whatever pointer it hands back, the host frees only what it
// finds here, so a stray or foreign pointer can never reach free().
// Each with the length it was made with: the length stored in front of a text
// is within a component's reach, and one that changed it must not make the
// host read past the text's end.
class LiveTexts {
public:
    void add(dt_str text, std::uint32_t length) {
        std::lock_guard lock(mutex_);
        texts_.emplace(text, length);
    }
    bool take(dt_str text) {
        std::lock_guard lock(mutex_);
        return texts_.erase(text) != 0;
    }
    // The length the text was made with, or nothing for a text not made here.
    std::optional<std::uint32_t> length(dt_str text) {
        std::lock_guard lock(mutex_);
        const auto found = texts_.find(text);
        return found != texts_.end() ? std::optional(found->second) : std::nullopt;
    }

private:
    std::mutex mutex_;
    std::unordered_map<dt_str, std::uint32_t> texts_;
};

LiveTexts& liveTexts() {
    static LiveTexts texts;
    return texts;
}

dt_str allocStr(const dt_char* text, std::uint32_t length) {
    if (text == nullptr && length != 0) {
        return nullptr;
    }
    const std::size_t bytes = headerSize + (static_cast<std::size_t>(length) + 1) * sizeof(dt_char);
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &length, headerSize);
    auto* chars = reinterpret_cast<dt_char*>(block + headerSize);
    if (length != 0) {
        std::memcpy(chars, text, length * sizeof(dt_char));
    }
    chars[length] = 0;
    try {
        liveTexts().add(chars, length);
    } catch (...) {
        std::free(block);
        return nullptr;
    }
    return chars;
}

void freeStr(dt_str text) {
    if (text != nullptr && liveTexts().take(text)) {
        std::free(reinterpret_cast<unsigned char*>(text) - headerSize);
    }
}

const dt_host hostTable{DT_ABI_VERSION, &allocStr, &freeStr};

} // namespace

const dt_host& moduleHostTable() {
    return hostTable;
}

dt_str makeHostStr(std::u16string_view text) {
    dt_str made =
        allocStr(reinterpret_cast<const dt_char*>(text.data()), static_cast<std::uint32_t>(text.size()));
    if (made == nullptr) {
        throw Error(status::outOfMemory,
                    "out of memory for a text of " + std::to_string(text.size()) + " characters");
    }
    return made;
}

void freeHostStr(dt_str text) {
    freeStr(text);
}

bool isHostStr(const dt_str text) {
    if (text == nullptr) {
        return true;
    }
    const auto length = liveTexts().length(text);
    return length && *length == dt_str_length(text);
}

bool hostStrLengthChanged(const dt_str text) {
    if (text == nullptr) {
        return false;
    }
    const auto length = liveTexts().length(text);
    return length && *length != dt_str_length(text);
}

} // namespace automation
