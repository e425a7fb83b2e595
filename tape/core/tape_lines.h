#pragma once
// What a line of the emulator's tape is: its text as it may be shown, where
// one document ends and the next begins, and the wide font. The tape file
// keeps plain text only (components/emulator/model/printout.cpp writes it),
// so these are read back from the text. Plain C++, no Qt.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tape {

// A run of bytes without a line end is taken as a line of at most this many
// bytes (a register's line takes at most 32 characters of 4 bytes), so that a
// file with no line ends is read in bounded pieces.
inline constexpr std::size_t maxLineBytes = 64 * 1024;
// What is kept of a line to show: a longer one is cut and ends with "…".
inline constexpr std::size_t shownLineBytes = 256;

// The line as it may be shown: without its line end (LF or CRLF), invalid
// UTF-8 and control characters replaced by U+FFFD, cut to shownLineBytes at
// a character's end.
std::string shownText(std::string_view raw);

// Whether the line is a document's rule: '=' across the whole register width.
bool isRule(std::string_view line);
// Whether the line is the first after a document's opening rule (its header
// begins with the register's serial number).
bool opensDocument(std::string_view line);
// Whether the paper is torn between the two lines: after a document's
// closing rule, which the next line does not continue as an opening.
bool tornBetween(std::string_view line, std::string_view next);

// A line in the wide font: the emulator prints each character followed by a
// blank, taking two columns (tape.h, widen()). `indent` blank columns come
// first, then the characters, each two columns wide.
struct WideLine {
    std::size_t indent = 0;
    std::string characters; // UTF-8, one per two columns
};
// The wide form of a line whose characters all stand in every other column,
// at least two of them not blank; nothing for any other line. (A line of
// normal-font single characters each followed by one blank reads the same,
// and shows wide too: the file does not keep the font.)
std::optional<WideLine> wideForm(std::string_view line);

} // namespace tape
