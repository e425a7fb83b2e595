#include "expectation_json.h"

#include "automation/variant.h"

#include <algorithm>
#include <limits>

namespace runner {

namespace {

// The state report's lines by label, each with the value expected.
std::vector<std::pair<std::u16string, std::u16string>> reportLines(const Place& place, const Json& value) {
    if (!value.is_object())
        wrongKind(place, "an object of report labels and their values", value);
    if (value.empty())
        place.fail("no report line named");
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const auto& [label, expected] : value.items()) {
        const Place linePlace = place.at("\"" + label + "\"");
        if (label.empty())
            linePlace.fail("the label is empty");
        out.emplace_back(automation::fromUtf8(label), text(linePlace, expected));
    }
    return out;
}

// A printed line: one line of the tape, so no line break in it.
std::vector<std::u16string> printedTexts(const Place& place, const Json& value) {
    auto lines = texts(place, value);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(u'\n') != std::u16string::npos)
            place.at("item " + std::to_string(i + 1))
                .fail("a printed line holds no line break (give each line as an item of its own)");
    }
    return lines;
}

// The printed checks; the other keys of the expectation are left to the caller.
PrintedCheck readPrinted(const Place& place, const Json& value) {
    PrintedCheck check;
    if (value.contains("printed"))
        check.lines = printedTexts(place.at("\"printed\""), value["printed"]);
    if (value.contains("printed_contains")) {
        const Place containsPlace = place.at("\"printed_contains\"");
        check.contains = printedTexts(containsPlace, value["printed_contains"]);
        if (check.contains.empty())
            containsPlace.fail(
                "no text to look for (leave \"printed_contains\" out, or write \"printed\": [] "
                "for a document that printed nothing)");
    }
    return check;
}

} // namespace

Expectation readExpectation(const Place& place, const Json& value) {
    Expectation expected;
    if (value.is_string()) {
        if (value.get_ref<const std::string&>() != "ok")
            place.fail("unknown expectation \"" + value.get<std::string>() + "\" (the only word is \"ok\")");
        return expected;
    }
    if (!value.is_object())
        wrongKind(place, "\"ok\" or an object", value);
    onlyKnownKeys(place, value,
                  {"error", "rejected", "log", "log_contains", "report", "printed", "printed_contains"},
                  "expectation");
    if (value.empty())
        place.fail("an empty expectation (write \"ok\" or name what to expect)");
    if (value.contains("error") && value.contains("rejected"))
        place.fail("\"error\" and \"rejected\" exclude each other");
    if (auto printed = readPrinted(place, value); !printed.empty())
        expected.printed = std::move(printed);
    // What was printed says nothing of how the command ended: with the
    // printed checks alone it must still succeed.
    const bool onlyPrinted = std::all_of(value.items().begin(), value.items().end(), [](const auto& item) {
        return item.key() == "printed" || item.key() == "printed_contains";
    });
    expected.end = onlyPrinted ? Expectation::End::Succeeded : Expectation::End::Unchecked;
    if (value.contains("error")) {
        const Json& error = value["error"];
        const Place errorPlace = place.at("\"error\"");
        if (error.is_boolean()) {
            if (!error.get<bool>())
                errorPlace.fail("false expects nothing: write \"ok\" for success");
        } else if (error.is_number_unsigned() && error.get<std::uint64_t>() >= 1 &&
                   error.get<std::uint64_t>() <=
                       static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            expected.errorNumber = static_cast<int>(error.get<std::uint64_t>());
        } else if (error.is_number()) {
            // The driver reports its errors as numbers from 1 up; 0 is success.
            errorPlace.fail("the error number " + error.dump() + " is outside 1.." +
                            std::to_string(std::numeric_limits<int>::max()));
        } else {
            wrongKind(errorPlace, "true or the error number", error);
        }
        expected.end = Expectation::End::DriverError;
    }
    if (value.contains("rejected")) {
        expected.end = Expectation::End::Rejected;
        expected.refusal = text(place.at("\"rejected\""), value["rejected"]);
    }
    if (value.contains("log"))
        expected.log = texts(place.at("\"log\""), value["log"]);
    if (value.contains("log_contains"))
        expected.logContains = texts(place.at("\"log_contains\""), value["log_contains"]);
    if (value.contains("report"))
        expected.report = reportLines(place.at("\"report\""), value["report"]);
    return expected;
}

Json expectationJson(const Expectation& expected) {
    using End = Expectation::End;
    if (expected.end == End::Succeeded && !expected.log && expected.logContains.empty() &&
        expected.report.empty() && !expected.printed)
        return "ok";
    Json out = Json::object();
    if (expected.end == End::DriverError)
        out["error"] = expected.errorNumber ? Json(*expected.errorNumber) : Json(true);
    if (expected.end == End::Rejected)
        out["rejected"] = automation::toUtf8(expected.refusal.value_or(u""));
    if (expected.log)
        out["log"] = textsJson(*expected.log);
    if (!expected.logContains.empty())
        out["log_contains"] = textsJson(expected.logContains);
    if (!expected.report.empty()) {
        Json lines = Json::object();
        for (const auto& [label, value] : expected.report)
            lines[automation::toUtf8(label)] = automation::toUtf8(value);
        out["report"] = std::move(lines);
    }
    if (expected.printed && expected.printed->lines)
        out["printed"] = textsJson(*expected.printed->lines);
    if (expected.printed && !expected.printed->contains.empty())
        out["printed_contains"] = textsJson(expected.printed->contains);
    return out;
}

Json expectationSchema() {
    const Json texts = {{"type", "array"}, {"items", {{"type", "string"}}}};
    const Json errorNumber = {
        {"type", "integer"}, {"minimum", 1}, {"maximum", std::numeric_limits<std::int32_t>::max()}};
    // Both named where they are required, as a strict validator wants.
    const Json both = {{"properties", {{"error", true}, {"rejected", true}}},
                       {"required", Json::array({"error", "rejected"})}};
    const Json printedLines = {{"type", "array"}, {"items", {{"type", "string"}, {"pattern", "^[^\\n]*$"}}}};
    Json printed = printedLines;
    printed["description"] =
        "exactly the lines the emulator printed for the last document, in order (its member "
        "LastDocumentLines)";
    Json printedContains = printedLines;
    printedContains["minItems"] = 1;
    printedContains["description"] =
        "texts each found in some line the emulator printed for the last document";
    return okOr({{"type", "object"},
                 {"properties",
                  {{"error", byType("boolean", {{"const", true}}, errorNumber)},
                   {"rejected", {{"type", "string"}}},
                   {"log", texts},
                   {"log_contains", texts},
                   {"printed", printed},
                   {"printed_contains", printedContains},
                   {"report",
                    {{"type", "object"},
                     {"minProperties", 1},
                     {"propertyNames", {{"type", "string"}, {"minLength", 1}}},
                     {"additionalProperties", {{"type", "string"}}},
                     {"description", "state report lines by label, each with its value"}}}}},
                 {"minProperties", 1},
                 {"not", both},
                 {"additionalProperties", false}});
}

} // namespace runner
