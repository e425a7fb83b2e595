/*
 * Checks what a report says when a run is cut short, and which paths output may be written to. The
 * ReportKeeper tests play the runner's part: they give the keeper planned runs, call its methods
 * by hand and read the outcome with runs(). The output tests work in a temporary folder with a
 * regular file, a link and a fifo, and check what outputFileProblem refuses and which path
 * writtenFile picks.
 */
#include "runner/report_keeper.h"
#include "runner/scenario_run.h"
#include "session/output_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The finally step counts as a step too, so a run has four, and the totals in the tests add up to
// 4.
runner::Scenario threeSteps() {
    return runner::parseScenario(
        R"({"steps": [{"command": "OpenSmen"}, {"command": "State"}, {"command": "Cancel"}],
            "finally": [{"command": "Cancel", "name": "clean up"}]})");
}

TEST(ReportKeeperTest, InterruptionMakesTheRunningStepAnErrorAndSkipsTheRest) {
    const auto scenario = threeSteps();
    runner::ReportKeeper keeper({runner::plannedRun(scenario, "a"), runner::plannedRun(scenario, "b")});
    keeper.runBegun({0, 2, "a.json", nullptr});
    keeper.stepStarting({1, 4, scenario.steps[0].title(), scenario.steps[0].name});
    runner::StepResult first;
    first.number = 1;
    first.ran = true;
    keeper.stepFinished(first);
    keeper.stepStarting({2, 4, scenario.steps[1].title(), scenario.steps[1].name});
    // Step 2 has started and has no result yet, so it becomes the error. Steps 3 and 4 give the
    // end at step 2 as the reason for their skip, while run b, which never began, gives the
    // interruption itself.
    keeper.endedEarly("the run was interrupted by SIGINT");
    // The step still finishes in the main thread; the report keeps where the run ended.
    runner::StepResult second;
    // With ran set and no unmet text, this result would count as passed, so taking it over would
    // hide the interruption.
    second.number = 2;
    second.ran = true;
    keeper.stepFinished(second);

    const auto runs = keeper.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].steps[0].passed());
    EXPECT_TRUE(runs[0].steps[1].endedRun);
    EXPECT_EQ(runs[0].steps[1].unmet, "the run was interrupted by SIGINT");
    EXPECT_EQ(runs[0].steps[2].unmet, "not run: the run ended at step 2");
    EXPECT_TRUE(runs[0].steps[3].finallyStep);
    EXPECT_EQ(runs[0].steps[3].unmet, "not run: the run ended at step 2");
    EXPECT_EQ(runs[0].errors(), 1u);
    EXPECT_EQ(runs[0].skipped(), 2u);
    for (const auto& step : runs[1].steps)
        EXPECT_EQ(step.unmet, "not run: the run was interrupted by SIGINT");
    EXPECT_EQ(runs[1].skipped(), 4u);
}

TEST(ReportKeeperTest, FailureBeforeAnyStepIsAnErrorOfTheFirst) {
    const auto scenario = threeSteps();
    runner::ReportKeeper keeper({runner::plannedRun(scenario, "a")});
    // No run has begun, so the keeper has just the planned steps. The first becomes an error
    // through endedRun although ran stays false, and the other three are skipped.
    keeper.endAll("cannot create the driver");
    const auto run = keeper.runs().front();
    EXPECT_TRUE(run.steps[0].endedRun);
    EXPECT_FALSE(run.steps[0].ran);
    EXPECT_EQ(run.errors(), 1u);
    EXPECT_EQ(run.skipped(), 3u);
    EXPECT_EQ(run.passed(), 0u);
}

class OutputFileTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("drvtest-output-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "s.json") << "{}";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

TEST_F(OutputFileTest, NeverAnInputNorAnythingButARegularFile) {
    const auto input = folder_ / "s.json";
    std::filesystem::create_symlink(input, folder_ / "link.json");
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    const std::vector<std::filesystem::path> inputs{input};
    EXPECT_EQ(runner::outputFileProblem(folder_ / "new.xml", "JUnit report", inputs), std::nullopt);
    EXPECT_EQ(runner::outputFileProblem(input, "JUnit report", inputs),
              "cannot write the JUnit report " + input.string() + ": it is the input " + input.string());
    // This check and the next name the input in another way, by a link and through a "." part, so
    // comparing the path texts would not be enough.
    EXPECT_NE(runner::outputFileProblem(folder_ / "link.json", "trace file", inputs), std::nullopt);
    EXPECT_NE(runner::outputFileProblem(folder_ / "." / "s.json", "trace file", inputs), std::nullopt);
    // Opening a fifo for writing can block until something reads from it.
    EXPECT_EQ(runner::outputFileProblem(folder_ / "fifo", "trace file", inputs),
              "cannot write the trace file " + (folder_ / "fifo").string() + ": it is not a regular file");
    EXPECT_EQ(runner::outputFileProblem("/dev/null", "JUnit report", inputs),
              "cannot write the JUnit report /dev/null: it is not a regular file");
    // A link is written through, so that it stays a link.
    EXPECT_EQ(runner::writtenFile(folder_ / "link.json"), std::filesystem::canonical(input));
}

} // namespace
