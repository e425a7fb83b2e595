#include "expectation_json.h"

#include "automation/variant.h"
#include "automation/visible_text.h"
#include "driver/nearest_label.h"

#include <algorithm>
#include <limits>

namespace runner {

namespace {

std::string quotedLabel(std::u16string_view label) {
    return "\"" + automation::visibleText(automation::toUtf8(label)) + "\"";
}

// The commands of the catalogue that show a state report, as a message lists them.
std::string commandsWithReport() {
    std::vector<std::string> units;
    for (const auto& entry : driver::catalogue()) {
        if (entry.showsReport())
            units.emplace_back(entry.unit);
    }
    return joinedWords(units);
}

// A label the command's report shows, else refused with the nearest one and
// the whole list: a typo found before anything reaches the device.
void checkReportLabel(const Place& place, const driver::CatalogueEntry& command, std::u16string_view label) {
    const auto labels = command.reportLabels;
    if (std::find(labels.begin(), labels.end(), label) != labels.end())
        return;
    std::string known;
    for (const auto& each : labels)
        known += (known.empty() ? "" : ", ") + quotedLabel(each);
    const auto nearest = driver::nearestLabel(label, labels);
    place.fail("no line " + quotedLabel(label) + " in the report of " + std::string(command.unit) +
               (nearest ? "; did you mean " + quotedLabel(*nearest) + "?" : std::string()) +
               " (its labels: " + known + ")");
}

// The state report's lines by label, each with the value expected.
std::vector<std::pair<std::u16string, std::u16string>> reportLines(const Place& place, const Json& value,
                                                                   const driver::CatalogueEntry* command) {
    if (command != nullptr && !command->showsReport())
        place.fail(std::string(command->unit) +
                   " shows no state report (the commands that do: " + commandsWithReport() + ")");
    if (!value.is_object())
        wrongKind(place, "an object of report labels and their values", value);
    if (value.empty())
        place.fail("no report line named");
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const auto& [label, expected] : value.items()) {
        const Place linePlace = place.at("\"" + automation::visibleText(label) + "\"");
        if (label.empty())
            linePlace.fail("the label is empty");
        auto wanted = automation::fromUtf8(label);
        if (command != nullptr)
            checkReportLabel(linePlace, *command, wanted);
        out.emplace_back(std::move(wanted), text(linePlace, expected));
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

// A list of texts to find, at least one: an empty list would check nothing.
std::vector<std::u16string> textsToFind(const Place& place, const Json& value) {
    auto out = texts(place, value);
    if (out.empty())
        place.fail("an empty list checks nothing (name a text to find, or leave the key out)");
    return out;
}

// "ok" or one object of checks; `command` (when known) holds the report
// labels that may be checked.
Expectation readOne(const Place& place, const Json& value, const driver::CatalogueEntry* command) {
    Expectation expected;
    if (value.is_string()) {
        if (value.get_ref<const std::string&>() != "ok")
            place.fail("unknown expectation \"" + automation::visibleText(value.get<std::string>()) +
                       "\" (the only word is \"ok\")");
        return expected;
    }
    if (!value.is_object())
        wrongKind(place, "\"ok\" or an object", value);
    onlyKnownKeys(place, value,
                  {"ok", "error", "rejected", "log", "log_contains", "report", "printed", "printed_contains"},
                  "expectation");
    if (value.empty())
        place.fail("an empty expectation (write \"ok\" or name what to expect)");
    std::vector<std::string> ends;
    for (const char* end : {"ok", "error", "rejected"}) {
        if (value.contains(end))
            ends.push_back("\"" + std::string(end) + "\"");
    }
    if (ends.size() > 1) {
        const std::string last = ends.back();
        ends.pop_back();
        place.fail(joinedWords(ends) + " and " + last + " exclude each other");
    }
    if (value.contains("ok")) {
        const Json& ok = value["ok"];
        if (!ok.is_boolean())
            wrongKind(place.at("\"ok\""), "true", ok);
        if (!ok.get<bool>())
            place.at("\"ok\"").fail("false expects nothing: write {\"error\": true} for any error");
    }
    if (auto printed = readPrinted(place, value); !printed.empty())
        expected.printed = std::move(printed);
    // The checks of the log, the report and what was printed go with success
    // unless an error or a refusal is expected.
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
    // "log": [] stays: it checks that the log is empty.
    if (value.contains("log"))
        expected.log = texts(place.at("\"log\""), value["log"]);
    if (value.contains("log_contains"))
        expected.logContains = textsToFind(place.at("\"log_contains\""), value["log_contains"]);
    if (value.contains("report"))
        expected.report = reportLines(place.at("\"report\""), value["report"], command);
    return expected;
}

// The outcomes of {"any": [...]}: two or more, none of them an "any" itself.
std::vector<Expectation> readOutcomes(const Place& place, const Json& value,
                                      const driver::CatalogueEntry* command) {
    if (!value.is_array())
        wrongKind(place, "a list of expectations", value);
    if (value.size() < 2)
        place.fail("one of several outcomes needs two or more (for one, write it without \"any\")");
    std::vector<Expectation> out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const Place itemPlace = place.at("item " + std::to_string(i + 1));
        if (value[i].is_object() && value[i].contains("any"))
            itemPlace.fail("\"any\" does not nest (list every outcome in the one \"any\")");
        out.push_back(readOne(itemPlace, value[i], command));
    }
    return out;
}

// The checks alone, with success and with any error: what an expectation
// that leaves the end unchecked means for a command the driver ran. (A
// refusal is written with its message, which the model does not hold then;
// nothing reads an unchecked end from a scenario any more.)
std::vector<Expectation> everyEnd(const Expectation& checks) {
    std::vector<Expectation> out;
    for (const auto end : {Expectation::End::Succeeded, Expectation::End::DriverError}) {
        Expectation one = checks;
        one.end = end;
        one.errorNumber.reset();
        one.refusal.reset();
        out.push_back(std::move(one));
    }
    return out;
}

} // namespace

Expectation readExpectation(const Place& place, const Json& value, const driver::CatalogueEntry* command) {
    if (value.is_object() && value.contains("any")) {
        for (const auto& [key, item] : value.items()) {
            if (key != "any")
                place.fail("\"" + automation::visibleText(key) +
                           "\" does not go beside \"any\" (each outcome holds its own checks)");
        }
        Expectation expected;
        expected.any = readOutcomes(place.at("\"any\""), value["any"], command);
        return expected;
    }
    return readOne(place, value, command);
}

Json expectationJson(const Expectation& expected) {
    using End = Expectation::End;
    if (!expected.any.empty() || expected.end == End::Unchecked) {
        const auto outcomes = expected.any.empty() ? everyEnd(expected) : expected.any;
        Json list = Json::array();
        for (const auto& outcome : outcomes)
            list.push_back(expectationJson(outcome));
        return Json{{"any", std::move(list)}};
    }
    if (expected.end == End::Succeeded && !expected.log && expected.logContains.empty() &&
        expected.report.empty() && !expected.printed)
        return "ok";
    // Success goes without saying beside the checks of the log and the report.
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
    // Two of the ends named together, each named where it is required, as a
    // strict validator wants.
    const auto together = [](const char* a, const char* b) {
        return Json{{"properties", {{a, true}, {b, true}}}, {"required", Json::array({a, b})}};
    };
    const Json printedLines = {{"type", "array"}, {"items", {{"type", "string"}, {"pattern", "^[^\\n]*$"}}}};
    Json printed = printedLines;
    printed["description"] =
        "exactly the lines the emulator printed for the last document, in order (its member "
        "LastDocumentLines)";
    Json printedContains = printedLines;
    printedContains["minItems"] = 1;
    printedContains["description"] =
        "texts each found in some line the emulator printed for the last document";
    const Json checks = {
        {"type", "object"},
        {"properties",
         {{"ok", {{"const", true}, {"description", "success (implied beside the other checks)"}}},
          {"error", byType("boolean", {{"const", true}}, errorNumber)},
          {"rejected", {{"type", "string"}}},
          {"log", texts},
          {"log_contains", {{"type", "array"}, {"items", {{"type", "string"}}}, {"minItems", 1}}},
          {"printed", printed},
          {"printed_contains", printedContains},
          {"report",
           {{"type", "object"},
            {"minProperties", 1},
            {"propertyNames", {{"type", "string"}, {"minLength", 1}}},
            {"additionalProperties", {{"type", "string"}}},
            {"description", "state report lines by label, each with its value"}}}}},
        {"minProperties", 1},
        {"not",
         {{"anyOf", Json::array({together("ok", "error"), together("ok", "rejected"),
                                 together("error", "rejected")})}}},
        {"additionalProperties", false}};
    const Json one = okOr(checks);
    const Json any = {{"type", "object"},
                      {"properties",
                       {{"any",
                         {{"type", "array"},
                          {"items", one},
                          {"minItems", 2},
                          {"description", "one of these outcomes (a cleanup step's)"}}}}},
                      {"required", Json::array({"any"})},
                      {"additionalProperties", false}};
    // An object with "any" is one of several outcomes, any other one outcome:
    // told apart by the key, so that a validator reports what was meant.
    const Json anyNamed = {
        {"type", "object"}, {"properties", {{"any", true}}}, {"required", Json::array({"any"})}};
    return okOr({{"type", "object"}, {"if", anyNamed}, {"then", any}, {"else", checks}});
}

} // namespace runner
