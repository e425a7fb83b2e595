// The values a scenario carries: uses in texts, "vars", --var, "save",
// "table" (inline and from CSV or JSON files beside the scenario), and the
// checks of all of them before anything runs.
#include "session/scenario/scenario.h"
#include "session/scenario/scenario_values.h"
#include "step_parts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

using runner::parseScenario;
using runner::ScenarioError;
using runner::Values;

namespace {

// Turns the parser's outcome into one string, so that a test can compare the whole message with
// EXPECT_EQ. Only ScenarioError is caught; another exception escapes and fails the test. A
// scenario that parses gives "(accepted)", which none of the expected messages equals, so a
// wrongly accepted scenario shows as a plain mismatch. `inputs` holds the folder where table files
// are looked up, then the --var values; most callers need neither.
std::string errorOf(const std::string& json, const runner::ScenarioInputs& inputs = {}) {
    try {
        parseScenario(json, inputs);
    } catch (const ScenarioError& error) {
        return error.what();
    }
    return "(accepted)";
}

// One case: the text as written in a scenario and what it must become with the values set in the
// test body.
struct Substitution {
    const char* text;
    std::string result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Substitution. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Substitution& value, std::ostream* out) {
    *out << value.text;
}

// Fixture of the TEST_P cases only. The plain TESTs below share the suite name but derive from
// testing::Test, and they don't clash because the instantiated cases run as
// "Texts/SubstitutionTest".
class SubstitutionTest : public testing::TestWithParam<Substitution> {};

// The explicit std::string_view picks the overload for texts, since `substituted` also takes a
// Json. The values cover a number, text outside ASCII, a negative number and an empty text, which
// counts as a value and leaves nothing in its place.
TEST_P(SubstitutionTest, PutsEachUseValueIn) {
    const Values values{{"doc", "57"}, {"name", "хлеб"}, {"neg", "-3"}, {"empty", ""}};
    EXPECT_EQ(runner::substituted(std::string_view(GetParam().text), values), GetParam().result);
}

// An offset is added as a signed number: "${neg-1}" is -3 - 1 = -4. "$${" writes "${" and what
// follows stays plain text. In "$$${doc}" the first "$" is ordinary, the next two with the brace
// are the escape, and the result is "$${doc}". A "$" without a brace after it, or a brace without
// a "$", is copied as it stands.
INSTANTIATE_TEST_SUITE_P(Texts, SubstitutionTest,
                         testing::Values(Substitution{"${doc}", "57"},
                                         Substitution{"№${doc}, ${name}", "№57, хлеб"},
                                         Substitution{"${doc+1}", "58"}, Substitution{"${doc-57}", "0"},
                                         Substitution{"${neg+5}", "2"}, Substitution{"${neg-1}", "-4"},
                                         Substitution{"${doc}${doc}", "5757"},
                                         Substitution{"[${empty}]", "[]"}, Substitution{"$${doc}", "${doc}"},
                                         Substitution{"$$${doc}", "$${doc}"}, Substitution{"$${", "${"},
                                         Substitution{"$doc {doc}", "$doc {doc}"}, Substitution{"5 $", "5 $"},
                                         Substitution{"", ""}));

// The error carries the bare name beside the message, so a caller can tell which value failed
// without taking the text apart. `big` is the largest 64-bit signed number: adding 1 would
// overflow, so it is refused with the same message as a text that is no number at all.
TEST(SubstitutionTest, AUseWithoutAValueOrNotAWholeNumberNamesTheValue) {
    const Values values{{"doc", "57"}, {"name", "хлеб"}, {"big", "9223372036854775807"}};
    const struct {
        const char* text;
        std::string name;
        std::string message;
    } cases[] = {
        {"${later}", "later", "${later} has no value yet (nothing saved it before this step)"},
        {"${name+1}", "name", "${name} is \"хлеб\", not a whole number to count on from"},
        {"${big+1}", "big", "${big} is \"9223372036854775807\", not a whole number to count on from"},
    };
    for (const auto& each : cases) {
        try {
            (void)runner::substituted(std::string_view(each.text), values);
            // Without this a call that doesn't throw would let the case pass unseen.
            ADD_FAILURE() << each.text << " was substituted";
        } catch (const runner::SubstitutionError& error) {
            EXPECT_EQ(error.name, each.name) << each.text;
            EXPECT_EQ(error.what(), each.message) << each.text;
        }
    }
    // Before the run, a name only the run saves stands in, or stays as written.
    EXPECT_EQ(runner::substituted(std::string_view("№${later+1}"), values, {std::string("0"), false}), "№0");
    EXPECT_EQ(runner::substituted(std::string_view("№${later+1}"), values, {std::nullopt, true}),
              "№${later+1}");
}

// The Json overload looks at the key above a text. A text that is exactly one use, under a key
// naming a number kind ("int32", "double_ref"), becomes a JSON number if the value reads as one.
// Everything else stays text: "n=${n}" has more than the use in it, "text" is no number kind, and
// "abc" is no number.
TEST(SubstitutionTest, AValueOfAWholeNumberKindNamedBecomesTheNumber) {
    const Values values{{"n", "42"}, {"x", "0.25"}, {"t", "abc"}};
    const auto json = runner::Json::parse(R"({"a": {"int32": "${n}"}, "b": {"double_ref": "${x}"},
        "c": {"int32": "n=${n}"}, "d": {"text": "${n}"}, "e": {"int16": "${t}"}, "f": ["${n}"]})");
    const auto out = runner::substituted(json, values);
    EXPECT_EQ(out["a"]["int32"], 42);
    EXPECT_EQ(out["b"]["double_ref"], 0.25);
    EXPECT_EQ(out["c"]["int32"], "n=42"); // not one use alone: text, which the reader refuses
    EXPECT_EQ(out["d"]["text"], "42");
    // The text is passed on without an error here; the reader of typed values refuses it later, as
    // the case VarNotAWholeNumberOfItsKind below shows for "int32".
    EXPECT_EQ(out["e"]["int16"], "abc");
    // An element of a list has no kind of its own above it, only the key "f", so "42" stays text.
    EXPECT_EQ(out["f"][0], "42");
}

// A dash has to stay out of names because it starts an offset: "${doc-1}" means one less than doc.
// An underscore is allowed, but not as the first character. The length limit is checked on both
// sides, 255 accepted and 256 refused.
TEST(SubstitutionTest, ValueNamesAreAsciiLettersDigitsAndUnderscoresALetterFirst) {
    for (const auto* good : {"a", "doc", "Doc_2", "x_"})
        EXPECT_TRUE(runner::isValueName(good)) << good;
    for (const auto* bad : {"", "1a", "_a", "a-b", "a b", "док", "a.b"})
        EXPECT_FALSE(runner::isValueName(bad)) << bad;
    EXPECT_TRUE(runner::isValueName(std::string(255, 'a')));
    EXPECT_FALSE(runner::isValueName(std::string(256, 'a')));
}

// One refused scenario. `name` is only printed, to tell the cases apart; `message` must match the
// error completely, wording and punctuation included, so a change of wording in the parser has to
// be repeated here.
struct BadValues {
    const char* name;
    std::string json;
    std::string message;
};

// The instantiation below gives no name generator, so GoogleTest numbers the cases. This puts the
// readable name beside the number instead of a dump of the struct.
void PrintTo(const BadValues& value, std::ostream* out) {
    *out << value.name;
}

class BadValuesTest : public testing::TestWithParam<BadValues> {};

// Parses with default inputs, so no case has a --var or a folder for its table. The cases that
// name a table file are refused for the name alone.
TEST_P(BadValuesTest, AreRefusedBeforeTheRun) {
    EXPECT_EQ(errorOf(GetParam().json), GetParam().message);
}

// The common tail of several messages, starting with a space because the quoted text comes before
// it. It is a std::string rather than a literal so that `"..." + notAUse` joins the two; two
// literals could not be added.
const std::string notAUse =
    " is not a use of a value (${name}, ${name+1} or ${name-1}; a name is ASCII letters, "
    "digits and underscores, a letter first; $${ writes \"${\")";
// Also used by the CSV cases further down, where a header cell has to be a value's name too.
const std::string notAName =
    " is not a value's name (1 to 255 ASCII letters, digits and underscores, a letter first)";

// Steps are counted from 1, and "finally" has its own count. SavedOnlyLater shows that order
// matters: step 2 saves doc, but step 1 already uses it. The first table row sets the columns that
// later rows must match exactly. RowTooLongForItsField shows that all rows are tried, not just the
// first: "x" fits, while row 2 has 37 characters against 24, counted as characters and not as
// UTF-8 bytes. Control characters from the scenario appear in a message as "\x1B", so printing it
// can't drive a terminal.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, BadValuesTest,
    testing::Values(
        BadValues{"VarsNotAnObject", R"({"vars": [], "steps": [{"read": "A"}]})",
                  "\"vars\": expected an object of names and texts, got a list"},
        BadValues{"VarNotText", R"({"vars": {"doc": 5}, "steps": [{"read": "A"}]})",
                  "\"vars\", \"doc\": expected text, got a whole number"},
        BadValues{"VarName", R"({"vars": {"1doc": "5"}, "steps": [{"read": "A"}]})",
                  "\"vars\": \"1doc\"" + notAName},
        BadValues{"NeverGiven", R"({"steps": [{"read": "A"}, {"read": {"A": "${doc}"}}]})",
                  "step 2: ${doc} is never given: no var, no column of the table, no earlier step saves it"},
        BadValues{"SavedOnlyLater", R"({"steps": [{"read": {"A": "${doc}"}}, {"read": "A", "save": "doc"}]})",
                  "step 1: ${doc} is never given: no var, no column of the table, no earlier step saves it"},
        BadValues{
            "NeverGivenInFinally",
            R"({"steps": [{"read": "A"}], "finally": [{"call": "B", "args": [{"text": "${x}"}]}]})",
            "finally step 1: ${x} is never given: no var, no column of the table, no earlier step saves it"},
        BadValues{"BlankInUse", R"({"steps": [{"read": {"A": "${do c}"}}]})",
                  "step 1: \"${do c}\"" + notAUse},
        BadValues{"BadOffset", R"({"steps": [{"read": {"A": "x ${doc+x}"}}]})",
                  "step 1: \"${doc+x}\"" + notAUse},
        BadValues{"NotClosed", R"({"steps": [{"read": {"A": "${doc"}}]})", "step 1: \"${doc\"" + notAUse},
        BadValues{"EmptyUse", R"({"steps": [{"command": "Text", "fields": {"line": "${}"}}]})",
                  "step 1: \"${}\"" + notAUse},
        BadValues{"SaveName", R"({"steps": [{"read": "A", "save": "a-b"}]})",
                  "step 1, \"save\": \"a-b\"" + notAName},
        BadValues{"SaveNotText", R"({"steps": [{"call": "A", "save": 5}]})",
                  "step 1, \"save\": expected text, got a whole number"},
        BadValues{"SaveOnAPut", R"({"steps": [{"put": {"A": {"int32": 1}}, "save": "a"}]})",
                  "step 1, \"save\": a put answers nothing to save"},
        BadValues{"SaveWithoutAReport", R"({"steps": [{"command": "Sale", "save": {"a": "ИНН"}}]})",
                  "step 1, \"save\": Sale shows no report to save lines from"},
        BadValues{
            "SaveLabelTypo",
            R"({"steps": [{"command": "State", "save": {"doc": "Номер текущего документ"}}]})",
            "step 1, \"save\", \"doc\": the report has no line \"Номер текущего документ\" (did you mean "
            "\"Номер текущего документа\"?); its labels: \"Режим работы ККТ\", \"Код ошибки ФП\", \"Код "
            "ошибки ЭКЛЗ/ФН\", \"Состояние батарейки\", \"Номер текущего документа\", \"Состояние текущего "
            "документа\", \"Текущая дата\", \"Текущее время\", \"Заводской номер\", \"Номер последней "
            "закрытой смены\", \"ИНН\""},
        BadValues{"SaveNothing", R"({"steps": [{"command": "State", "save": {}}]})",
                  "step 1, \"save\": nothing to save (name each value and its report line: {\"doc\": \"Номер "
                  "текущего документа\"})"},
        BadValues{
            "SaveLineNamesNothing", R"({"steps": [{"command": "State", "save": "doc"}]})",
            "step 1, \"save\": expected an object of names and the report labels whose values they save, "
            "got text"},
        BadValues{"SaveOverAVar", R"({"vars": {"doc": "1"}, "steps": [{"read": "A", "save": "doc"}]})",
                  "step 1, \"save\": \"doc\" is a var or a column of the table already"},
        BadValues{"CommandNameUsesAValue", R"({"vars": {"c": "Sale"}, "steps": [{"command": "${c}"}]})",
                  "step 1, \"command\": the name of a command or a member cannot use values"},
        BadValues{"MemberNameUsesAValue", R"({"vars": {"m": "A"}, "steps": [{"read": "${m}"}]})",
                  "step 1, \"read\": the name of a command or a member cannot use values"},
        BadValues{
            "NoRows", R"({"table": [], "steps": [{"read": "A"}]})",
            "\"table\": expected a list of rows (objects of column names and texts), got an empty list"},
        BadValues{
            "TableNotAList", R"({"table": 5, "steps": [{"read": "A"}]})",
            "\"table\": expected a list of rows (objects of column names and texts), got a whole number"},
        BadValues{"UnknownColumn", R"({"table": [{"a": "1"}, {"b": "2"}], "steps": [{"read": "A"}]})",
                  "\"table\", row 2: unknown column \"b\" (the first row's: a)"},
        BadValues{"MissingColumn",
                  R"({"table": [{"a": "1", "b": "2"}, {"a": "2"}], "steps": [{"read": "A"}]})",
                  "\"table\", row 2: no \"b\" (the first row's columns: a, b)"},
        BadValues{"ColumnNotText", R"({"table": [{"a": 1}], "steps": [{"read": "A"}]})",
                  "\"table\", row 1, \"a\": expected text, got a whole number"},
        BadValues{"ColumnIsAVar", R"({"table": [{"a": "1"}], "vars": {"a": "2"}, "steps": [{"read": "A"}]})",
                  "\"table\": \"a\" is both a var and a column of the table"},
        BadValues{
            "RowTooLongForItsField",
            R"({"table": [{"n": "x"}, {"n": "ЭТОТ ТЕКСТ ДЛИННЕЕ ЧЕМ ПОЛЕ ПРИНИМАЕТ"}],
                      "steps": [{"command": "Sale", "fields": {"name": "${n}"}}]})",
            "table row 2, step 1, Sale, field \"name\": the text is 37 characters long, the field takes at "
            "most 24"},
        BadValues{
            "VarNotAnItem",
            R"({"vars": {"k": "7"}, "steps": [{"command": "Close", "fields": {"payment_type": "${k}"}}]})",
            "step 1, Close, field \"payment_type\": the list has no item \"7\" (its items: 0 \"Наличные\", 1 "
            "\"Безналичные\", 2 \"Пред.оплата(аванс)\", 3 \"Послед.оплата(кредит)\", 4 \"Иная форма "
            "оплаты\")"},
        BadValues{"VarCountedOnNotANumber", R"({"vars": {"n": "abc"}, "steps": [{"read": {"A": "${n+1}"}}]})",
                  "step 1: ${n} is \"abc\", not a whole number to count on from"},
        BadValues{"VarNotAWholeNumberOfItsKind",
                  R"({"vars": {"n": "x"}, "steps": [{"put": {"A": {"int32": "${n}"}}}]})",
                  "step 1, \"put\", A, \"int32\": expected a whole number from -2147483648 to 2147483647, "
                  "got text"},
        BadValues{
            "TableFileOutside", R"({"table": "../goods.csv", "steps": [{"read": "A"}]})",
            "\"table\": \"../goods.csv\" is not a table file beside the scenario (a file name without a "
            "folder, ending in .csv or .json)"},
        BadValues{
            "TableFileAbsolute", R"({"table": "/etc/goods.csv", "steps": [{"read": "A"}]})",
            "\"table\": \"/etc/goods.csv\" is not a table file beside the scenario (a file name without a "
            "folder, ending in .csv or .json)"},
        BadValues{"TableFileOfAnotherKind", R"({"table": "goods.txt", "steps": [{"read": "A"}]})",
                  "\"table\": \"goods.txt\" is not a table file beside the scenario (a file name without a "
                  "folder, ending in .csv or .json)"},
        BadValues{
            "TableFileNameWithControls", "{\"table\": \"a\\u001b[2J.csv\", \"steps\": [{\"read\": \"A\"}]}",
            "\"table\": \"a\\x1B[2J.csv\" is not a table file beside the scenario (a file name without a "
            "folder, ending in .csv or .json)"}));

// Gives each test a real folder standing for the one beside the scenario. The helpers write a
// table file into it and parse a small scenario that names the file, with the folder passed in the
// inputs.
class TableFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps the folders of different tests in this fixture apart.
        folder_ = std::filesystem::temp_directory_path() /
                  ("drvtest-table-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, so files may be left under the same path;
        // they must go before the test writes its own.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    // GoogleTest calls this even after a failed ASSERT in the body, so the folder doesn't stay
    // behind then either.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Binary mode keeps "\r\n" and "\n" just as the test wrote them; text mode on Windows would
    // change the line ends the CSV tests are about. The stream is a temporary, closed at the end
    // of the statement, so the whole text is on disk before the parser opens the file. A file of
    // the same name is replaced.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    // The message of a scenario whose table is `name`, holding `text`.
    std::string errorOfTable(const std::string& name, const std::string& text) const {
        write(name, text);
        // The temporary path differs between machines and tests, so it is cut off and the cases
        // list only what follows it. A message that doesn't start with the path comes back whole,
        // "(accepted)" included, and the mismatch stays readable.
        const std::string prefix = (folder_ / name).string();
        const auto message =
            errorOf(R"({"table": ")" + name + R"(", "steps": [{"read": "A"}]})", {folder_, {}});
        return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
    }
    // The counterpart of errorOfTable for files that must be accepted: a ScenarioError is not
    // caught here and fails the test. `name` goes into the JSON unescaped, so it must not hold a
    // quote or a backslash.
    runner::Scenario table(const std::string& name, const std::string& text) const {
        write(name, text);
        return parseScenario(R"({"table": ")" + name + R"(", "steps": [{"read": "A"}]})", {folder_, {}});
    }

    // Set in SetUp; valid until TearDown removes the folder.
    std::filesystem::path folder_;
};

// One file holds the hard cases together: a byte order mark that must not become part of the name
// "name", CRLF and LF line ends mixed, a blank line that makes no row, and a last line without a
// line end. Inside quotes a doubled quote is one quote, and a comma or a line break belongs to the
// value, so "89,90" is a single cell.
TEST_F(TableFileTest, CsvRowsReadAsRfc4180WritesThem) {
    const auto scenario = table("goods.csv", "\xEF\xBB\xBFname,price,note\r\n"
                                             "хлеб,45.50,\r\n"
                                             "\r\n"
                                             "\"молоко \"\"Отборное\"\"\",\"89,90\",\"две\nстроки\"\n"
                                             "сыр,,x");
    // The columns are kept in the order of the header, apart from the rows.
    EXPECT_EQ(scenario.columns, (std::vector<std::string>{"name", "price", "note"}));
    // ASSERT rather than EXPECT, because the lines below index the rows and would read past the
    // end if one were missing.
    ASSERT_EQ(scenario.table.size(), 3u);
    EXPECT_EQ(scenario.table[0], (Values{{"name", "хлеб"}, {"price", "45.50"}, {"note", ""}}));
    EXPECT_EQ(scenario.table[1],
              (Values{{"name", "молоко \"Отборное\""}, {"price", "89,90"}, {"note", "две\nстроки"}}));
    // Two commas in a row give an empty text, so the column is still present in the row and a use
    // of it has a value.
    EXPECT_EQ(scenario.table[2], (Values{{"name", "сыр"}, {"price", ""}, {"note", "x"}}));
}

// The texts are taken as they stand: "45.50" keeps its last zero, and "1" does not turn into a
// number.
TEST_F(TableFileTest, JsonRowsReadAsInlineRows) {
    const auto scenario =
        table("goods.json", R"([{"name": "хлеб", "price": "45.50"}, {"name": "сыр", "price": "1"}])");
    EXPECT_EQ(scenario.table, (std::vector<Values>{{{"name", "хлеб"}, {"price", "45.50"}},
                                                   {{"name", "сыр"}, {"price", "1"}}}));
}

TEST_F(TableFileTest, FaultsNameTheFileAndTheLine) {
    const struct {
        const char* file;
        std::string text;
        std::string message; // after the file's path
    } cases[] = {
        {"a.csv", "name,price\n\"хлеб,45.50\n", ":2: a quoted value is not closed"},
        {"a.csv", "name,price\nхлеб,45.50\nмолоко\n", ":3: 1 value, the header names 2"},
        {"a.csv", "name,price\nхлеб,45.50,1\n", ":2: 3 values, the header names 2"},
        {"a.csv", "1name,price\nхлеб,45.50\n", ":1: column 1: \"1name\"" + notAName},
        {"a.csv", "name,name\nхлеб,45.50\n", ":1: column 2: the column \"name\" is named twice"},
        {"a.csv", "name,price\nхл\"еб,45.50\n",
         ":2: a quote inside a value that does not start with one (quote the whole value, a quote in it "
         "doubled)"},
        {"a.csv", "name,price\n\"хлеб\"x,1\n", ":2: after a quoted value comes a comma or the line's end"},
        {"a.csv", "name,price\n", ": no rows below the header"},
        {"a.csv", "", ": no header row (the columns' names)"},
        {"a.csv", "name,price\n\xff,1\n", ":2: a value is not UTF-8 text"},
        {"a.json", R"([{"name": "хлеб", "price": 45.5}])",
         ", row 1, \"price\": expected text, got a fractional number"},
        {"a.json", "[{\"name\": \"хлеб\",\n \"price\": }]",
         ": not JSON: line 2, column 11: syntax error while parsing value - unexpected '}'; expected '[', "
         "'{', or a "
         "literal"},
        {"a.json", R"({"name": "хлеб"})",
         ": expected a list of rows (objects of column names and texts), got an object"},
    };
    // The cases share two file names; each write replaces the text of the case before.
    for (const auto& each : cases)
        EXPECT_EQ(errorOfTable(each.file, each.text), each.message) << each.text;
    // Calls errorOf directly because errorOfTable would first create the file. The folder exists,
    // so only the file is missing.
    EXPECT_EQ(errorOf(R"({"table": "missing.csv", "steps": [{"read": "A"}]})", {folder_, {}}),
              (folder_ / "missing.csv").string() + ": cannot be read: there is no such file");
}

// The file is 5 bytes of header line plus 16 MiB and one byte, 6 bytes over the limit. It would
// otherwise be a proper table of one column and one row, so its size is the only reason to refuse
// it.
TEST_F(TableFileTest, ALargeTableFileIsRefusedUnread) {
    write("big.csv", "name\n" + std::string((16u << 20) + 1, 'x'));
    EXPECT_EQ(errorOf(R"({"table": "big.csv", "steps": [{"read": "A"}]})", {folder_, {}}),
              (folder_ / "big.csv").string() + ": cannot be read: larger than 16 MiB");
}

// Follows vars, table columns and saved names through one scenario. Parsing makes each step with
// the vars and the first row, while the functions that take a row index work out the texts of
// another row from the same scenario.
TEST(ScenarioValuesTest, VarsRowsAndSavesReadAndEachStepIsCheckedWithTheFirstRow) {
    const auto scenario = parseScenario(R"({"vars": {"section": "1", "who": "Иванов"},
        "table": [{"name": "хлеб", "price": "45.50"}, {"name": "сыр", "price": "300"}],
        "steps": [
        {"command": "State", "save": {"doc": "Номер текущего документа", "inn": "ИНН"}},
        {"read": "CurDocVx", "save": "read_doc"},
        {"call": "Beep", "save": "beep"},
        {"command": "Sale", "name": "${name} for ${who}", "fields": {"name": "${name}", "price": "${price}", "section": "${section}"}},
        {"command": "State", "expect": {"report": {"Номер текущего документа": "${doc+1}"}}},
        {"put": {"Number": {"int32": "${read_doc-1}"}}}]})");
    EXPECT_EQ(scenario.vars, (Values{{"section", "1"}, {"who", "Иванов"}}));
    EXPECT_EQ(scenario.columns, (std::vector<std::string>{"name", "price"}));
    // One run for each row of the table.
    EXPECT_EQ(runner::runCount(scenario), 2u);
    // The index counts from 0, so 1 is the second row. Vars and the row's columns are joined;
    // names that steps save are absent, because they get a value only as the run goes.
    EXPECT_EQ(runner::startingValues(scenario, 1),
              (Values{{"section", "1"}, {"who", "Иванов"}, {"name", "сыр"}, {"price", "300"}}));
    // A command saves lines of its report, each name paired with a label, while a read or a call
    // saves its single answer under one name. `savedNames` gives the names without the labels.
    EXPECT_EQ(runner::savedNames(scenario.steps[0]), (std::vector<std::string>{"doc", "inn"}));
    EXPECT_EQ(scenario.steps[0].saves()->lines, (std::vector<std::pair<std::string, std::u16string>>{
                                                    {"doc", u"Номер текущего документа"}, {"inn", u"ИНН"}}));
    EXPECT_EQ(scenario.steps[1].saves()->answer, "read_doc");
    EXPECT_EQ(scenario.steps[2].saves()->answer, "beep");
    // A step without "save" gives a null pointer, so callers must check before looking at `lines`
    // or `answer`.
    EXPECT_EQ(scenario.steps[3].saves(), nullptr);
    // A step that uses values keeps what it was written as; its kind is
    // the first row's, a use of a name saved as the run goes standing in as "0".
    ASSERT_NE(scenario.steps[3].pattern(), nullptr);
    // The entries already hold the first row's values under the names of the input boxes. The
    // product name "хлеб" arrives in capitals, so a field may change its text after the value is
    // put in.
    const auto sale = commandOf(scenario.steps[3]).entries();
    EXPECT_EQ(sale.text("Edit1"), u"ХЛЕБ");
    EXPECT_EQ(sale.text("Edit3"), u"45.50");
    EXPECT_EQ(expectOf(scenario.steps[4]).report,
              (std::vector<std::pair<std::u16string, std::u16string>>{{u"Номер текущего документа", u"0"}}));
    EXPECT_EQ(scenario.steps[5].memberAccess()->value->value, automation::Variant(std::int32_t{0}));
    // This step saves values but uses none, so there is nothing to read again during the run and
    // no pattern is kept.
    EXPECT_EQ(scenario.steps[0].pattern(), nullptr);
    // The name comes from the row asked for, "сыр", although the step itself was read with the
    // first row, "хлеб".
    EXPECT_EQ(runner::shownName(scenario.steps[3], scenario, 1), "сыр for Иванов");
    // The index counts from 0 but the shown row from 1, to agree with the row numbers in the error
    // messages.
    EXPECT_EQ(runner::runSuiteName("shop", scenario, 1), "shop [row 2: сыр]");
}

TEST(ScenarioValuesTest, AStepReadWithTheRunsValuesTakesThemAndFailsNamingAMissingOne) {
    const auto scenario = parseScenario(R"json({"steps": [{"read": "CurDocVx", "save": "doc"},
        {"command": "Text", "fields": {"line": "Чек №${doc+1} ($${doc})"}},
        {"command": "Text", "fields": {"line": "${doc}"}}]})json");
    const auto step = runner::stepWithValues(scenario.steps[1], {}, Values{{"doc", "56"}});
    EXPECT_EQ(commandOf(step).entries().text("Edit1"), u"Чек №57 (${doc})");
    EXPECT_THROW((void)runner::stepWithValues(scenario.steps[1], {}, Values{}), runner::SubstitutionError);
    // Forty nines don't fit a 64-bit number, so the count fails even though each character is a
    // digit.
    try {
        (void)runner::stepWithValues(scenario.steps[1], {}, Values{{"doc", std::string(40, '9')}});
        ADD_FAILURE() << "a number too long to count on from was taken";
    } catch (const runner::SubstitutionError& error) {
        EXPECT_EQ(error.name, "doc");
    }
    // Too long for the field once the run's value is in: refused as the step runs.
    try {
        (void)runner::stepWithValues(scenario.steps[2], {}, Values{{"doc", std::string(500, '1')}});
        ADD_FAILURE() << "a text too long for its field was taken";
    } catch (const ScenarioError& error) {
        // The message starts at the command's name, without "step 3": stepWithValues gets the step
        // alone and doesn't know its place in the scenario. Only the start is compared, so the
        // field's limit is not fixed here.
        EXPECT_TRUE(
            std::string(error.what()).starts_with("Text, field \"line\": the text is 500 characters long"))
            << error.what();
    }
}

// The second member of the inputs holds the --var values. They replace a var of the same name
// ("45.50" becomes "10.00") and may add one the scenario doesn't have, here `name`.
TEST(ScenarioValuesTest, CommandLineVarsGoOverTheScenariosAndAreChecked) {
    const std::string json =
        R"({"vars": {"price": "45.50"}, "steps": [{"command": "Sale", "fields": {"price": "${price}", "name": "${name}"}}]})";
    const auto scenario = parseScenario(json, {{}, {{"price", "10.00"}, {"name", "сыр"}}});
    EXPECT_EQ(scenario.vars, (Values{{"price", "10.00"}, {"name", "сыр"}}));
    EXPECT_EQ(commandOf(scenario.steps[0]).entries().text("Edit3"), u"10.00");
    // The same scenario without --var is refused, because then nothing gives `name`.
    EXPECT_EQ(errorOf(json),
              "step 1: ${name} is never given: no var, no column of the table, no earlier step saves it");
    // A value from the command line passes the same field checks as one written in the scenario.
    EXPECT_EQ(errorOf(json, {{}, {{"name", std::string(30, 'x')}}}),
              "step 1, Sale, field \"name\": the text is 30 characters long, the field takes at most 24");
    // A column can't be replaced from the command line: one value would stand against a different
    // one in each row.
    EXPECT_EQ(errorOf(R"({"table": [{"price": "1"}], "steps": [{"read": "A"}]})", {{}, {{"price", "2"}}}),
              "--var price: the table gives \"price\" row by row");
}

// The scenario holds what writing could lose: uses, saves, a step's name, a note, finally steps
// and the escape "$${x}". If the escape were written out as "${x}", the second parse would refuse
// it, since nothing gives x.
TEST(ScenarioValuesTest, WrittenAndReadBackTheValuesAndTheStepsAsWrittenAreTheSame) {
    const auto scenario = parseScenario(R"({"vars": {"who": "Иванов"},
        "table": [{"name": "хлеб", "price": "45.50"}],
        "steps": [{"command": "State", "save": {"doc": "Номер текущего документа"}},
        {"read": "CurDocVx", "save": "n", "name": "read"},
        {"command": "Sale", "fields": {"name": "${name}", "price": "${price}"}, "note": "n"},
        {"read": {"CurDocVx": "${doc+1}"}}],
        "finally": [{"command": "Text", "fields": {"line": "${who} $${x}"}}]})");
    const auto again = parseScenario(runner::scenarioJson(scenario));
    EXPECT_EQ(again.vars, scenario.vars);
    EXPECT_EQ(again.table, scenario.table);
    EXPECT_EQ(again.columns, scenario.columns);
    // The loop below indexes both lists with one counter, so they must be equally long before it
    // starts.
    ASSERT_EQ(again.steps.size(), scenario.steps.size());
    // Compares with == inside EXPECT_TRUE so that a failure can print the step's index and its
    // JSON.
    for (std::size_t i = 0; i < scenario.steps.size(); ++i)
        EXPECT_TRUE(again.steps[i] == scenario.steps[i]) << i << ": " << runner::stepJson(again.steps[i]);
    ASSERT_EQ(again.finallySteps.size(), 1u);
    EXPECT_TRUE(again.finallySteps[0] == scenario.finallySteps[0]) << runner::stepJson(again.finallySteps[0]);
}

// The list puts in what is known before the run, vars and the row's columns, and leaves "${doc+1}"
// as written because doc is saved only by step 1 of the run.
TEST(ScenarioValuesTest, TheListShowsEveryRunsStepsWithTheValuesKnownBeforeTheRunButSecrets) {
    const auto scenario = parseScenario(R"({"vars": {"pw": "9999"},
        "table": [{"name": "хлеб"}, {"name": "сыр"}],
        "steps": [{"command": "State", "save": {"doc": "Номер текущего документа"}},
        {"command": "Text", "name": "line ${name}", "fields": {"line": "${name} №${doc+1}"}},
        {"command": "Text", "fields": {"line": "${name}"}}],
        "finally": [{"command": "SmenReport", "fields": {"password": "${pw}"}}]})");
    // `pw` counts as secret because a password field uses it; the scenario doesn't mark it in any
    // other way.
    EXPECT_EQ(scenario.secretNames, (std::set<std::string>{"pw"}));
    std::ostringstream out;
    runner::listRuns(out, "day", scenario);
    // Step 2 still has an open use and is shown in the form it was written in, with the field
    // "line". Step 3 has all its values, so it is shown as the finished step, with "Edit1" and the
    // default "expect". The finally step keeps "${pw}" although the value is known, so the secret
    // doesn't reach the output.
    EXPECT_EQ(
        out.str(),
        "day [row 1: хлеб]: step 1: {\"command\": \"State\", \"expect\": \"ok\", \"save\": {\"doc\": \"Номер "
        "текущего документа\"}}\n"
        "day [row 1: хлеб]: step 2: {\"command\": \"Text\", \"name\": \"line хлеб\", \"fields\": {\"line\": "
        "\"хлеб №${doc+1}\"}}\n"
        "day [row 1: хлеб]: step 3: {\"command\": \"Text\", \"fields\": {\"Edit1\": \"хлеб\"}, \"expect\": "
        "\"ok\"}\n"
        "day [row 1: хлеб]: finally step 1: {\"command\": \"SmenReport\", \"fields\": {\"password\": "
        "\"${pw}\"}}\n"
        "day [row 2: сыр]: step 1: {\"command\": \"State\", \"expect\": \"ok\", \"save\": {\"doc\": \"Номер "
        "текущего документа\"}}\n"
        "day [row 2: сыр]: step 2: {\"command\": \"Text\", \"name\": \"line сыр\", \"fields\": {\"line\": "
        "\"сыр №${doc+1}\"}}\n"
        "day [row 2: сыр]: step 3: {\"command\": \"Text\", \"fields\": {\"Edit1\": \"сыр\"}, \"expect\": "
        "\"ok\"}\n"
        "day [row 2: сыр]: finally step 1: {\"command\": \"SmenReport\", \"fields\": {\"password\": "
        "\"${pw}\"}}\n");
    // A secret in the table is hidden in the suite's name too.
    const auto secretRows = parseScenario(R"({"table": [{"pw": "9999", "n": "1"}],
        "steps": [{"command": "SmenReport", "fields": {"password": "${pw}"}}]})");
    EXPECT_EQ(runner::runSuiteName("day", secretRows, 0), "day [row 1: pw=***, n=1]");
}

TEST(ScenarioValuesTest, ANameSavedAsTheRunGoesMayStandForANumberOrADateAndANoteUsesNone) {
    const auto scenario = parseScenario(R"({"steps": [{"read": "Day", "save": "day"},
        {"put": {"D": {"date": "${day}"}}, "note": "the day ${day} read before"},
        {"put": {"N": {"int16": "${day}"}}},
        {"command": "Text", "fields": {"line": "день ${day}"}, "note": "a ${never} given name in a note"}]})");
    EXPECT_EQ(scenario.steps[1].memberAccess()->value->value, automation::Variant(automation::Date{36526.0}));
    EXPECT_EQ(scenario.steps[2].memberAccess()->value->value, automation::Variant(std::int16_t{0}));
    // Notes are left out of the pattern and their uses are not checked. That is why "${never}",
    // which nothing gives, doesn't get this scenario refused.
    EXPECT_FALSE(scenario.steps[3].pattern()->contains("note"));
    // What no stand-in makes a step is refused with the first one's fault.
    EXPECT_EQ(
        errorOf(R"({"steps": [{"read": "Day", "save": "day"},
        {"command": "Close", "fields": {"payment_type": "${day}"}}]})"),
        "step 2, Close, field \"payment_type\": the list has no item \"0\" (its items: 0 \"Наличные\", 1 "
        "\"Безналичные\", 2 \"Пред.оплата(аванс)\", 3 \"Послед.оплата(кредит)\", 4 \"Иная форма оплаты\")");
}

// Names are passed on in the order setup, steps, finally: the setup saves doc, and both later
// lists may use it.
TEST(ScenarioValuesTest, SetupStepsSaveForTheStepsAndAreCheckedFirst) {
    const auto scenario = parseScenario(R"({"setup": [{"read": "CurDocVx", "save": "doc"}],
        "steps": [{"read": {"CurDocVx": "${doc}"}}], "finally": [{"put": {"N": {"int32": "${doc+1}"}}}]})");
    EXPECT_EQ(runner::savedNames(scenario.setupSteps[0]), (std::vector<std::string>{"doc"}));
    EXPECT_NE(scenario.steps[0].pattern(), nullptr);
    // It doesn't work backwards. A step's save comes after the whole setup, so a setup step that
    // uses the name is refused.
    EXPECT_EQ(
        errorOf(R"({"setup": [{"read": {"A": "${doc}"}}], "steps": [{"read": "A", "save": "doc"}]})"),
        "setup step 1: ${doc} is never given: no var, no column of the table, no earlier step saves it");
    std::ostringstream out;
    runner::listRuns(out, "s", scenario);
    // Without a table there is a single run, and its lines carry the bare suite name with no row.
    // The uses of doc stay as written because it is known only during the run.
    EXPECT_EQ(out.str(), "s: setup step 1: {\"read\": \"CurDocVx\", \"save\": \"doc\"}\n"
                         "s: step 1: {\"read\": {\"CurDocVx\": \"${doc}\"}}\n"
                         "s: finally step 1: {\"put\": {\"N\": {\"int32\": \"${doc+1}\"}}}\n");
}

// A "$" and braces that don't form "${" are ordinary text, so no pattern or values are attached to
// the step. Without a table there is still one run, and index 0 is accepted for its name.
TEST(ScenarioValuesTest, AScenarioWithoutValuesIsAsBefore) {
    const auto scenario = parseScenario(R"({"steps": [{"command": "Text", "fields": {"line": "$ 5 {x}"}}]})");
    EXPECT_EQ(scenario.steps[0].pattern(), nullptr);
    EXPECT_EQ(scenario.steps[0].values, runner::BoxedOptional<runner::StepValues>{});
    EXPECT_EQ(runner::runCount(scenario), 1u);
    EXPECT_EQ(runner::runSuiteName("plain", scenario, 0), "plain");
    EXPECT_EQ(runner::notComparable(scenario), "");
}

} // namespace
