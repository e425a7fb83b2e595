// UTF-8 <-> UTF-16 at the edges of the layer. Malformed input never throws:
// each bad sequence becomes U+FFFD, as the platform's converters do, so a
// message built from a component's text always survives.
#include "automation/variant.h"

namespace automation {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes one code point starting at text[i] and advances i past it.
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
    // The lead byte is consumed whatever follows, so a caller's loop moves forward on malformed
    // input too.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    // The smallest code point that needs this many bytes; anything below it is an overlong form,
    // such as C0 80 for U+0000.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return replacement;
    }
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed, so it is decoded on its own next: C3
        // 41 gives U+FFFD and then "A".
        if (i >= text.size() || !isContinuation(static_cast<unsigned char>(text[i]))) {
            return replacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    // Checked after the whole sequence is read, so ED A0 80, an encoded surrogate, becomes one
    // U+FFFD and not three.
    if (cp < minimum || cp > 0x10FFFF || surrogate) {
        return replacement;
    }
    return cp;
}

// Expects a code point up to 0x10FFFF that is not a surrogate, which toUtf8() ensures. U+00E9
// becomes C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = decodeUtf8(text, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction; its upper ten bits give D83D, its lower
            // ten DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins a high and a low surrogate; the increment skips the low one, which would
            // otherwise be read again as a stray half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = replacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

} // namespace automation
