/*
 * Follows one report file on disk through its life: a marker that says the run did not finish,
 * then the finished report, and the answers given when it cannot be written. Each test gets an
 * empty folder from the fixture, points a runner::JUnitFile into it, calls markUnfinished or
 * finish, and judges by the returned answer and by what is then in the folder.
 */
#include "runner/junit_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One step that ran and has nothing unmet, so the report holds no failure or error of its own. The
// suite name is what a test looks for to tell whose report was written.
runner::RunResult greenRun(std::string suite) {
    runner::RunResult run;
    run.suite = std::move(suite);
    runner::StepResult step;
    step.number = 1;
    step.command = "OpenSmen";
    step.ran = true;
    run.steps.push_back(step);
    return run;
}

class JUnitFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps the folders of two tests apart. A leftover of the same name is
        // removed first, because some tests count what is in the folder.
        folder_ = fs::temp_directory_path() /
                  ("drvtest-junit-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(JUnitFileTest, TheReportIsRedUntilTheRunFinishes) {
    const auto file = folder_ / "report.xml";
    // The unnamed stream is closed at the end of this statement, so the old report is complete on
    // disk before the marker replaces it.
    std::ofstream(file) << "an earlier run's green report";
    runner::JUnitFile junit(file.string());
    ASSERT_TRUE(junit.markUnfinished("the run did not finish"));
    const auto unfinished = contents(file);
    EXPECT_NE(unfinished.find("<error message=\"the run did not finish\"/>"), std::string::npos)
        << unfinished;
    EXPECT_NE(unfinished.find("errors=\"1\""), std::string::npos) << unfinished;

    ASSERT_TRUE(junit.finish({greenRun("shift")}));
    const auto finished = contents(file);
    EXPECT_EQ(finished.find("did not finish"), std::string::npos) << finished;
    EXPECT_NE(finished.find("<testsuite name=\"shift\""), std::string::npos) << finished;
}

// The run's end and an interruption may both finish the report: the first
// one's report stays whole, the second writes nothing.
TEST_F(JUnitFileTest, OnlyTheFirstFinishWrites) {
    const auto file = folder_ / "report.xml";
    runner::JUnitFile junit(file.string());
    std::vector<std::thread> finishers;
    // Not std::vector<bool>: that packs its elements into shared bytes, and the threads write
    // neighbouring elements without a lock.
    std::vector<char> answers(8);
    for (std::size_t i = 0; i < answers.size(); ++i)
        finishers.emplace_back([&, i] { answers[i] = junit.finish({greenRun("run " + std::to_string(i))}); });
    for (auto& finisher : finishers)
        finisher.join();
    // The seven calls that write nothing answer true as well, since the report is in place.
    for (const char answer : answers)
        EXPECT_TRUE(answer);
    const auto report = contents(file);
    std::size_t suites = 0;
    // The space after the name keeps the root element <testsuites> out of the count.
    for (auto at = report.find("<testsuite "); at != std::string::npos;
         at = report.find("<testsuite ", at + 1))
        ++suites;
    EXPECT_EQ(suites, 1u) << report;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
        << "no temporary file is left";
}

TEST_F(JUnitFileTest, AReportThatCannotBeWrittenSaysSoAndKeepsSaying) {
    runner::JUnitFile junit((folder_ / "missing-folder" / "sub" / "report.xml").string());
    // The folder is made when missing; a file in its way is not replaced.
    std::ofstream(folder_ / "missing-folder") << "a file, not a folder";
    // The plain file now stands where the first missing folder would go, so neither it nor "sub"
    // can be made. The second finish below must repeat the failure, not pass for one already done.
    EXPECT_FALSE(junit.markUnfinished("the run did not finish"));
    EXPECT_FALSE(junit.finish({greenRun("shift")}));
    EXPECT_FALSE(junit.finish({greenRun("shift")}));
}

TEST_F(JUnitFileTest, WithoutAFileEveryWriteSucceeds) {
    runner::JUnitFile junit("");
    EXPECT_TRUE(junit.markUnfinished("the run did not finish"));
    EXPECT_TRUE(junit.finish({greenRun("shift")}));
    EXPECT_TRUE(fs::is_empty(folder_));
}

} // namespace
