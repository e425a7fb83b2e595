#include "junit.h"

#include "automation/variant.h"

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
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // XML 1.0 has no place for U+FFFE and U+FFFF.
    if (overlong || surrogate || code > 0x10FFFF || code == 0xFFFE || code == 0xFFFF)
        return 0;
    return length;
}

std::string seconds(std::chrono::duration<double> time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", time.count());
    return text;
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

} // namespace

std::string xmlEscaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length = sequenceLength(utf8, at);
        if (length == 0) {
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
            if (static_cast<unsigned char>(c) < 0x20)
                out += replacement;
            else
                out += c;
        }
    }
    return out;
}

void writeJUnit(std::ostream& out, std::string_view suiteName, const RunResult& run) {
    std::chrono::duration<double> total{0};
    std::size_t skipped = 0;
    std::size_t errors = 0;
    // An automation failure (a component that ended among them) is an error
    // of the step, not an unmet expectation.
    const auto isError = [](const StepResult& step) {
        return step.ran && step.record.outcome == driver::Outcome::Aborted;
    };
    for (const auto& step : run.steps) {
        total += step.time;
        skipped += step.ran ? 0 : 1;
        errors += isError(step) ? 1 : 0;
    }
    const std::string suite = xmlEscaped(suiteName);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::size_t failures = run.failed() - skipped - errors;
    out << "<testsuites tests=\"" << run.steps.size() << "\" failures=\"" << failures;
    if (errors != 0)
        out << "\" errors=\"" << errors;
    out << "\" skipped=\"" << skipped << "\" time=\"" << seconds(total) << "\">\n";
    out << "  <testsuite name=\"" << suite << "\" tests=\"" << run.steps.size() << "\" failures=\""
        << failures << "\" errors=\"" << errors << "\" skipped=\"" << skipped << "\" time=\""
        << seconds(total) << "\">\n";
    for (const auto& step : run.steps) {
        out << "    <testcase classname=\"" << suite << "\" name=\"step " << step.number << ": "
            << xmlEscaped(step.command) << "\" time=\"" << seconds(step.time) << "\"";
        const std::string output = stepOutput(step.record);
        if (step.passed() && output.empty()) {
            out << "/>\n";
            continue;
        }
        out << ">\n";
        if (!step.ran)
            out << "      <skipped message=\"" << xmlEscaped(step.unmet) << "\"/>\n";
        else if (isError(step))
            out << "      <error message=\"" << xmlEscaped(step.unmet) << "\"/>\n";
        else if (!step.passed())
            out << "      <failure message=\"" << xmlEscaped(step.unmet) << "\"/>\n";
        if (!output.empty())
            out << "      <system-out>" << xmlEscaped(output) << "</system-out>\n";
        out << "    </testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
}

} // namespace runner
