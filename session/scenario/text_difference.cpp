/*
 * Splits both texts into characters, finds the first place where they part, and words that place
 * as one line naming code points and scripts. The comparison runs on whole characters rather than
 * bytes, so positions and counts come out in characters even where a letter takes several bytes.
 * The units only view the caller's texts, which must therefore outlive them.
 */
#include "session/scenario/text_difference.h"

#include "automation/visible_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace runner {

namespace {

// A character of a text, or a byte that is not UTF-8.
struct Unit {
    std::string_view bytes;
    char32_t code = 0;
    bool wellFormed = true;

    // Bytes decide, so letters that merely look the same stay different.
    bool operator==(const Unit& other) const { return bytes == other.bytes; }
};

std::vector<Unit> unitsOf(std::string_view text) {
    std::vector<Unit> units;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = automation::utf8SequenceAt(text, at, code);
        if (length == 0) {
            // Through unsigned char, as a negative char would widen to a huge code and spoil the
            // two hex digits. Stepping one byte lets decoding resume at the very next one.
            units.push_back({text.substr(at, 1), static_cast<unsigned char>(text[at]), false});
            ++at;
        } else {
            units.push_back({text.substr(at, length), code, true});
            at += length;
        }
    }
    return units;
}

std::string hex(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "\"О\" U+041E (Cyrillic)" or "byte \xD0 (not UTF-8)".
std::string described(const Unit& unit) {
    if (!unit.wellFormed) {
        return "byte " + hex("\\x%02X", static_cast<unsigned>(unit.code)) + " (not UTF-8)";
    }
    return "\"" + automation::visibleText(unit.bytes) + "\" " +
           hex("U+%04X", static_cast<unsigned>(unit.code)) + " (" + std::string(scriptOf(unit.code)) + ")";
}

bool within(char32_t code, char32_t first, char32_t last) {
    return code >= first && code <= last;
}

} // namespace

std::string_view scriptOf(char32_t code) {
    const bool basicLatin = within(code, U'A', U'Z') || within(code, U'a', U'z');
    // The two codes left out are the multiplication and division signs, which sit among the
    // letters.
    const bool latinLetterBlocks = (within(code, 0x00C0, 0x024F) && code != 0x00D7 && code != 0x00F7) ||
                                   within(code, 0x1E00, 0x1EFF) || within(code, 0xFF21, 0xFF3A) ||
                                   within(code, 0xFF41, 0xFF5A);
    if (basicLatin || latinLetterBlocks) {
        return "Latin";
    }
    if (within(code, 0x0400, 0x052F) || within(code, 0x1C80, 0x1C8F) || within(code, 0x2DE0, 0x2DFF) ||
        within(code, 0xA640, 0xA69F)) {
        return "Cyrillic";
    }
    if (within(code, 0x0370, 0x03FF) || within(code, 0x1F00, 0x1FFF)) {
        return "Greek";
    }
    return "other";
}

std::string lookAlikeDifference(std::string_view expected, std::string_view actual) {
    const auto want = unitsOf(expected);
    const auto got = unitsOf(actual);
    const auto [wantEnd, gotEnd] = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    if (wantEnd == want.end() && gotEnd == got.end()) {
        return {}; // equal
    }
    const auto start = static_cast<std::size_t>(wantEnd - want.begin());
    // The common end, not reaching back into the common start.
    std::size_t common = 0;
    // Without the bounds a repeated character would count in both start and end, and the unsigned
    // subtractions below would wrap. For "aa" against "aaa", start is 2 and common stays 0,
    // leaving 0 and 1 differing.
    while (common < want.size() - start && common < got.size() - start &&
           want[want.size() - 1 - common] == got[got.size() - 1 - common]) {
        ++common;
    }
    const std::size_t wantDiffers = want.size() - start - common;
    const std::size_t gotDiffers = got.size() - start - common;

    std::size_t differing = std::max(wantDiffers, gotDiffers);
    // Equal lengths are compared place by place, as the span between start and end may hold
    // matching characters: "abcd" against "xbcy" spans 4 but differs in 2.
    if (want.size() == got.size()) {
        differing = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            differing += want[i] == got[i] ? 0 : 1;
        }
    } else if (differing > lookAlikeCharacters) {
        return {};
    }

    std::string text = "at " + std::to_string(start + 1) + ": ";
    // A side with nothing differing may have no character at start, so only a side with a count
    // above zero is indexed. Both cannot be zero, as equal texts returned earlier.
    if (wantDiffers > 0 && gotDiffers > 0) {
        text += "expected " + described(want[start]) + ", actual " + described(got[start]);
    } else if (wantDiffers > 0) {
        text += "expected " + described(want[start]) + ", missing in the actual text";
    } else {
        text += "unexpected " + described(got[start]) + " in the actual text";
    }
    if (differing > 1) {
        text += "; " + std::to_string(differing) + " characters differ in all";
    }
    return text;
}

} // namespace runner
