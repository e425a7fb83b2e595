// --commands against the catalogue it is made from: every command, every
// field with its initial entry as the frame starts, a secret's origin but
// never its value, and the labels of the report a command shows.
#include "runner/console_report.h"

#include "automation/variant.h"
#include "driver/bench_settings.h"
#include "driver/catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using automation::toUtf8;

// The text's lines under each command's heading ("sale (Sale)..."), up to the
// member steps' part.
std::map<std::string, std::vector<std::string>> blocksByHeading(const std::string& text) {
    std::map<std::string, std::vector<std::string>> blocks;
    std::istringstream lines(text);
    std::string line;
    // Points into the map; std::map nodes keep their address, so the pointer survives later
    // insertions. Indented lines that come before the first heading are dropped.
    std::vector<std::string>* current = nullptr;
    // The first empty line ends the reading, and it also guarantees that front() below has a
    // character to look at.
    while (std::getline(lines, line) && !line.empty()) {
        // A line without a leading space opens a block whose key ends with the first ')': "sale
        // (Sale)..." becomes "sale (Sale)".
        if (line.front() != ' ')
            current = &blocks[line.substr(0, line.find(')') + 1)];
        else if (current != nullptr)
            current->push_back(line);
    }
    return blocks;
}

// What the frame starts with, in the text's words, from the field itself.
std::string expectedDefault(const driver::FieldSpec& field) {
    // Decided before the initial value is fetched, so a secret can't slip into an expected string
    // or a failure message.
    if (field.secret)
        return std::string(field.configuredFrom);
    // The alternative held must fit the kind: std::get throws std::bad_variant_access on a
    // mismatch, which fails the test.
    const auto value = driver::initialValue(field);
    switch (field.kind) {
    case driver::FieldKind::Text:
        return "\"" + toUtf8(std::get<std::u16string>(value)) + "\"";
    case driver::FieldKind::Index: {
        // A negative index turns into a huge size_t, so at() throws instead of reading outside the
        // items. Index 1 of the items a and b gives 1 "b".
        const auto index = static_cast<std::size_t>(std::get<int>(value));
        return std::to_string(index) + " \"" + toUtf8(field.items.at(index)) + "\"";
    }
    case driver::FieldKind::Tick:
        return std::get<bool>(value) ? "true" : "false";
    }
    return {};
}

// Finds the first line by its beginning only, since a field's line may go on after the comma;
// nullopt when no line fits.
std::optional<std::size_t> indexOf(const std::vector<std::string>& lines, const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(prefix))
            return i;
    }
    return std::nullopt;
}

// A password nobody would configure, so that finding it in the text means
// the text shows the secret.
class CommandsText : public testing::Test {
protected:
    // Copies the old value before setenv, which may invalidate the pointer that getenv returned.
    void SetUp() override {
        const char* before = std::getenv(driver::bench_settings::operatorPasswordVariable);
        if (before != nullptr)
            saved_ = before;
        setenv(driver::bench_settings::operatorPasswordVariable, secret, 1);
    }
    // Puts the environment back for the tests that follow in the same process, removing the
    // variable if it was not there before.
    void TearDown() override {
        if (saved_)
            setenv(driver::bench_settings::operatorPasswordVariable, saved_->c_str(), 1);
        else
            unsetenv(driver::bench_settings::operatorPasswordVariable);
    }
    static constexpr const char* secret = "7395146";

private:
    // Without a value when the variable was unset, which differs from a variable that was set to
    // an empty text.
    std::optional<std::string> saved_;
};

TEST_F(CommandsText, ShowsEveryCommandWithEachFieldsInitialEntry) {
    const auto blocks = blocksByHeading(runner::commandsText());
    // With the lookup of each heading below, equal counts also rule out headings that the
    // catalogue does not have.
    ASSERT_EQ(blocks.size(), driver::catalogue().size());
    for (const auto& entry : driver::catalogue()) {
        const std::string heading = std::string(entry.alias) + " (" + std::string(entry.unit) + ")";
        ASSERT_TRUE(blocks.contains(heading)) << heading;
        const auto& lines = blocks.at(heading);
        for (const auto& field : entry.fields) {
            const std::string fieldLine =
                "    " + std::string(field.name) + " (" + std::string(field.control) + "),";
            const auto at = indexOf(lines, fieldLine);
            ASSERT_TRUE(at.has_value()) << heading << ": " << fieldLine;
            // The default is looked for on the very next line, so that line has to exist before it
            // is indexed.
            ASSERT_LT(*at + 1, lines.size()) << heading << ": " << fieldLine;
            EXPECT_EQ(lines[*at + 1], "        default: " + expectedDefault(field))
                << heading << ": " << fieldLine;
        }
    }
}

TEST_F(CommandsText, ShowsWhereASecretComesFromButNeverItsValue) {
    const auto text = runner::commandsText();
    // Searches the whole text, not only the blocks, so the part on member steps is covered too.
    EXPECT_EQ(text.find(secret), std::string::npos);
    bool anySecret = false;
    for (const auto& entry : driver::catalogue()) {
        for (const auto& field : entry.fields) {
            if (!field.secret)
                continue;
            anySecret = true;
            // Shows that the password set in SetUp really reaches the field; without this, its
            // absence from the text would prove nothing.
            const auto initial = driver::initialValue(field);
            ASSERT_TRUE(std::holds_alternative<std::u16string>(initial));
            EXPECT_EQ(toUtf8(std::get<std::u16string>(initial)), secret)
                << "the frame starts with the configured one";
            EXPECT_NE(field.configuredFrom.find(driver::bench_settings::operatorPasswordVariable),
                      std::string::npos);
            EXPECT_NE(field.configuredFrom.find(toUtf8(driver::bench_settings::defaultOperatorPassword)),
                      std::string::npos);
        }
    }
    // Keeps the test from passing on a catalogue without secrets, where the checks in the loop
    // would not run.
    EXPECT_TRUE(anySecret);
}

TEST_F(CommandsText, ListsTheLabelsOfEachReportInOrderAndNoneElsewhere) {
    const auto blocks = blocksByHeading(runner::commandsText());
    std::size_t reports = 0;
    for (const auto& entry : driver::catalogue()) {
        const auto& lines = blocks.at(std::string(entry.alias) + " (" + std::string(entry.unit) + ")");
        const auto at = indexOf(lines, "    report lines, by label");
        // Checks both directions: a command with a report must have the heading, and one without
        // must not.
        ASSERT_EQ(at.has_value(), entry.showsReport()) << entry.unit;
        if (!at)
            continue;
        ++reports;
        // Takes everything from the heading to the end of the block, so a surplus line after the
        // labels fails the comparison as well as a missing or misplaced label.
        std::vector<std::string> shown(lines.begin() + static_cast<std::ptrdiff_t>(*at) + 1, lines.end());
        std::vector<std::string> expected;
        for (const auto label : entry.reportLabels)
            expected.push_back("        \"" + toUtf8(label) + "\"");
        EXPECT_EQ(shown, expected) << entry.unit;
    }
    EXPECT_GT(reports, 0u);
}

} // namespace
