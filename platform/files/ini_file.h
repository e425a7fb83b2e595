#pragma once
// The INI-style text the bench's own files are written in (the component
// registry, the bench settings, the emulator's settings):
//
//     # comment (or ; comment)
//     [section]
//     key = value
//
// Kept line by line, so that a program changing one value leaves the user's
// comments, blank lines and order as they were. No Qt: the automation layer
// and the components read these files too.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

class IniFile {
public:
    // A line that does not read, with its number (counting from 1).
    struct Problem {
        int line = 0;
        std::string what;
    };
    struct Entry {
        std::string section; // as written, without the brackets; empty before any section
        std::string key;
        std::string value;
        int line = 0;
    };

    // What the file's entries are called in its messages ("ProgID = module path").
    struct Names {
        std::string_view key = "key";
        std::string_view value = "value";
    };

    IniFile() = default;

    // Reads UTF-8 text with or without a byte-order mark, with LF or CRLF
    // lines. A line that does not read (an unclosed section header, no '=',
    // no key, a NUL, a key listed twice in one section) is left out and noted
    // in problems(): a strict reader refuses the file, a lenient one goes on.
    static IniFile parse(std::string_view text, Names names);
    static IniFile parse(std::string_view text) { return parse(text, Names()); }

    const std::vector<Problem>& problems() const { return problems_; }

    // Every entry that reads, in file order. Sections and keys compare
    // ignoring ASCII case everywhere.
    std::vector<Entry> entries() const;
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Replaces the value in place, or adds the entry at the end of its
    // section (adding the section at the end of the file when it is new).
    void set(std::string_view section, std::string_view key, std::string_view value);
    // Removes the section's entries for which `doomed` holds; returns how many.
    std::size_t removeIf(std::string_view section, const std::function<bool(const Entry&)>& doomed);

    // The text to write back: untouched lines exactly as read, in the line
    // ending the file used.
    std::string text() const;

private:
    struct Line {
        std::string raw;
        std::optional<Entry> entry; // set for a key = value line that reads
        bool isSection = false;
        std::string section; // the section the line is in (or opens)
    };

    std::vector<Line> lines_;
    std::vector<Problem> problems_;
    std::string lineEnd_ = "\n";
};

// The text without leading and trailing blanks (spaces and tabs).
std::string_view trimmedBlanks(std::string_view text);

// Compares ignoring ASCII case (the rule for sections, keys and ProgIDs).
bool sameAsciiText(std::string_view a, std::string_view b);

} // namespace files
