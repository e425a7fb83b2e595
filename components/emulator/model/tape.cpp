/*
 * Lays out UTF-8 text in lines of tapeWidth columns and hands printed lines to memory or to a
 * file. The layouts cut with leftChars() before they compute the blanks, as the unsigned
 * subtraction would otherwise wrap. A TapeFile is opened by ready(), or by print() itself when
 * needed, and closed after each document.
 */
#include "tape.h"

#include "platform/files/atomic_file.h"

namespace emulator {
namespace {

bool isContinuationByte(char c) {
    // Bytes of the form 10xxxxxx continue a character: in D0 98 the first starts it and the second
    // continues it.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string blanks(std::size_t count, char fill) {
    return std::string(count, fill);
}

} // namespace

std::size_t textWidth(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8) {
        count += isContinuationByte(c) ? 0 : 1;
    }
    return count;
}

std::string leftChars(std::string_view utf8, std::size_t width) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Cuts where character width + 1 starts, so none is split: for "abc" and width 2 it stops
        // at i = 2.
        if (!isContinuationByte(utf8[i]) && seen++ == width) {
            return std::string(utf8.substr(0, i));
        }
    }
    return std::string(utf8);
}

std::string padLine(std::string_view text) {
    std::string line = leftChars(text, tapeWidth);
    return line + blanks(tapeWidth - textWidth(line), ' ');
}

std::string centerLine(std::string_view text, char fill) {
    const std::string cut = leftChars(text, tapeWidth);
    const std::size_t free = tapeWidth - textWidth(cut);
    // An odd blank goes to the right: 5 characters leave 27, split into 13 and 14.
    return blanks(free / 2, fill) + cut + blanks(free - free / 2, fill);
}

std::string splitLine(std::string_view left, std::string_view right, char fill) {
    const std::string rightCut = leftChars(right, tapeWidth);
    const std::size_t rightWidth = textWidth(rightCut);
    // Keeps one column as a gap: a right text of 6 leaves 25 for the left. A full-width right text
    // leaves 0 instead of wrapping.
    const std::size_t leftRoom = rightWidth < tapeWidth ? tapeWidth - rightWidth - 1 : 0;
    const std::string leftCut = leftChars(left, leftRoom);
    return leftCut + blanks(tapeWidth - rightWidth - textWidth(leftCut), fill) + rightCut;
}

std::string widen(std::string_view utf8) {
    std::string wide;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        wide += utf8[i];
        // The blank must wait for the character's last byte, or it would break the character
        // apart.
        const bool lastByteOfChar = i + 1 == utf8.size() || !isContinuationByte(utf8[i + 1]);
        if (lastByteOfChar) {
            wide += ' ';
        }
    }
    return wide;
}

std::string MemoryTape::print(const std::vector<std::string>& lines) {
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    return {};
}

std::string TapeFile::ready() {
    // Opened afresh for every document: a tape moved away or replaced since
    // the last one is not written through an old handle.
    out_.close();
    if (auto problem = files::createPrivateFolders(file_.parent_path()); !problem.empty()) {
        return "лента " + file_.string() + " не открывается: " + problem;
    }
    if (auto why = out_.open(file_, AppendFile::Start::Keep); !why.empty()) {
        return "лента " + file_.string() + " не открывается: " + why;
    }
    return {};
}

std::string TapeFile::print(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return {}; // a query prints nothing and opens nothing
    }
    if (!out_.isOpen()) {
        if (auto problem = ready(); !problem.empty()) {
            return problem;
        }
    }
    std::string text;
    for (const auto& line : lines) {
        text.append(line).append("\n");
    }
    std::uintmax_t before = 0;
    const bool sized = out_.size(before);
    auto why = out_.append(text);
    // Without a known size, before is still 0 and truncating would empty the whole tape.
    if (!why.empty() && sized) {
        out_.truncate(before); // half a document is no document
    }
    out_.close();
    return why.empty() ? std::string() : "лента " + file_.string() + " не записана: " + why;
}

} // namespace emulator
