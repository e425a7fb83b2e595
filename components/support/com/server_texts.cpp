#include "server_texts.h"

#include <objbase.h>

#include <cstring>
#include <new>

namespace comserver {

namespace {

// Layout as the ABI fixes it: a 32-bit length, then the code units and a NUL.
dt_str allocText(const dt_char* text, uint32_t length) {
    auto* block =
        static_cast<unsigned char*>(CoTaskMemAlloc(sizeof(uint32_t) + (length + 1u) * sizeof(dt_char)));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &length, sizeof length);
    auto* units = reinterpret_cast<dt_char*>(block + sizeof(uint32_t));
    if (length != 0) {
        std::memcpy(units, text, length * sizeof(dt_char));
    }
    units[length] = 0;
    return units;
}

void releaseText(dt_str text) {
    if (text != nullptr) {
        CoTaskMemFree(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
    }
}

const dt_host table{DT_ABI_VERSION, &allocText, &releaseText};

} // namespace

const dt_host& serverHost() {
    return table;
}

dt_str makeText(std::u16string_view text) {
    dt_str made =
        allocText(reinterpret_cast<const dt_char*>(text.data()), static_cast<uint32_t>(text.size()));
    if (made == nullptr) {
        throw std::bad_alloc();
    }
    return made;
}

void freeText(dt_str text) {
    releaseText(text);
}

std::u16string_view textOf(dt_str text) {
    return text ? std::u16string_view(reinterpret_cast<const char16_t*>(text), dt_str_length(text))
                : std::u16string_view();
}

} // namespace comserver
