/*
 * Checks which output paths are refused, how a report replaces the file behind its path, and which
 * leftover temporaries are cleared away. The tests work on real files, links, owners and modes in
 * scratch folders, because the rules depend on what the file system reports. A path is put to
 * outputFilesProblem, which looks without creating anything, and in some tests then to
 * writeOutputFile; both answer with a sentence on failure and with nothing on success. What is on
 * disk afterwards is read back. Cases with files of another user need root.
 */
#include "session/output_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A user that owns nothing here: nobody.
constexpr uid_t otherUser = 65534;

// A folder of its own for each test, removed with all in it (links are
// removed, not followed).
class Scratch {
public:
    // The process number keeps test programs that run side by side apart, and the count does the
    // same for several objects in one process. A folder left by an earlier process with the same
    // number is cleared first.
    Scratch() {
        static int count = 0;
        folder_ = fs::temp_directory_path() /
                  ("drvtest-outputs-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // The overload with an error code reports a failed removal without throwing; an exception
    // leaving a destructor would end the whole test program.
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // One object owns one folder: with a copy, the first of the two to go would delete the folder
    // under the other.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    fs::path operator/(const fs::path& name) const { return folder_ / name; }
    const fs::path& path() const { return folder_; }

private:
    fs::path folder_;
};

// A file that cannot be opened reads as empty text, so a missing output shows as a failed
// comparison.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number of a process that has ended.
pid_t endedProcess() {
    // The child leaves by _exit, which runs no exit handlers and does not write out a second time
    // the buffered output inherited from the test.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // waitpid has collected the child, so its number no longer belongs even to a zombie, which a
    // check with kill would still find.
    return child;
}

// No problem at all counts as false, so an EXPECT_TRUE on this also demands that the output was
// refused.
bool hasText(const std::optional<std::string>& problem, const std::string& text) {
    return problem && problem->find(text) != std::string::npos;
}

// A shared folder is sticky and writable by all, as /tmp is: anyone may put
// a link there. Another user's link there is followed by nobody but its
// owner and the folder's owner; a link anywhere else is followed as always.
TEST(OutputFilesTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link that another user owns can only be made as root";
    struct Case {
        const char* what;
        uid_t folderOwner;
        uid_t linkOwner;
        mode_t folderMode;
        bool linkToFolder; // the link is a folder on the way, not the file
        bool followed;
    };
    // A link is refused when three things meet: the folder is sticky, others may write to it, and
    // the link belongs neither to the user running the test (0) nor to the folder's owner. Each
    // followed row breaks one of them: 0777 has no sticky bit, 01755 lets only the owner write,
    // and in the other two the link's owner is the user or the folder's owner.
    const Case cases[] = {
        {"another user's link in a shared folder", 0, otherUser, 01777, false, false},
        {"another user's link to a folder, in a shared folder", 0, otherUser, 01777, true, false},
        {"the user's own link in a shared folder", 0, 0, 01777, false, true},
        {"the folder owner's link in a shared folder", otherUser, otherUser, 01777, false, true},
        {"another user's link in a folder that is not sticky", 0, otherUser, 0777, false, true},
        {"another user's link in a sticky folder only its owner writes", 0, otherUser, 01755, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Scratch scratch;
        fs::create_directories(scratch / "elsewhere");
        const auto victim = scratch / "elsewhere" / "report.xml";
        std::ofstream(victim) << "precious";
        const auto shared = scratch / "shared";
        fs::create_directory(shared);
        // The mode is set in a step of its own because create_directory is subject to the umask
        // and does not set the sticky bit.
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0);
        const auto link = shared / "planted";
        fs::create_symlink(c.linkToFolder ? victim.parent_path() : victim, link);
        // lchown changes the link itself; chown would follow it and hand over the victim instead.
        // A group of -1 leaves the group as it is.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
        const runner::OutputFile output{"JUnit report", c.linkToFolder ? link / "report.xml" : link};

        const auto problem = runner::outputFilesProblem({output}, {});
        // Written even when the check has found a problem: the write has to refuse the link by
        // itself, with the same sentence, and leave the victim's content alone.
        const auto written = runner::writeOutputFile(output, "<testsuites/>");
        EXPECT_TRUE(fs::is_symlink(link)) << "the link stays";
        if (c.followed) {
            EXPECT_EQ(problem, std::nullopt);
            EXPECT_EQ(written, std::nullopt);
            EXPECT_EQ(contentOf(victim), "<testsuites/>");
            EXPECT_EQ(runner::writtenFile(output.file), fs::canonical(victim));
        } else {
            const std::string cause = "cannot write the JUnit report " + output.file.string() +
                                      ": the symbolic link " + link.string() +
                                      " belongs to another user (user 65534) and is in the shared folder " +
                                      shared.string() + ", where such a link is not followed";
            EXPECT_EQ(problem, cause);
            EXPECT_EQ(written, cause);
            EXPECT_EQ(contentOf(victim), "precious");
            EXPECT_NE(runner::writtenFile(output.file), fs::canonical(victim));
        }
    }
}

TEST(OutputFilesTest, TwoOutputsThatAreOneFileAreRefusedHoweverSpelled) {
    const Scratch scratch;
    fs::create_directory(scratch / "a");
    fs::create_directory_symlink(scratch.path(), scratch / "here");
    std::ofstream(scratch / "one.xml") << "old";
    // A hard link is a second name for the same file with no link to resolve, so comparing
    // resolved paths cannot show that the two are one; the file's identity has to be compared.
    fs::create_hard_link(scratch / "one.xml", scratch / "also-one.xml");
    struct Case {
        fs::path trace;
        fs::path junit;
        bool same;
    };
    // In the rows with "new" nothing exists on disk yet, so sameness has to come from the paths:
    // existing links such as "here" are resolved, and "." and ".." are worked out in the missing
    // rest.
    const Case cases[] = {
        {scratch / "." / "y.xml", scratch / "y.xml", true},
        {scratch / "a" / ".." / "y.xml", scratch / "y.xml", true},
        {scratch / "here" / "y.xml", scratch / "y.xml", true},
        {scratch / "new" / "sub" / "y.xml", scratch / "new" / "." / "sub" / "y.xml", true},
        {scratch / "here" / "new" / "sub" / ".." / "sub" / "y.xml", scratch / "new" / "sub" / "y.xml", true},
        {scratch / "one.xml", scratch / "also-one.xml", true},
        {scratch / "y.xml", scratch / "z.xml", false},
        {scratch / "a" / "y.xml", scratch / "y.xml", false},
        {scratch / "new" / "y.xml", scratch / "new" / "sub" / "y.xml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace.string() + " and " + c.junit.string());
        const auto problem =
            runner::outputFilesProblem({{"JUnit report", c.junit}, {"trace file", c.trace}}, {});
        if (c.same) {
            EXPECT_TRUE(hasText(problem, "the JUnit report " + c.junit.string() + " and the trace file " +
                                             c.trace.string() + " are the same file"))
                << problem.value_or("no problem");
        } else {
            EXPECT_EQ(problem, std::nullopt);
        }
    }
    EXPECT_FALSE(fs::exists(scratch / "new")) << "a check makes no folder";

    // As typed in the working folder.
    const auto previous = fs::current_path();
    fs::current_path(scratch.path());
    const auto relative =
        runner::outputFilesProblem({{"trace file", "./y.xml"}, {"JUnit report", "y.xml"}}, {});
    // Put back ahead of the check below, since the working folder belongs to the whole process and
    // Scratch removes this one at the end.
    fs::current_path(previous);
    EXPECT_EQ(relative, "the trace file ./y.xml and the JUnit report y.xml are the same file " +
                            (scratch / "y.xml").string());
}

TEST(OutputFilesTest, AnOutputIsNeverAnInputNorAFolder) {
    const Scratch scratch;
    const auto input = scratch / "s.json";
    std::ofstream(input) << "{}";
    fs::create_directory_symlink(scratch.path(), scratch / "here");
    const std::vector<fs::path> inputs{input};
    EXPECT_TRUE(hasText(runner::outputFilesProblem({{"trace file", scratch / "here" / "s.json"}}, inputs),
                        ": it is the input " + input.string()));
    EXPECT_TRUE(hasText(runner::outputFilesProblem({{"trace file", scratch / "here"}}, inputs),
                        "it is not a regular file"));
    // Each of these spells a folder, by a trailing separator or by "..". scratch / "new" / "" ends
    // in a separator and is refused although no such folder exists, so the spelling alone decides
    // there.
    for (const auto& folder :
         {fs::path(scratch.path().string() + "/"), scratch / "new" / "", scratch / "here" / ".."})
        EXPECT_TRUE(hasText(runner::outputFilesProblem({{"JUnit report", folder}}, inputs), "it is a folder"))
            << folder;
    EXPECT_TRUE(hasText(runner::outputFilesProblem({{"JUnit report", input / "report.xml"}}, inputs),
                        input.string() + ": not a folder"));
}

TEST(OutputFilesTest, AReportThroughTheUsersOwnLinkReplacesItsTargetAndMakesMissingFolders) {
    const Scratch scratch;
    // The link dangles at first, as "kept" does not exist: the check has to accept that, and the
    // first write makes the folder. The second write then meets an existing report. Replacing the
    // link's own path instead of its target would turn the link into a plain file.
    fs::create_symlink(scratch / "kept" / "report.xml", scratch / "link.xml");
    const runner::OutputFile output{"JUnit report", scratch / "link.xml"};
    ASSERT_EQ(runner::outputFilesProblem({output}, {}), std::nullopt);
    ASSERT_EQ(runner::writeOutputFile(output, "first"), std::nullopt);
    ASSERT_EQ(runner::writeOutputFile(output, "second"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(scratch / "link.xml"));
    EXPECT_EQ(contentOf(scratch / "kept" / "report.xml"), "second");
    EXPECT_EQ(fs::status(scratch / "kept").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(scratch / "kept" / "report.xml").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// The normal end of a run and its interruption may write the report at
// the same moment: each write has a temporary of its own, both succeed,
// and the report is one of them whole.
TEST(OutputFilesTest, TwoWritersOfOneProcessWriteTheSameReportAtOnce) {
    const Scratch scratch;
    const runner::OutputFile output{"JUnit report", scratch / "junit.xml"};
    // Each text is one letter repeated 1,048,576 times, so a report that mixes the two or is cut
    // short equals neither of them.
    const std::string contents[] = {std::string(1 << 20, 'a'), std::string(1 << 20, 'b')};
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (const auto& content : contents) {
        writers.emplace_back([&, content] {
            // Both threads wait here until the second has been started, so that their writes
            // overlap instead of running one after the other.
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 30; ++i) {
                if (const auto problem = runner::writeOutputFile(output, content)) {
                    ++failures;
                    ADD_FAILURE() << *problem;
                }
            }
        });
    }
    go = true;
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(failures, 0);
    const auto written = contentOf(output.file);
    EXPECT_TRUE(written == contents[0] || written == contents[1]) << written.size() << " bytes";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"junit.xml"}) << "no temporary is left";
}

// A run killed while it wrote its report leaves a temporary; the next run
// removes it, unless its writer still runs or it is not this user's file.
TEST(OutputFilesTest, TemporariesOfKilledWritersAreSweptAndOthersKept) {
    const Scratch scratch;
    fs::create_directory(scratch / "reports");
    // The sweep is given the link, yet the temporaries lie beside its target in "reports", so it
    // has to resolve the link before it looks for them.
    fs::create_symlink(scratch / "reports" / "junit.xml", scratch / "junit.xml");
    const auto victim = scratch / "victim.txt";
    std::ofstream(victim) << "precious";
    const std::string dead = std::to_string(endedProcess());
    const std::string living = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool swept;
    };
    // A swept name is the report's name, ".tmp." and a process number, followed by nothing or by a
    // count and hexadecimal digits. Another ending such as "not-hex", or another report's name in
    // front, means that the file is kept even though its process has ended.
    std::vector<Case> cases = {
        {"junit.xml.tmp." + dead + ".1.0a1b2c3d", true},
        {"junit.xml.tmp." + dead, true},                // as earlier versions named them
        {"junit.xml.tmp." + own + ".9.deadbeef", true}, // no thread of this process writes it
        {"junit.xml.tmp." + living + ".1.0a1b2c3d", false},
        {"junit.xml.tmp." + dead + ".1.not-hex", false},
        {"junit.xml.tmp." + dead + ".folder", false},
        {"other.xml.tmp." + dead + ".1.0a1b2c3d", false},
        {"junit.xml", false},
    };
    for (const auto& c : cases)
        std::ofstream(scratch / "reports" / c.name) << "half a report";
    // A link by a temporary's name is not followed, nor removed.
    const std::string link = "junit.xml.tmp." + dead + ".2.0a1b2c3d";
    fs::create_symlink(victim, scratch / "reports" / link);
    cases.push_back({link, false});
    const std::string folder = "junit.xml.tmp." + dead + ".3.0a1b2c3d";
    fs::create_directory(scratch / "reports" / folder);
    cases.push_back({folder, false});
    // Giving a file to another user takes root, so this row is added only then; its name has the
    // swept form, and the owner alone keeps it.
    if (::geteuid() == 0) {
        const std::string others = "junit.xml.tmp." + dead + ".4.0a1b2c3d";
        std::ofstream(scratch / "reports" / others) << "another user's";
        ASSERT_EQ(::chown((scratch / "reports" / others).c_str(), otherUser, static_cast<gid_t>(-1)), 0);
        cases.push_back({others, false});
    }

    runner::sweepStaleTemporaries(scratch / "junit.xml");
    // symlink_status looks at the entry itself, so the row with the link tells whether the link is
    // still there, not whether its target is.
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(scratch / "reports" / c.name)), !c.swept) << c.name;
    EXPECT_EQ(contentOf(victim), "precious");
}

} // namespace
