#include "automation/visible_text.h"

#include <cstdio>

namespace automation {

std::size_t utf8SequenceAt(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

bool isHiddenOnScreen(char32_t code) {
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    const bool separator = code == 0x2028 || code == 0x2029;
    const bool bidiMark = code == 0x061C || code == 0x200E || code == 0x200F;
    const bool bidiEmbeddingOrOverride = code >= 0x202A && code <= 0x202E;
    const bool bidiIsolate = code >= 0x2066 && code <= 0x2069;
    return control || separator || bidiMark || bidiEmbeddingOrOverride || bidiIsolate;
}

namespace {

void escape(std::string& out, const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

} // namespace

std::string visibleText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code = 0;
        const std::size_t length = utf8SequenceAt(utf8, at, code);
        if (length == 0) {
            escape(out, "\\x%02X", static_cast<unsigned char>(utf8[at]));
            ++at;
            continue;
        }
        if (code < 0x20 || code == 0x7F) {
            escape(out, "\\x%02X", static_cast<unsigned>(code));
        } else if (isHiddenOnScreen(code)) {
            escape(out, "\\u%04X", static_cast<unsigned>(code));
        } else {
            out.append(utf8.substr(at, length));
        }
        at += length;
    }
    return out;
}

} // namespace automation
