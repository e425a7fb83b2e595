/*
 * Tests the recorder that turns executed driver commands into a scenario file. Each test builds
 * command entries from the catalogue, alters some, passes them with an outcome to record(), and
 * then examines the text on disk or the fields chosen for writing. The fixture gives each test a
 * folder of its own, and the first test also loads the written file back as a scenario.
 */
#include "runner/session_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using driver::Outcome;

namespace {

// The unit must be in the catalogue, because the lookup result is dereferenced without a check.
const driver::CatalogueEntry& command(std::string_view unit) {
    return *driver::findCommand(unit);
}

class SessionRecorderTest : public testing::Test {
protected:
    void SetUp() override {
        // The fixture's address keeps fixtures that are alive together in one process apart.
        folder_ = std::filesystem::temp_directory_path() /
                  ("drvtest-recorder-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        // An address can recur in a later process, so leftovers are cleared first.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path file() const { return folder_ / "session.json"; }

    std::string contents() const {
        std::ifstream in(file());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path folder_;
};

TEST_F(SessionRecorderTest, EachCommandIsAppendedWithItsChangedFieldsAndOutcome) {
    runner::SessionRecorder recorder(file());
    recorder.record(command("OpenSmen"), command("OpenSmen").initialEntries(),
                    {Outcome::Succeeded, {u"Ок..."}, {}, {}});
    auto sale = command("Sale").initialEntries();
    sale.set("Edit1", u"Хлеб");
    sale.set("Edit3", u"1,5.5");
    sale.set("CheckBox1", true); // as it was: not written
    recorder.record(
        command("Sale"), sale,
        {Outcome::Rejected, {u"Неккоректное значение цены!"}, {}, {u"Неккоректное значение цены!"}});
    auto close = command("Close").initialEntries();
    close.set("ComboBox1", 2);
    recorder.record(command("Close"), close,
                    {Outcome::Failed, {u"Ошибка: (42) Сумма оплаты меньше итога"}, {}, {}});

    // The recorder is still alive here, so the closing brackets must reach the disk with each
    // record, not in its destructor. The 42 comes from the "(42)" in the driver's message.
    EXPECT_EQ(contents(), R"({
  "steps": [
    {"command": "OpenSmen", "expect": "ok"},
    {"command": "Sale", "fields": {"Edit1": "Хлеб", "Edit3": "1,5.5"}, "expect": {"rejected": "Неккоректное значение цены!"}},
    {"command": "Close", "fields": {"ComboBox1": 2}, "expect": {"error": 42}}
  ]
}
)");
    const auto again = runner::loadScenario(file());
    ASSERT_EQ(again.steps.size(), 3u);
    // CheckBox1 was left out of the file, so equality shows that omitted fields return to their
    // initial values.
    EXPECT_EQ(again.steps[1].entries(), sale);
    EXPECT_EQ(again.steps[2].entries(), close);
}

TEST_F(SessionRecorderTest, TheOperatorPasswordIsNeverWritten) {
    auto report = command("SmenReport").initialEntries();
    report.set("Edit1", u"4321");
    report.set("ComboBox1", 1);
    const auto fields = runner::changedFields(command("SmenReport"), report);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields.front().first, "ComboBox1");
    runner::SessionRecorder recorder(file());
    recorder.record(command("SmenReport"), report, {Outcome::Succeeded, {}, {}, {}});
    EXPECT_EQ(contents().find("4321"), std::string::npos) << contents();
}

TEST_F(SessionRecorderTest, AFileThatCannotBeWrittenIsToldAtOnce) {
    // SetUp creates only the outer folder, so the parent folders of this path don't exist and the
    // constructor itself must throw.
    EXPECT_THROW(runner::SessionRecorder(file() / "no" / "such" / "folder.json"), runner::RecordingError);
}

} // namespace
