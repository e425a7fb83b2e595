/*
 * Reads the tape's plain text back into what a viewer needs: displayable UTF-8, the breaks between
 * documents and the wide font. sequenceLength() is the one decoder beneath both the clean-up in
 * shownText() and the split into characters for wideForm(). A byte it rejects counts as one
 * character, so damaged text still moves forward. The functions keep no state between calls.
 */
#include "tape_lines.h"

#include "tape.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tape {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr std::string_view ellipsis = "\xE2\x80\xA6";    // U+2026

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
std::size_t sequenceLength(std::string_view bytes, char32_t& code) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the ASCII test below
    // without this cast. Byte 0 is read unchecked, so `bytes` must not be empty.
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    char32_t least = 0;
    if (first < 0x80) {
        code = first;
        return 1;
    }
    if ((first & 0xE0) == 0xC0) {
        length = 2;
        code = first & 0x1F;
        // The smallest code that needs this length. The overlong pair C0 80 decodes to 0, which is
        // below 0x80, and is refused at the end.
        least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        code = first & 0x0F;
        least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        code = first & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: D0 97 starts as 0x10 and becomes 0x417, the letter
        // "З".
        code = (code << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < least || code > 0x10FFFF || surrogate ? 0 : length;
}

// Unicode's category Cc (C0, DEL, C1) and the line and paragraph separators,
// which some text views would take for line breaks.
bool isControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

// The line's characters (each a slice of `line`).
std::vector<std::string_view> charactersOf(std::string_view line) {
    std::vector<std::string_view> characters;
    for (std::size_t i = 0; i < line.size();) {
        char32_t code = 0;
        const std::size_t length = sequenceLength(line.substr(i), code);
        const std::size_t step = length == 0 ? 1 : length;
        characters.push_back(line.substr(i, step));
        i += step;
    }
    return characters;
}

std::string_view withoutTrailingBlanks(std::string_view line) {
    while (!line.empty() && line.back() == ' ')
        line.remove_suffix(1);
    return line;
}

} // namespace

std::string shownText(std::string_view raw) {
    if (!raw.empty() && raw.back() == '\n')
        raw.remove_suffix(1);
    // Tested after the LF, so "abc\r\n" gives "abc". A CR inside the line is a control character
    // and becomes U+FFFD.
    if (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    std::string shown;
    shown.reserve(std::min(raw.size(), shownLineBytes));
    for (std::size_t i = 0; i < raw.size();) {
        char32_t code = 0;
        const std::size_t length = sequenceLength(raw.substr(i), code);
        const std::string_view piece = length == 0 || isControl(code) ? replacement : raw.substr(i, length);
        // Room for the three-byte ellipsis is set aside from the start: text takes at most 253
        // bytes, and the result never exceeds 256.
        if (shown.size() + piece.size() > shownLineBytes - ellipsis.size()) {
            shown += ellipsis;
            return shown;
        }
        shown += piece;
        i += length == 0 ? 1 : length;
    }
    return shown;
}

bool isRule(std::string_view line) {
    line = withoutTrailingBlanks(line);
    // Bytes can be compared with columns because '=' takes one byte.
    return line.size() == emulator::tapeWidth && line.find_first_not_of('=') == std::string_view::npos;
}

bool opensDocument(std::string_view line) {
    return line.starts_with("ЗН ККТ");
}

bool tornBetween(std::string_view line, std::string_view next) {
    return isRule(line) && !opensDocument(next);
}

std::optional<WideLine> wideForm(std::string_view line) {
    // The blank that follows the last wide character goes too, so its absence in the file makes no
    // difference.
    const auto characters = charactersOf(withoutTrailingBlanks(line));
    std::size_t first = 0;
    while (first < characters.size() && characters[first] == " ")
        ++first;
    WideLine wide{first, {}};
    std::size_t shown = 0;
    for (std::size_t i = first; i < characters.size(); ++i) {
        // Counted from the first character that is not blank. "  A   B" gives indent 2 and "A B":
        // the blank in the middle stands in a character's own column, so it is a wide space.
        const bool ownColumn = (i - first) % 2 == 0;
        if (!ownColumn) {
            if (characters[i] != " ")
                return std::nullopt;
            continue;
        }
        wide.characters += characters[i];
        shown += characters[i] != " " ? 1 : 0;
    }
    if (shown < 2)
        return std::nullopt;
    return wide;
}

} // namespace tape
