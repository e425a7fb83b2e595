/*
 * Reads a scenario's named values from "vars", "table" and --var, checks the ${name} uses in its
 * steps against them, and works out what a run starts with and what may be shown of it.
 * readScenarioValues comes first and fills vars, columns and table; checkValueUses then relies on
 * them, tries the steps with each row's values and fills secretNames. The functions that name or
 * list runs mask by secretNames, so they need both calls done. A table from a file becomes the
 * same JSON rows as one written inline, so readRows checks both alike.
 */
#include "scenario_values.h"

#include "automation/variant.h"
#include "automation/visible_text.h"
#include "driver/catalogue.h"

#include <algorithm>
#include <array>

namespace runner {

namespace {

// A table far beyond a day's goods; what is larger is a mistake.
constexpr std::uintmax_t maxTableBytes = 16u << 20;

// What run-time saves stand in as while the steps are checked before the
// run: a number (and a text, an amount), else a date.
constexpr std::array<std::string_view, 2> savedStandIns{"0", "2000-01-01"};

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Empty text counts as well formed. A length of 0 marks a malformed sequence and has to end the
// loop, since `at` would not move on.
bool wellFormedUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = automation::utf8SequenceAt(text, at, code);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// Each row's values, by the columns of the first row (whose order is kept).
void readRows(const Place& place, const Json& rows, Scenario& scenario) {
    if (!rows.is_array() || rows.empty())
        place.fail("expected a list of rows (objects of column names and texts), got " +
                   (rows.is_array() ? std::string("an empty list") : kindOfJson(rows)));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Place at = place.at("row " + std::to_string(i + 1));
        const Json& row = rows[i];
        if (!row.is_object() || row.empty())
            wrongKind(at, "an object of column names and texts", row);
        Values values;
        for (const auto& [name, value] : row.items()) {
            checkValueName(at, name);
            // The first row defines the columns; later rows must have exactly those, in whatever
            // order. After a first row of a and b, a row of a and c fails here on c, while a row
            // of a alone passes this loop and fails in the next for want of b.
            if (i > 0 &&
                std::find(scenario.columns.begin(), scenario.columns.end(), name) == scenario.columns.end())
                at.fail("unknown column " + inQuotes(name) +
                        " (the first row's: " + joinedWords(scenario.columns) + ")");
            if (i == 0)
                scenario.columns.push_back(name);
            values[name] = automation::toUtf8(text(at.at(inQuotes(name)), value));
        }
        // What passes here lets runSuiteName and writeScenarioValues call at(column) on a row
        // without a check of their own.
        for (const auto& column : scenario.columns) {
            if (!values.contains(column))
                at.fail("no " + inQuotes(column) +
                        " (the first row's columns: " + joinedWords(scenario.columns) + ")");
        }
        scenario.table.push_back(std::move(values));
    }
}

// `line` is where the record starts, which differs from where it ends when a quoted value holds a
// line break.
struct CsvRecord {
    std::size_t line = 0;
    std::vector<std::string> values;
};

// RFC 4180 records: values split by commas, quoted when they hold a comma,
// a quote (doubled) or a line break; blank lines left out.
std::vector<CsvRecord> csvRecords(const std::string& file, std::string_view text) {
    const auto fail = [&file](std::size_t line, const std::string& problem) {
        throw ScenarioError(file + ":" + std::to_string(line) + ": " + problem);
    };
    // A byte order mark would otherwise become part of the first column's name.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<CsvRecord> records;
    CsvRecord record{1, {}};
    std::string value;
    // Stays true from the opening quote until the value ends, so that a value written as "" can be
    // told from nothing at all.
    bool quotedValue = false;
    bool inQuotes = false;
    std::size_t line = 1;
    std::size_t quoteLine = 0;
    const auto endValue = [&] {
        if (!wellFormedUtf8(value))
            fail(line, "a value is not UTF-8 text");
        record.values.push_back(std::move(value));
        value.clear();
        quotedValue = false;
    };
    const auto endRecord = [&] {
        // A line with only "" is a record of one empty value, and a line with only a comma is a
        // record of two; a line with nothing on it is dropped. In a table of one column an empty
        // value must therefore be quoted.
        const bool blank = record.values.empty() && value.empty() && !quotedValue;
        if (!blank) {
            endValue();
            records.push_back(std::move(record));
        }
        // The line break that ended the record is counted only after this call, hence line + 1.
        record = CsvRecord{line + 1, {}};
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            // The doubled quote must be tried before the closing one: "a""b" gives a"b, the second
            // quote of the pair being skipped.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                value += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
                // Only a look ahead: the comma or line break is left for the next turn of the
                // loop, which ends the value.
                if (i + 1 < text.size() && text[i + 1] != ',' && text[i + 1] != '\r' && text[i + 1] != '\n')
                    fail(line, "after a quoted value comes a comma or the line's end");
            } else {
                // Commas and line breaks are plain content here. A CRLF stays in the value as both
                // characters and counts as one line, by its \n.
                line += c == '\n' ? 1 : 0;
                value += c;
            }
        } else if (c == '"') {
            if (!value.empty() || quotedValue)
                fail(line, "a quote inside a value that does not start with one (quote the whole value, "
                           "a quote in it doubled)");
            inQuotes = quotedValue = true;
            // Kept because `line` has reached the end of the text by the time an unclosed quote is
            // noticed, far from where it was opened.
            quoteLine = line;
        } else if (c == ',') {
            endValue();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endRecord();
            ++line;
        } else {
            value += c;
        }
    }
    if (inQuotes)
        fail(quoteLine, "a quoted value is not closed");
    // Takes in a last line without a line break. When the text does end with one, the record is
    // blank here and endRecord drops it, so empty text gives no records.
    endRecord();
    return records;
}

// The first record names the columns and each later one becomes an object keyed by them. The
// header is checked here, although readRows checks names again, because only here are its line and
// column position known.
Json csvRows(const std::string& file, std::string_view text) {
    const auto records = csvRecords(file, text);
    if (records.empty())
        throw ScenarioError(file + ": no header row (the columns' names)");
    const auto& header = records.front();
    for (std::size_t i = 0; i < header.values.size(); ++i) {
        const Place at{file + ":" + std::to_string(header.line) + ": column " + std::to_string(i + 1)};
        checkValueName(at, header.values[i]);
        // Looks only among the columns before this one: for a,b,a the third is found at position 0
        // and refused. Let through, the two values would share one key in the row object and one
        // would be lost.
        if (std::find(header.values.begin(), header.values.begin() + static_cast<std::ptrdiff_t>(i),
                      header.values[i]) != header.values.begin() + static_cast<std::ptrdiff_t>(i))
            at.fail("the column " + inQuotes(header.values[i]) + " is named twice");
    }
    if (records.size() == 1)
        throw ScenarioError(file + ": no rows below the header");
    Json rows = Json::array();
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& record = records[r];
        // Both a short and a long record are refused, so the loop below can index the header by
        // the record's positions.
        if (record.values.size() != header.values.size())
            throw ScenarioError(file + ":" + std::to_string(record.line) + ": " +
                                std::to_string(record.values.size()) +
                                (record.values.size() == 1 ? " value" : " values") + ", the header names " +
                                std::to_string(header.values.size()));
        Json row = Json::object();
        for (std::size_t i = 0; i < record.values.size(); ++i)
            row[header.values[i]] = record.values[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

// Checks only that the text is JSON; whether it is a list of rows is left to readRows.
Json jsonRows(const std::string& file, std::string_view text) {
    try {
        return parseStrictJson(text);
    } catch (const JsonTextError& error) {
        throw ScenarioError(file + ": " + (error.kind == JsonTextError::Kind::Syntax ? "not JSON: " : "") +
                            error.what());
    }
}

// A table file's name: beside the scenario, nothing that leads elsewhere.
void checkTableFile(const Place& place, const std::string& name) {
    // With slashes, backslashes and colons barred, the name can only mean an entry of the folder
    // itself: "goods.csv" passes, "../goods.csv" does not. The test c >= 0 is there because bytes
    // of non-ASCII UTF-8 characters are negative where char is signed, and would otherwise count
    // as control characters.
    const bool plain = !name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "." &&
                       name != ".." && wellFormedUtf8(name) &&
                       std::none_of(name.begin(), name.end(), [](char c) { return c >= 0 && c < ' '; });
    if (!plain || !(name.ends_with(".csv") || name.ends_with(".json")))
        place.fail(inQuotes(automation::visibleText(name)) +
                   " is not a table file beside the scenario (a file name without a folder, ending in .csv "
                   "or .json)");
}

void readTable(const Place& place, const Json& table, Scenario& scenario,
               const std::filesystem::path& folder) {
    // Text names a file; anything else has to be the rows themselves. A JSON table file goes
    // straight to readRows, so one that holds just a text is refused rather than followed to
    // another file.
    if (!table.is_string()) {
        readRows(place, table, scenario);
        return;
    }
    const std::string name = table.get<std::string>();
    checkTableFile(place, name);
    const std::string file = (folder / name).string();
    const std::string text = readInputFile(folder / name, maxTableBytes);
    const Json rows = name.ends_with(".csv") ? csvRows(file, text) : jsonRows(file, text);
    readRows(Place{file}, rows, scenario);
}

void readVars(const Place& place, const Json& vars, Values& out) {
    if (!vars.is_object())
        wrongKind(place, "an object of names and texts", vars);
    for (const auto& [name, value] : vars.items()) {
        checkValueName(place, name);
        out[name] = automation::toUtf8(text(place.at(inQuotes(name)), value));
    }
}

// The names a command step's secret fields use.
void findSecretNames(const Step& step, std::set<std::string>& names) {
    const auto* command = step.as<CommandStep>();
    const Json* pattern = step.pattern();
    if (pattern == nullptr || command == nullptr || !pattern->contains("fields") ||
        !(*pattern)["fields"].is_object())
        return;
    for (const auto& [field, value] : (*pattern)["fields"].items()) {
        const auto* described = driver::findField(*command->entry, field);
        if (described == nullptr || !described->secret)
            continue;
        // One field may use several names, and each becomes secret for the whole scenario:
        // "${user}${pin}" in a secret field hides both wherever they are shown.
        for (const auto& name : usedNames(Place{}, value))
            names.insert(name);
    }
}

// The step read with a row's values, each use of a name saved as the run
// goes standing in for what it might be.
// How the places of a list's steps start: "setup step 1", "step 1", "finally step 1".
std::string listPrefix(const Scenario& scenario, const std::vector<Step>* list) {
    // The lists are told apart by address, so `list` must point into this very scenario; a list of
    // a copy would be labelled "finally step".
    return list == &scenario.setupSteps ? "setup step " : list == &scenario.steps ? "step " : "finally step ";
}

// A fault with every stand-in is the first one's.
Step checkedWithRow(const Step& step, const Place& at, const Values& values) {
    std::optional<ScenarioError> first;
    for (const auto standIn : savedStandIns) {
        try {
            return stepWithValues(step, at, values, Unknown{std::string(standIn), false});
        } catch (const SubstitutionError& error) {
            at.fail(error.what());
        } catch (const ScenarioError& error) {
            if (!first)
                first = error;
        }
    }
    // Set whenever this is reached, as each turn of the loop either returned, threw or left a
    // fault here.
    throw *first;
}

} // namespace

// The order matters: --var is checked against the table's columns, so the table is read before it,
// and the last loop needs vars complete. Afterwards no name is both a var and a column, which
// startingValues relies on.
void readScenarioValues(const Json& root, Scenario& scenario, const ScenarioInputs& inputs) {
    if (root.contains("vars"))
        readVars(Place{"\"vars\""}, root["vars"], scenario.vars);
    if (root.contains("table"))
        readTable(Place{"\"table\""}, root["table"], scenario, inputs.folder);
    for (const auto& [name, value] : inputs.vars) {
        const Place at{"--var " + name};
        checkValueName(at, name);
        if (std::find(scenario.columns.begin(), scenario.columns.end(), name) != scenario.columns.end())
            at.fail("the table gives " + inQuotes(name) + " row by row");
        // Replaces the scenario's own value or adds a name it did not have; of two --var with the
        // same name the later wins.
        scenario.vars[name] = value;
    }
    for (const auto& column : scenario.columns) {
        if (scenario.vars.contains(column))
            Place{"\"table\""}.fail(inQuotes(column) + " is both a var and a column of the table");
    }
}

// Walks the lists in run order, so a name counts as saved only for the steps after the one that
// saves it: with ${id} used in step 2, a save in step 1 passes and a save in step 3 does not.
void checkValueUses(Scenario& scenario) {
    std::set<std::string> saved;
    const auto given = [&](const std::string& name) {
        return scenario.vars.contains(name) ||
               std::find(scenario.columns.begin(), scenario.columns.end(), name) != scenario.columns.end();
    };
    const std::size_t rows = runCount(scenario);
    for (auto* list : {&scenario.setupSteps, &scenario.steps, &scenario.finallySteps}) {
        const std::string prefix = listPrefix(scenario, list);
        for (std::size_t i = 0; i < list->size(); ++i) {
            Step& step = (*list)[i];
            const Place place{prefix + std::to_string(i + 1)};
            if (step.pattern()) {
                for (const auto& name : usedNames(place, *step.pattern())) {
                    if (!given(name) && !saved.contains(name))
                        place.fail("${" + name +
                                   "} is never given: no var, no column of the table, no earlier "
                                   "step saves it");
                }
                // Each row is tried, since a value that suits a field in one row may not in
                // another. Without a table there is one turn, with the vars alone.
                for (std::size_t row = 0; row < rows; ++row) {
                    const Place at = scenario.table.empty()
                                         ? place
                                         : Place{"table row " + std::to_string(row + 1)}.at(place.text);
                    auto checked = checkedWithRow(step, at, startingValues(scenario, row));
                    if (row == 0)
                        step.kind = std::move(checked.kind);
                }
                findSecretNames(step, scenario.secretNames);
            }
            // Comes after the check of uses, so a step cannot use what it saves itself. Two steps
            // may save the same name, but none may take that of a var or a column.
            for (const auto& name : savedNames(step)) {
                if (given(name))
                    place.at("\"save\"").fail(inQuotes(name) + " is a var or a column of the table already");
                saved.insert(name);
            }
        }
    }
}

std::size_t runCount(const Scenario& scenario) {
    return std::max<std::size_t>(1, scenario.table.size());
}

Values startingValues(const Scenario& scenario, std::size_t row) {
    Values values = scenario.vars;
    // insert keeps a value already present, so a row would not override a var; readScenarioValues
    // has refused such a clash. With no table this leaves the vars alone.
    if (row < scenario.table.size())
        values.insert(scenario.table[row].begin(), scenario.table[row].end());
    return values;
}

// For base "shift" and a second row of item Tea and price 3 this gives "shift [row 2: item=Tea,
// price=3]". A `row` beyond the table throws from at().
std::string runSuiteName(const std::string& base, const Scenario& scenario, std::size_t row) {
    if (scenario.table.empty())
        return base;
    const Values& values = scenario.table.at(row);
    const auto shown = [&](const std::string& name) {
        return scenario.secretNames.contains(name) ? std::string("***") : values.at(name);
    };
    std::string label;
    // A column called "name" labels the row by itself, in place of the list of all columns; a var
    // of that name does not count.
    if (values.contains("name")) {
        label = shown("name");
    } else {
        for (const auto& column : scenario.columns)
            label += (label.empty() ? "" : ", ") + column + "=" + shown(column);
    }
    return base + " [row " + std::to_string(row + 1) + ": " + label + "]";
}

namespace {

// What run `row` knows before it runs, that may be shown: the vars and the
// row's values but the secrets.
Values shownValues(const Scenario& scenario, std::size_t row) {
    // Erasing the secrets makes them look unknown, so the functions that put values in leave their
    // uses as written.
    Values known = startingValues(scenario, row);
    for (const auto& name : scenario.secretNames)
        known.erase(name);
    return known;
}

// The step as run `row` would make it: read with its values, in the words
// of the writer, when they are all known before the run and none is a
// secret; else as written, what is known put in.
Json shownStep(const Step& step, const Values& known) {
    const Json* pattern = step.pattern();
    if (pattern == nullptr)
        return stepLine(step);
    const auto names = usedNames(Place{}, *pattern);
    // False as soon as one name is a secret or is saved during the run; such a step cannot be read
    // as a whole and is shown from its pattern.
    const bool allKnown =
        std::all_of(names.begin(), names.end(), [&](const auto& name) { return known.contains(name); });
    if (!allKnown)
        return substituted(*pattern, known, Unknown{std::nullopt, true});
    Step read = stepWithValues(step, Place{}, known);
    // With the pattern gone, the line is made from the values read. The name is a separate text
    // and has its own uses filled in.
    read.values->pattern.reset();
    read.name = substituted(std::string_view(step.name), known);
    return stepLine(read);
}

} // namespace

// A name that uses a secret or a saved value keeps that use as written; the others show the row's
// values.
std::string shownName(const Step& step, const Scenario& scenario, std::size_t row) {
    if (step.pattern() == nullptr || step.name.find('$') == std::string::npos)
        return step.name;
    return substituted(std::string_view(step.name), shownValues(scenario, row), Unknown{std::nullopt, true});
}

// Runs nothing: it writes one line per step and row, such as "shift [row 1: item=Tea]: step 2: "
// and the step's JSON. The whole line goes through visibleText, as row values and step names come
// from the scenario's text.
void listRuns(std::ostream& out, const std::string& suite, const Scenario& scenario) {
    for (std::size_t row = 0; row < runCount(scenario); ++row) {
        const Values known = shownValues(scenario, row);
        const std::string run = runSuiteName(suite, scenario, row);
        for (const auto* list : {&scenario.setupSteps, &scenario.steps, &scenario.finallySteps}) {
            const std::string prefix = listPrefix(scenario, list);
            for (std::size_t i = 0; i < list->size(); ++i) {
                const Json line = shownStep((*list)[i], known);
                out << automation::visibleText(run + ": " + prefix + std::to_string(i + 1) + ": " +
                                               inlineJson(line))
                    << '\n';
            }
        }
    }
}

// Returns the reason against a comparison, or an empty text when there is none.
std::string notComparable(const Scenario& scenario) {
    if (!scenario.table.empty())
        return "a comparison runs a scenario once: its \"table\" is not compared";
    for (const auto* list : {&scenario.setupSteps, &scenario.steps, &scenario.finallySteps}) {
        for (const auto& step : *list) {
            if (step.saves() != nullptr)
                return "a comparison runs each step on two components: a \"save\" would keep one's answer";
        }
    }
    return {};
}

// Empty vars or an empty table leave their key out; readRows would refuse an empty list when the
// text is read back. The vars written already include what --var gave.
void writeScenarioValues(Json& root, const Scenario& scenario) {
    if (!scenario.vars.empty()) {
        Json vars = Json::object();
        for (const auto& [name, value] : scenario.vars)
            vars[name] = value;
        root["vars"] = std::move(vars);
    }
    // Inline, whether the rows came from a file or not: the scenario
    // written stands on its own wherever it is kept.
    if (!scenario.table.empty()) {
        Json rows = Json::array();
        for (const auto& values : scenario.table) {
            Json row = Json::object();
            for (const auto& column : scenario.columns)
                row[column] = values.at(column);
            rows.push_back(std::move(row));
        }
        root["table"] = std::move(rows);
    }
}

// A name is a letter followed by at most 254 letters, digits or underscores, so 255 characters in
// all: a_1 fits, 1a does not.
Json varsSchema() {
    return {{"type", "object"},
            {"propertyNames", {{"pattern", "^[A-Za-z][A-Za-z0-9_]{0,254}$"}}},
            {"additionalProperties", {{"type", "string"}}},
            {"description", "values the steps use as ${name}; --var NAME=VALUE over them"}};
}

// Follows readTable in taking either rows or a file name. That all rows share the first one's
// columns is not expressed here; readRows checks it.
Json tableSchema() {
    const Json row = {{"type", "object"},
                      {"minProperties", 1},
                      {"propertyNames", {{"pattern", "^[A-Za-z][A-Za-z0-9_]{0,254}$"}}},
                      {"additionalProperties", {{"type", "string"}}}};
    // The four backslashes reach the regular expression as two, which stand for one barred
    // backslash.
    return {{"anyOf", Json::array({Json{{"type", "array"}, {"minItems", 1}, {"items", row}},
                                   Json{{"type", "string"}, {"pattern", "^[^/\\\\:]+\\.(csv|json)$"}}})},
            {"description",
             "the scenario runs once per row, its values used as ${column}: the rows, or a CSV "
             "(with a header row) or JSON file beside the scenario"}};
}

} // namespace runner
