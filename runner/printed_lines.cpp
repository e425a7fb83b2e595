/*
 * Compares what the component printed for its last document with what a scenario expects.
 * checkPrinted reads the text through the driver, printedLines splits it, and unmetPrinted holds
 * the lines against the check's whole list and its contained texts. The answer is a message in
 * which an empty string means that the check is met, so the helpers build on one another by
 * testing for empty.
 */
#include "printed_lines.h"

#include "text_difference.h"

#include "automation/error.h"
#include "automation/status.h"
#include "automation/variant.h"
#include "automation/visible_text.h"

#include <algorithm>

namespace runner {

namespace {

std::string quoted(std::u16string_view text) {
    return "\"" + automation::visibleText(automation::toUtf8(text)) + "\"";
}

// ", at 2: expected "О" U+041E (Cyrillic), actual "O" U+004F (Latin)" when
// the two texts look alike; nothing otherwise.
std::string lookAlike(std::u16string_view expected, std::u16string_view actual) {
    const auto difference = lookAlikeDifference(automation::toUtf8(expected), automation::toUtf8(actual));
    return difference.empty() ? std::string() : " (" + difference + ")";
}

std::string lineCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " line" : " lines");
}

// " (the printed line ends in 13 blanks)" when that is all the difference.
std::string trailingBlanks(std::u16string_view expected, std::u16string_view got) {
    // The rest after the expected text must be spaces alone: expected "AB" and got "AB" with three
    // spaces after it gives 3 blanks.
    if (got.size() <= expected.size() || !got.starts_with(expected) ||
        got.find_first_not_of(u' ', expected.size()) != std::u16string_view::npos)
        return {};
    return " (the printed line ends in " + std::to_string(got.size() - expected.size()) + " blanks)";
}

std::string unmetLines(const std::vector<std::u16string>& expected,
                       const std::vector<std::u16string>& printed) {
    // Equal lists must leave here: below, at least one of the two iterators is then short of its
    // end, which makes reading *got safe when the expected lines run out.
    if (expected == printed)
        return {};
    const auto [wanted, got] =
        std::mismatch(expected.begin(), expected.end(), printed.begin(), printed.end());
    const auto line = std::to_string(wanted - expected.begin() + 1);
    std::string out = "printed: ";
    if (expected.size() != printed.size())
        out += lineCount(printed.size()) + " printed, " + lineCount(expected.size()) + " expected; ";
    if (wanted == expected.end())
        return out + "line " + line + " " + quoted(*got) + " not expected";
    if (got == printed.end())
        return out + "line " + line + ": expected " + quoted(*wanted) + ", not printed";
    const auto blanks = trailingBlanks(*wanted, *got);
    return out + "line " + line + ": expected " + quoted(*wanted) + ", got " + quoted(*got) +
           (blanks.empty() ? lookAlike(*wanted, *got) : blanks);
}

// The first part of a printed line that looks like `text` (as many
// characters long), with where it differs.
std::string nearestLookAlike(std::u16string_view text, const std::vector<std::u16string>& printed) {
    for (std::size_t i = 0; i < printed.size(); ++i) {
        const std::u16string_view line = printed[i];
        // Adding on the left keeps the unsigned sizes from wrapping when the line is shorter than
        // the text; such a line is passed over.
        for (std::size_t at = 0; at + text.size() <= line.size(); ++at) {
            const auto part = line.substr(at, text.size());
            // Mostly the same characters: a part of another word is no look-alike.
            std::size_t differing = 0;
            for (std::size_t k = 0; k < text.size(); ++k)
                differing += text[k] != part[k] ? 1 : 0;
            // Fewer than half of the characters may differ: in a text of four, one may and two may
            // not. An empty text stops here too, as 0 >= 0.
            if (differing * 2 >= text.size() || differing > lookAlikeCharacters)
                continue;
            if (const auto shown = lookAlike(text, part); !shown.empty())
                return "; line " + std::to_string(i + 1) + " has " + quoted(part) + shown;
        }
    }
    return {};
}

std::string unmetContains(const std::vector<std::u16string>& texts,
                          const std::vector<std::u16string>& printed) {
    std::string out;
    for (const auto& text : texts) {
        // The text must lie within one line; one that runs over a line break is not found.
        const bool found = std::any_of(printed.begin(), printed.end(), [&](const std::u16string& line) {
            return line.find(text) != std::u16string::npos;
        });
        if (found)
            continue;
        out += (out.empty() ? "" : "; ") + std::string("no printed line contains ") + quoted(text) +
               nearestLookAlike(text, printed);
    }
    if (!out.empty())
        out += " (" + lineCount(printed.size()) + " printed for the last document)";
    return out;
}

} // namespace

std::vector<std::u16string> printedLines(std::u16string_view lastDocument) {
    std::vector<std::u16string> lines;
    if (lastDocument.empty())
        return lines;
    // Each line feed ends a line and starts another, so "A\nB\n" gives A, B and an empty third
    // line, which an expected list must count.
    std::size_t start = 0;
    while (true) {
        const auto end = lastDocument.find(u'\n', start);
        // Without a further line feed the length is npos, which takes the rest of the text.
        lines.emplace_back(lastDocument.substr(start, end == std::u16string_view::npos ? end : end - start));
        if (end == std::u16string_view::npos)
            return lines;
        start = end + 1;
    }
}

std::string unmetPrinted(const PrintedCheck& check, const std::vector<std::u16string>& printed) {
    // Without a list the lines are not compared, but a list that is present and empty demands that
    // nothing was printed.
    std::string out = check.lines ? unmetLines(*check.lines, printed) : std::string();
    const auto contains = unmetContains(check.contains, printed);
    if (!contains.empty())
        out += (out.empty() ? "" : "; ") + contains;
    return out;
}

PrintedOutcome checkPrinted(driver::DriverObject& driver, const PrintedCheck& check) {
    PrintedOutcome out;
    std::u16string lastDocument;
    try {
        lastDocument = driver.readText(lastDocumentMember);
    } catch (const automation::Error& error) {
        // Set for whatever error the read gave, apart from the message, so that the caller can
        // tell a lost component from a check that is merely unmet.
        out.componentGone = automation::componentGone(error.status());
        if (error.status() == automation::status::unknownName)
            out.unmet = "the component has no member " + std::string(lastDocumentMember) +
                        ": printed checks need the bench's emulator";
        else
            out.unmet = "the printed lines could not be read: " + std::string(error.what());
        return out;
    }
    out.unmet = unmetPrinted(check, printedLines(lastDocument));
    return out;
}

} // namespace runner
