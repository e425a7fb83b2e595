/*
 * Exercises the registry that maps ProgIDs to module paths by writing real ini files and checking
 * what loading, lookup, saving and module registration make of them. The fixture gives a test its
 * own temporary folder and points XDG_CONFIG_HOME into it before the body runs, so registering and
 * unregistering edit a private user registry. Failures are expected as automation::Error and are
 * told apart by parts of the message or by the status. Several tests compare the whole file text
 * afterwards, so a lost comment or a moved line fails them too.
 */
#include "automation/error.h"
#include "automation/module_host.h"
#include "automation/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace status = automation::status;

namespace {

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces earlier content and creates missing parent folders. Binary mode keeps the "\r\n" line
// ends some tests write, and the temporary stream closes at the end of the statement, so the text
// is on file before the caller reads it.
void writeAll(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A private folder and environment for each test; the variables the search
// path reads are put back afterwards.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and it holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "drvtest-registry-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        for (const char* name : {"DRVTEST_COMPONENTS", "XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            // Copied, because a later setenv may invalidate the pointer getenv returned. nullopt
            // records "was not set", which TearDown must keep apart from "set to nothing".
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // Runs after the saving loop; the other way round, TearDown would restore the test's own
        // value.
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(RegistryTest, ReadsEntriesCommentsSectionsAndRelativePaths) {
    const fs::path file = dir_ / "etc" / "components.ini";
    // Mixes both line endings, blanks around the section name and around an entry, and an entry in
    // a foreign section, which must not be found later.
    writeAll(file, "# bundled components\r\n"
                   "\n"
                   "; another comment\n"
                   "[other]\n"
                   "Not.Here = /x.so\n"
                   "  [ Components ]  \n"
                   "AddIn.tarvik_v2019y = ../lib/emulator.so\r\n"
                   "  DrvTest.Scripted=/opt/m/scripted.so  \n");
    const auto registry = automation::Registry::load(file);
    // Lookup ignores case. The relative path counts from the registry's folder:
    // etc/../lib/emulator.so has to come out folded to lib/emulator.so, since fs::path compares
    // element by element without resolving "..".
    EXPECT_EQ(registry.find("addin.TARVIK_v2019y"), dir_ / "lib" / "emulator.so");
    EXPECT_EQ(registry.find("DrvTest.Scripted"), fs::path("/opt/m/scripted.so"));
    EXPECT_EQ(registry.find("Not.Here"), std::nullopt);
    // The listing keeps the spelling of the file, although lookup ignores case.
    EXPECT_EQ(registry.progIds(), (std::vector<std::string>{"AddIn.tarvik_v2019y", "DrvTest.Scripted"}));
}

TEST_F(RegistryTest, MissingFileIsAnEmptyRegistry) {
    EXPECT_TRUE(automation::Registry::load(dir_ / "none.ini").progIds().empty());
}

TEST_F(RegistryTest, MalformedFilesNameFileAndLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"[components\nA = b\n", ":1: section header without a closing ']'"},
        {"[components]\n\njust words\n", ":3: expected \"ProgID = module path\""},
        {"[components]\n= /x.so\n", ":2: entry without a ProgID"},
        {"[components]\nA.B =\n", ":2: entry without a module path"},
        {"# c\nA.B = /x.so\n[components]\n", ":2: entry before the [components] section"},
    };
    const fs::path file = dir_ / "bad.ini";
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        writeAll(file, text);
        try {
            automation::Registry::load(file);
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << "parsed";
        } catch (const automation::Error& e) {
            EXPECT_NE(std::string(e.what()).find(file.string() + message), std::string::npos) << e.what();
        }
    }
}

TEST_F(RegistryTest, SaveWritesAtomicallyAndRoundTrips) {
    const fs::path file = dir_ / "deep" / "er" / "components.ini";
    writeAll(dir_ / "src" / "components.ini", "[components]\nRel.One = mods/one.so\n");
    auto registry = automation::Registry::load(dir_ / "src" / "components.ini");
    registry.set("Abs.Two", "/opt/two.so");
    // Differs from the entry above only in case, so it must replace it. Had it added a second one,
    // the second remove below would still find something and return true.
    registry.set("abs.two", "/opt/three.so");
    EXPECT_TRUE(registry.remove("ABS.TWO"));
    EXPECT_FALSE(registry.remove("Abs.Two"));
    registry.set("Abs.Two", "/opt/two.so");
    // The folders deep/er do not exist yet; save has to create them.
    registry.save(file);

    const auto reread = automation::Registry::load(file);
    EXPECT_EQ(reread.find("abs.two"), fs::path("/opt/two.so"));
    // The entry was read as mods/one.so under src but saved two folders down elsewhere. Written
    // out unchanged it would now lead to deep/er/mods/one.so, so save has to adapt it to the new
    // place.
    EXPECT_EQ(reread.find("Rel.One"), dir_ / "src" / "mods" / "one.so") << "relative to where it was read";
    // Counts the folder's entries: the saved file must be the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file left";

    // Saved back to its own folder, a relative path stays relative.
    registry.save(dir_ / "src" / "components.ini");
    EXPECT_NE(readAll(dir_ / "src" / "components.ini").find("Rel.One = mods/one.so"), std::string::npos);
}

TEST_F(RegistryTest, EntriesThatWouldBreakTheFileAreRefused) {
    automation::Registry registry;
    // Each pair would not survive being written and read again: "A=B" would split at its first
    // equals sign, "#A" would become a comment, "[A]" a section header, " A" would lose its blank,
    // and a line break in either half would start another entry.
    const std::pair<std::string, fs::path> cases[] = {
        {"", "/x.so"},    {"A=B", "/x.so"}, {"A\nB = /evil.so", "/x.so"}, {"#A", "/x.so"},
        {"[A]", "/x.so"}, {" A", "/x.so"},  {"A", "/x.so\nB = /evil.so"}, {"A", ""},
    };
    for (const auto& [progId, module] : cases) {
        SCOPED_TRACE(progId + " -> " + module.string());
        try {
            registry.set(progId, module);
            ADD_FAILURE() << "accepted";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.status(), status::invalidArg);
        }
    }
    // A refused set must leave nothing behind.
    EXPECT_TRUE(registry.progIds().empty());
}

TEST_F(RegistryTest, SearchPathOrderAndFirstRegistryWins) {
    const fs::path named = dir_ / "named.ini";
    setenv("DRVTEST_COMPONENTS", named.c_str(), 1);
    const auto path = automation::registrySearchPath();
    // Fatal, because the indexing below needs all four places.
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path[0], named);
    EXPECT_EQ(path[1], dir_ / "config" / "drvtest" / "components.ini");
    const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
    // The last two places depend on where the running test program lies, not on the working
    // directory: its own folder, then share/drvtest beside that folder.
    EXPECT_EQ(path[2], exeDir / "components.ini");
    EXPECT_EQ(path[3], (exeDir.parent_path() / "share" / "drvtest" / "components.ini").lexically_normal());

    writeAll(named, "[components]\nShared.Id = /first.so\n");
    writeAll(path[1], "[components]\nShared.Id = /second.so\nUser.Only = /user.so\n");
    // Both files hold Shared.Id, so the earlier place decides. User.Only is missing from the first
    // file, so the search has to go on to the second.
    EXPECT_EQ(automation::findModule("shared.id"), fs::path("/first.so"));
    EXPECT_EQ(automation::findModule("User.Only"), fs::path("/user.so"));
    EXPECT_EQ(automation::findModule("Nowhere.Id"), std::nullopt);

    writeAll(path[1], "garbage\n");
    // The named file is intact but lacks User.Only, so the search reaches the broken one and must
    // stop there with an error instead of passing over it. The new text takes effect at once, so
    // findModule may not keep an earlier parse.
    EXPECT_THROW(automation::findModule("User.Only"), automation::Error) << "a broken registry is reported";
}

TEST_F(RegistryTest, AHugeRegistryIsRefusedUnreadNamingTheFile) {
    const fs::path huge = dir_ / "huge.ini";
    writeAll(huge, "[components]\nA.B = /a.so\n");
    // The ull suffix makes the product 64 bits wide. 4 GiB is exactly 2^32, so a size cut down to
    // 32 bits would read as 0 and slip under the limit.
    fs::resize_file(huge, 4ull * 1024 * 1024 * 1024); // sparse: costs no disk
    try {
        automation::Registry::load(huge);
        FAIL() << "a 4 GiB registry was read";
    } catch (const automation::Error& e) {
        EXPECT_NE(std::string(e.what()).find(huge.string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("larger than 1 MiB"), std::string::npos) << e.what();
    }
    const std::string entries = "[components]\nA.B = /a.so\n#";
    // Fills the file to exactly 1 MiB with one long comment line. The entries take 26 bytes and
    // the final line break 1, which leaves 1048549 for the filler.
    writeAll(huge, entries + std::string(1024 * 1024 - entries.size() - 1, 'x') + "\n");
    ASSERT_EQ(fs::file_size(huge), 1024u * 1024u);
    EXPECT_EQ(automation::Registry::load(huge).find("A.B"), fs::path("/a.so")) << "the limit itself is read";
}

// A user without a home folder (a service account, a stripped environment):
// the registry DRVTEST_COMPONENTS names still serves. Only the superuser can
// become a user the system does not know, which is what it takes here.
TEST_F(RegistryTest, TheNamedRegistryServesWithoutAHomeFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs the superuser to become a user without a home folder";
    }
    constexpr uid_t unknownUser = 54321;
    // A known user would have a home folder in the user database, and the test would then prove
    // nothing.
    ASSERT_EQ(getpwuid(unknownUser), nullptr) << "the test's user id is taken on this machine";
    // mkdtemp makes the folder accessible to its owner only. The execute bits let the child pass
    // through to the file once it has given up the superuser's rights; it still may not list the
    // folder.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path named = dir_ / "named.ini";
    writeAll(named, "[components]\nNamed.Id = /named.so\n");
    fs::permissions(named, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // Giving up the superuser's rights cannot be undone within a process, so a child does it. Its
    // environment changes also stay out of the test process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        setenv("DRVTEST_COMPONENTS", named.c_str(), 1);
        // The group goes first: after setuid the process no longer has the right to change it.
        if (setgid(unknownUser) != 0 || setuid(unknownUser) != 0) {
            _exit(3);
        }
        try {
            // The result travels as the exit code. _exit ends the child without running exit
            // handlers or flushing output buffers copied from the parent, and keeps it from going
            // on with the other tests.
            _exit(automation::findModule("Named.Id") == fs::path("/named.so") ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not found, 2: refused, 3: could not become the user";
}

TEST_F(RegistryTest, UserRegistryFallsBackToHomeForRelativeConfigHome) {
    // The XDG rules accept absolute paths only, so a relative value must count as not set; the
    // second check below expects the same path with the variable gone.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    setenv("HOME", dir_.c_str(), 1);
    EXPECT_EQ(automation::userRegistryPath(), dir_ / ".config" / "drvtest" / "components.ini");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(automation::userRegistryPath(), dir_ / ".config" / "drvtest" / "components.ini");
}

TEST_F(RegistryTest, RegisterAndUnregisterEditTheUserRegistry) {
    const fs::path user = automation::userRegistryPath();
    writeAll(user, "[components]\nKept.Entry = /kept.so\n");
    const fs::path module = DRVTEST_SCRIPTED_MODULE;

    const auto added = automation::registerModule(module);
    // This is the module's own order, not an alphabetical one.
    EXPECT_EQ(added, (std::vector<std::string>{"DrvTest.Scripted", "AddIn.tarvik_v2019y"}));
    auto registry = automation::Registry::load(user);
    EXPECT_EQ(registry.find("DrvTest.Scripted"), module);
    EXPECT_EQ(registry.find("AddIn.tarvik_v2019y"), module);
    EXPECT_EQ(registry.find("Kept.Entry"), fs::path("/kept.so"));

    const auto removed = automation::unregisterModule(module);
    // The order matters here as well: the entries come back in the order they were added.
    EXPECT_EQ(removed, added);
    registry = automation::Registry::load(user);
    EXPECT_EQ(registry.progIds(), (std::vector<std::string>{"Kept.Entry"}));
}

TEST_F(RegistryTest, RegisteringKeepsTheUsersCommentsAndOrder) {
    const fs::path user = automation::userRegistryPath();
    const fs::path module = DRVTEST_SCRIPTED_MODULE;
    writeAll(user, "# my components\n[components]\n; the old driver\nAddIn.tarvik_v2019y = /old.so\n"
                   "Kept.Entry = /kept.so\n\n[notes]\nx = y\n");
    automation::registerModule(module);
    // AddIn.tarvik_v2019y already has a line, so its path changes there, below its comment.
    // DrvTest.Scripted is new and goes after the last entry of [components], ahead of the blank
    // line and the next section.
    EXPECT_EQ(readAll(user),
              "# my components\n[components]\n; the old driver\nAddIn.tarvik_v2019y = " + module.string() +
                  "\nKept.Entry = /kept.so\nDrvTest.Scripted = " + module.string() + "\n\n[notes]\nx = y\n");
}

// Unregistering reads only the registry: the module may be gone, and only
// the entries that point at it go.
TEST_F(RegistryTest, UnregisteringNeedsNoModuleAndRemovesOnlyItsEntries) {
    const fs::path user = automation::userRegistryPath();
    // Nothing is ever created at this path.
    const fs::path gone = dir_ / "gone" / "module.so";
    writeAll(user, "# mine\n[components]\nFirst.Id = " + gone.string() +
                       "\nOther.Id = /other.so\n"
                       "Second.Id = ../../gone/./module.so\n");
    ASSERT_EQ(user.parent_path().parent_path().parent_path(), dir_) << "the relative entry's base";
    // Second.Id is written relative to config/drvtest, so ../../gone/./module.so leads to the same
    // file as First.Id. Entries must therefore be compared by resolved path and not by their text.
    EXPECT_EQ(automation::unregisterModule(gone), (std::vector<std::string>{"First.Id", "Second.Id"}));
    EXPECT_EQ(readAll(user), "# mine\n[components]\nOther.Id = /other.so\n");

    try {
        // A repeated call finds no entry and has to fail instead of returning an empty list.
        automation::unregisterModule(gone);
        ADD_FAILURE() << "nothing was there to remove";
    } catch (const automation::Error& e) {
        EXPECT_NE(std::string(e.what()).find("nothing was registered for " + gone.string()),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(readAll(user), "# mine\n[components]\nOther.Id = /other.so\n");
}

TEST_F(RegistryTest, RegisteringSomethingThatIsNoModuleLeavesTheRegistryAlone) {
    const fs::path user = automation::userRegistryPath();
    const std::string before = "[components]\nKept.Entry = /kept.so\n";
    writeAll(user, before);
    const fs::path noEntry = fs::path(DRVTEST_SCRIPTED_MODULE).parent_path() / "drvtest_test_no_entry.so";
    // Both calls must fail before anything is written.
    EXPECT_THROW(automation::registerModule(noEntry), automation::Error);
    EXPECT_THROW(automation::unregisterModule(dir_ / "missing.so"), automation::Error);
    EXPECT_EQ(readAll(user), before);
}

} // namespace
