/*
 * Reads INI text into a list of lines, edits that list and joins it into text again. Each line
 * keeps its raw text beside what was understood of it, so lookups go by the entry while text()
 * writes the raw form. An edit must therefore change both together, as set does. A section and
 * key, compared without ASCII case, have at most one entry: parse leaves a second one out, and set
 * replaces before it adds.
 */
#include "platform/files/ini_file.h"

#include "automation/ascii_case.h"

#include <algorithm>
#include <map>

namespace files {

namespace {

constexpr std::string_view blanks = " \t";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The map in parse compares bytes exactly, so its keys are lowered first to match sameAsciiText.
std::string folded(std::string_view text) {
    return automation::asciiLowered(text);
}

} // namespace

std::string_view trimmedBlanks(std::string_view text) {
    // For "  a b " first is 2 and the last non-blank is 4, giving the 3 characters "a b". The
    // result points into the caller's text, which must outlive it.
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool sameAsciiText(std::string_view a, std::string_view b) {
    return automation::equalIgnoringAsciiCase(a, b);
}

IniFile IniFile::parse(std::string_view text, Names names) {
    IniFile file;
    // With the mark left in place, a header on the first line would not begin with '['. text()
    // does not put the mark back.
    if (text.starts_with(byteOrderMark)) {
        text.remove_prefix(byteOrderMark.size());
    }
    // The first line alone decides the ending for the whole file. The test for firstEnd > 0 keeps
    // the index from wrapping when the text starts with a newline.
    if (const auto firstEnd = text.find('\n');
        firstEnd != std::string_view::npos && firstEnd > 0 && text[firstEnd - 1] == '\r') {
        file.lineEnd_ = "\r\n";
    }
    std::string section;
    std::map<std::pair<std::string, std::string>, int> firstLines; // folded section and key
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // Without a final newline end is npos, and end + 1 would wrap to 0, removing nothing and
        // looping forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (raw.ends_with('\r')) {
            raw.remove_suffix(1);
        }
        Line line{std::string(raw), std::nullopt, false, section};
        const auto problem = [&](std::string what) {
            file.problems_.push_back(Problem{number, std::move(what)});
        };
        const std::string_view content = trimmedBlanks(raw);
        if (raw.find('\0') != std::string_view::npos) {
            problem("NUL character in the line");
        } else if (content.empty() || content.front() == '#' || content.front() == ';') {
            // a blank line or a comment
        } else if (content.front() == '[') {
            if (content.back() != ']') {
                problem("section header without a closing ']'");
            } else {
                // The last character is ']' and the first '[', so content has at least two
                // characters and the length cannot wrap; "[]" gives an empty name.
                section = std::string(trimmedBlanks(content.substr(1, content.size() - 2)));
                line.isSection = true;
                line.section = section;
            }
        } else if (const auto equals = content.find('='); equals == std::string_view::npos) {
            problem("expected \"" + std::string(names.key) + " = " + std::string(names.value) + "\"");
        } else {
            // Only the first '=' splits, so "a = b=c" has the key "a" and the value "b=c".
            Entry entry{section, std::string(trimmedBlanks(content.substr(0, equals))),
                        std::string(trimmedBlanks(content.substr(equals + 1))), number};
            if (entry.key.empty()) {
                problem("entry without a " + std::string(names.key));
            } else if (const auto [first, added] =
                           firstLines.emplace(std::pair(folded(section), folded(entry.key)), number);
                       !added) {
                // Which of two entries would win is a guess nobody should have to make.
                problem("\"" + entry.key + "\" listed twice (first on line " + std::to_string(first->second) +
                        ")");
            } else {
                line.entry = std::move(entry);
            }
        }
        // A line with a problem is kept too, without an entry, so text() still writes it back.
        file.lines_.push_back(std::move(line));
    }
    return file;
}

std::vector<IniFile::Entry> IniFile::entries() const {
    std::vector<Entry> out;
    for (const Line& line : lines_) {
        if (line.entry) {
            out.push_back(*line.entry);
        }
    }
    return out;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    for (const Line& line : lines_) {
        if (line.entry && sameAsciiText(line.entry->section, section) &&
            sameAsciiText(line.entry->key, key)) {
            return line.entry->value;
        }
    }
    return std::nullopt;
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string raw = std::string(key) + " = " + std::string(value);
    Entry entry{std::string(section), std::string(key), std::string(value), 0};
    std::optional<std::size_t> lastInSection;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (!sameAsciiText(line.section, section)) {
            continue;
        }
        if (line.entry && sameAsciiText(line.entry->key, key)) {
            // The replaced entry keeps its line number from parsing; an added one has 0, and later
            // entries are not renumbered.
            entry.line = line.entry->line;
            line.raw = raw;
            line.entry = std::move(entry);
            return;
        }
        // Blank lines and comments do not count, so a new entry goes right after the section's
        // last entry or header, ahead of any comments trailing it.
        if (line.isSection || line.entry) {
            lastInSection = i;
        }
    }
    std::size_t at = lines_.size();
    if (lastInSection) {
        at = *lastInSection + 1;
    } else if (!section.empty()) {
        // Sets the new section off with one blank line, unless the file is empty or already ends
        // in one.
        if (!lines_.empty() && !trimmedBlanks(lines_.back().raw).empty()) {
            lines_.push_back(Line{"", std::nullopt, false, lines_.back().section});
        }
        lines_.push_back(Line{"[" + std::string(section) + "]", std::nullopt, true, std::string(section)});
        at = lines_.size();
    } else {
        // Entries outside any section go before the first section.
        at = static_cast<std::size_t>(
            std::find_if(lines_.begin(), lines_.end(), [](const Line& l) { return l.isSection; }) -
            lines_.begin());
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  Line{raw, std::move(entry), false, std::string(section)});
}

std::size_t IniFile::removeIf(std::string_view section, const std::function<bool(const Entry&)>& doomed) {
    const auto before = lines_.size();
    // Only entry lines can go: the section's header and comments stay even when its last entry is
    // removed.
    std::erase_if(lines_, [&](const Line& line) {
        return line.entry && sameAsciiText(line.entry->section, section) && doomed(*line.entry);
    });
    return before - lines_.size();
}

std::string IniFile::text() const {
    std::string out;
    // The last line gets an ending as well, even if the text read had none there.
    for (const Line& line : lines_) {
        out += line.raw;
        out += lineEnd_;
    }
    return out;
}

} // namespace files
