/*
 * Writes run results as JUnit XML. writeJUnit sums the totals over the runs, then writeSuite
 * writes each run's steps as test cases. Text from a step is first cut to a byte limit, then
 * escaped, so the output stays well-formed even when a step's text is broken UTF-8 or holds
 * control characters.
 */
#include "junit.h"

#include "automation/variant.h"

#include <algorithm>
#include <cstdio>

namespace runner {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms, and leads above F4 only codes past U+10FFFF, so
    // they fall through to 0, as does a stray continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 80 A6 goes from 2 to 0x80 to 0x2026.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Two-byte forms need no check here, since the smallest lead, C2, already gives 0x80.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // XML 1.0 has no place for U+FFFE and U+FFFF.
    if (overlong || surrogate || code > 0x10FFFF || code == 0xFFFE || code == 0xFFFF)
        return 0;
    return length;
}

// Cutting comes before escaping, so that the cut cannot split an entity such as &amp;. The limit
// therefore counts the bytes before escaping, and the escaped value can be longer.
std::string attribute(std::string_view utf8) {
    return xmlEscaped(cutText(utf8, maxJUnitAttributeBytes));
}

std::string textNode(std::string_view utf8) {
    return xmlEscaped(cutText(utf8, maxJUnitTextBytes));
}

// Three decimals: the common JUnit schemas take no more.
std::string seconds(std::chrono::duration<double> time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::max(time.count(), 0.0));
    return text;
}

// "step 07: Sale", "step 01: setup: open the shift", "step 13: finally:
// cancel the receipt": the position in
// the run, padded to the widest, so that the names sort in the order the
// steps ran.
std::string caseName(const StepResult& step, std::size_t position, std::size_t width) {
    const std::string shown = step.name.empty() ? step.command : step.name;
    if (step.number == 0) // not a step: the scenario as a whole
        return shown;
    std::string number = std::to_string(position);
    // With 12 steps the width is 2, so position 7 becomes "07"; a number already that wide gets no
    // zeros.
    number.insert(0, width > number.size() ? width - number.size() : 0, '0');
    return "step " + number + ": " +
           (step.setupStep     ? "setup: "
            : step.finallyStep ? "finally: "
                               : "") +
           shown;
}

std::string stepOutput(const StepRecord& record) {
    std::string out;
    for (const auto& line : record.log)
        out += automation::toUtf8(line) + '\n';
    for (const auto& line : record.report)
        out += automation::toUtf8(line) + '\n';
    for (const auto& message : record.messages)
        out += "[box] " + automation::toUtf8(message) + '\n';
    return out;
}

void writeSuite(std::ostream& out, const RunResult& run) {
    std::chrono::duration<double> total{0};
    for (const auto& step : run.steps)
        total += step.time;
    // The digits of the step count: 9 steps give 1, 10 give 2.
    const std::size_t width = std::to_string(run.steps.size()).size();
    std::size_t position = 0;
    const std::string suite = attribute(run.suite);
    // Errors and skipped steps are taken out of failed() because the schema counts them apart: 5
    // failed with 1 error and 2 skipped leave 2 failures.
    out << "  <testsuite name=\"" << suite << "\" tests=\"" << run.steps.size() << "\" failures=\""
        << run.failed() - run.errors() - run.skipped() << "\" errors=\"" << run.errors() << "\" skipped=\""
        << run.skipped() << "\" time=\"" << seconds(total) << "\">\n";
    for (const auto& step : run.steps) {
        // The position also advances for an entry whose name shows no number, so it stays the
        // place in the list.
        out << "    <testcase classname=\"" << suite << "\" name=\""
            << attribute(caseName(step, ++position, width)) << "\" time=\"" << seconds(step.time) << "\"";
        const std::string output = stepOutput(step.record);
        if (step.passed() && output.empty()) {
            out << "/>\n";
            continue;
        }
        out << ">\n";
        // The order matters: a step that ended the run is an error even if it also counts as not
        // run, and only a step that ran can be a failure.
        if (step.endedRun)
            out << "      <error message=\"" << attribute(step.unmet) << "\"/>\n";
        else if (!step.ran)
            out << "      <skipped message=\"" << attribute(step.unmet) << "\"/>\n";
        else if (!step.passed())
            out << "      <failure message=\"" << attribute(step.unmet) << "\"/>\n";
        // Written for passed steps too, when they left output.
        if (!output.empty())
            out << "      <system-out>" << textNode(output) << "</system-out>\n";
        out << "    </testcase>\n";
    }
    out << "  </testsuite>\n";
}

} // namespace

std::string cutText(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes)
        return std::string(utf8);
    // Back over the continuation bytes of a character the limit splits.
    std::size_t cut = maxBytes;
    // A UTF-8 character has at most three continuation bytes, so three steps back are enough, and
    // broken text cannot pull the cut further. For the bytes 61 C3 A9 and a limit of 2, the cut
    // moves from 2 to 1 and the mark reports 2 more bytes. The mark itself comes on top of the
    // limit.
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    const std::size_t left = utf8.size() - cut;
    return std::string(utf8.substr(0, cut)) + "\xE2\x80\xA6 [" + std::to_string(left) +
           (left == 1 ? " more byte" : " more bytes") + " not shown; a trace (--trace) keeps the whole text]";
}

std::string xmlEscaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length = sequenceLength(utf8, at);
        if (length == 0) {
            // Only one byte is skipped, so that valid text right after a broken sequence survives:
            // E2 80 41 gives two replacement characters and then "A".
            out += replacement;
            ++at;
            continue;
        }
        if (length > 1) {
            out += utf8.substr(at, length);
            at += length;
            continue;
        }
        const char c = utf8[at++];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        // Written as references because an XML parser turns a raw tab or line break in an
        // attribute value into a space; this keeps multi-line messages intact.
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            // The remaining control characters below 0x20 are forbidden in XML 1.0 even as
            // references, so they are replaced rather than escaped.
            if (static_cast<unsigned char>(c) < 0x20)
                out += replacement;
            else
                out += c;
        }
    }
    return out;
}

void writeJUnit(std::ostream& out, const std::vector<RunResult>& runs) {
    std::chrono::duration<double> total{0};
    std::size_t tests = 0;
    std::size_t failures = 0;
    std::size_t errors = 0;
    // The totals stand in the opening tag, so they are summed over every run before any suite is
    // written.
    for (const auto& run : runs) {
        for (const auto& step : run.steps)
            total += step.time;
        tests += run.steps.size();
        errors += run.errors();
        failures += run.failed() - run.errors() - run.skipped();
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites tests=\"" << tests << "\" failures=\"" << failures << "\" errors=\"" << errors
        << "\" time=\"" << seconds(total) << "\">\n";
    for (const auto& run : runs)
        writeSuite(out, run);
    out << "</testsuites>\n";
}

void writeJUnit(std::ostream& out, std::string_view suiteName, const RunResult& run) {
    // Works on a copy, so the caller's run keeps its own suite name.
    RunResult named = run;
    named.suite = std::string(suiteName);
    writeJUnit(out, std::vector<RunResult>{named});
}

} // namespace runner
