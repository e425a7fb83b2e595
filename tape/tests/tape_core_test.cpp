// The tape viewer's core: reading the emulator's printed lines back into
// documents, tears and wide lines, and following the file as hostile input.
#include "printing_register.h"
#include "state_folder.h"
#include "tape.h"
#include "tape_lines.h"
#include "tape_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tape::TapeStore;

namespace {

// The tests use the same line as a document's opening and as its closing, so a rule by itself
// doesn't tell where a tear belongs.
std::string rule() {
    return std::string(emulator::tapeWidth, '=');
}

// A scratch folder that lives as long as the object. Declare it before the store or register that
// works in it, so that it is destroyed, and its files removed, after them.
class Folder {
public:
    Folder() {
        static std::atomic<int> counter{0};
        const char* base = std::getenv("XDG_DATA_HOME");
        // An unset and an empty XDG_DATA_HOME are treated alike: both fall back to the system's
        // temporary folder.
        const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
        // The counter keeps folders of one process apart; the random part keeps test processes
        // apart that run at the same time.
        path_ = root / ("tape-core-test-" + std::to_string(counter++) + "-" +
                        std::to_string(std::random_device{}()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        // The error_code form doesn't throw for a file system error; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    fs::path tape() const { return tape::tapeFileIn(path_); }

private:
    fs::path path_;
};

// Binary mode keeps the bytes as given, which the malformed input needs. The stream closes on
// return, so a refresh() right afterwards finds the whole text in the file.
void write(const fs::path& file, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream out(file, std::ios::binary | std::ios::out | mode);
    out << text;
}

// Adds to the same file instead of making a new one, which is what tells following a tape apart
// from reading it afresh.
void append(const fs::path& file, const std::string& text) {
    write(file, text, std::ios::app);
}

// The rows as text: a line's text, "~" for a tear.
std::vector<std::string> rowsOf(const TapeStore& store) {
    std::vector<std::string> rows;
    // The bounds come from the store, so the loop doesn't assume that the first row is number 0.
    for (auto i = store.firstRow(); i < store.endRow(); ++i) {
        const auto row = store.row(i);
        // The text is copied, so the list can still be compared after the store has read more, as
        // the stepwise test does.
        rows.push_back(row.kind == TapeStore::Kind::Tear ? "~" : std::string(row.text));
    }
    return rows;
}

// A tape read whole gives one tear fewer than it has documents. A printed line that is just "~"
// would be counted too.
std::size_t tearsIn(const std::vector<std::string>& rows) {
    return static_cast<std::size_t>(std::count(rows.begin(), rows.end(), "~"));
}

} // namespace

// --- lines ---

struct ShownCase {
    const char* name;
    std::string raw;
    std::string shown;
};

// One replacement character (EF BF BD) stands for each byte of malformed UTF-8, so the surrogate
// ED A0 80 gives three. A well-formed character that can't be shown gives a single one, however
// many bytes it has: C2 85 and E2 80 A8 become one each.
TEST(TapeLines, ShownTextTakesOnlyWhatCanBeShown) {
    // Has to be longer than shownLineBytes. The expected text is cut to three bytes less than the
    // limit and the three-byte ellipsis fills it up exactly.
    const std::string longLine(1000, 'x');
    // The literals are split where a hex escape is followed by "b" or "c", which would otherwise
    // be read as further digits of the escape. The text with a NUL in it gives its length, 6,
    // since it would end at the NUL without one.
    const ShownCase cases[] = {
        {"plain", "ИТОГ =10.00\n", "ИТОГ =10.00"},
        {"CRLF", "ИТОГ\r\n", "ИТОГ"},
        {"no line end", "ИТОГ", "ИТОГ"},
        {"invalid UTF-8", "a\xFF\xC3z", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {"overlong encoding", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"control characters", std::string("a\0b\x1B\tc", 6),
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD"
         "c"},
        {"C1 and line separator",
         "a\xC2\x85"
         "b\xE2\x80\xA8",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"a long line is cut", longLine, std::string(tape::shownLineBytes - 3, 'x') + "\xE2\x80\xA6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tape::shownText(c.raw), c.shown) << c.name;
    // Cut at a character's end, never inside one.
    const std::string cyrillic = tape::shownText(std::string(600, '\xD0') + "");
    // Each letter takes two bytes, so the 300 make 600 bytes, and a cut by bytes alone could land
    // in the middle of one.
    const std::string letters = [] {
        std::string s;
        for (int i = 0; i < 300; ++i)
            s += "Ж";
        return s;
    }();
    const std::string cut = tape::shownText(letters);
    EXPECT_LE(cut.size(), tape::shownLineBytes);
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    // Half a letter at the cut would come back from shownText() as a replacement character, so an
    // unchanged result proves that the letters are whole.
    EXPECT_EQ(tape::shownText(cut.substr(0, cut.size() - 3)), cut.substr(0, cut.size() - 3))
        << "whole letters";
    // This input was 600 lead bytes without their second byte. Replaced one by one they would make
    // 1800 bytes, so the limit has to hold for the text after replacement, not for the raw line.
    EXPECT_LE(cyrillic.size(), tape::shownLineBytes);
}

struct TearCase {
    const char* name;
    std::string line;
    std::string next;
    bool torn;
};

// An opening and a closing rule look the same, so the line after decides: the serial number line
// means that the rule has just opened a document, while another rule or free text means that it
// closed one.
TEST(TapeLines, TheTearComesAfterADocumentsClosingRule) {
    const TearCase cases[] = {
        {"closing rule before the next document", rule(), rule(), true},
        {"closing rule before free text", rule(), "ТЕКСТ", true},
        {"opening rule before the header", rule(), emulator::splitLine("ЗН ККТ", "0010000001"), false},
        {"a rule of dashes", std::string(emulator::tapeWidth, '-'), rule(), false},
        {"a short rule", std::string(10, '='), "ТЕКСТ", false},
        {"a rule with trailing blanks", rule() + "  ", "ТЕКСТ", true},
        {"a line with text", emulator::splitLine("ФД", "3"), rule(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tape::tornBetween(c.line, c.next), c.torn) << c.name;
}

struct WideCase {
    const char* name;
    std::string line;
    bool wide;
    // Counted in normal columns, of which a wide character takes two. On a tape of 32 columns the
    // six letters of "СКИДКА" take 12, which leaves (32 - 12) / 2 = 10 before them; the seven
    // characters of "СКИДКИ!" leave 9.
    std::size_t indent;
    std::string characters;
};

// A wide line is stored as characters with blanks between them, and nothing else marks it. One
// letter followed by blanks could be either form, so it has to be taken for normal.
TEST(TapeLines, WideLinesAreReadBackFromTheirBlanks) {
    const WideCase cases[] = {
        {"wide, left", emulator::padLine(emulator::widen("АКЦИЯ")), true, 0, "АКЦИЯ"},
        {"wide, centred (odd indent)", emulator::centerLine(emulator::widen("СКИДКА")), true, 10, "СКИДКА"},
        {"wide, centred (even indent)", emulator::centerLine(emulator::widen("СКИДКИ!")), true, 9, "СКИДКИ!"},
        {"wide with a blank inside", emulator::padLine(emulator::widen("ДА НЕТ")), true, 0, "ДА НЕТ"},
        {"normal words", emulator::padLine("СПАСИБО ЗА ПОКУПКУ"), false, 0, ""},
        {"a money line", emulator::splitLine("ИТОГ", "=10.00"), false, 0, ""},
        {"one wide character is ambiguous: normal", emulator::padLine(emulator::widen("Ж")), false, 0, ""},
        {"blank line", emulator::padLine(""), false, 0, ""},
        {"EAN bars", emulator::centerLine(std::string(17, '|')), false, 0, ""},
    };
    for (const auto& c : cases) {
        const auto wide = tape::wideForm(c.line);
        EXPECT_EQ(wide.has_value(), c.wide) << c.name << ": \"" << c.line << '"';
        // Both conditions are needed: an empty result must not be dereferenced, and the indent and
        // characters of a normal case are mere placeholders.
        if (wide && c.wide) {
            EXPECT_EQ(wide->indent, c.indent) << c.name;
            EXPECT_EQ(wide->characters, c.characters) << c.name;
        }
    }
}

// --- documents printed by the emulator ---

TEST(TapeStore, ReadsTheEmulatorsDocumentsWithATearBetweenEach) {
    Folder folder;
    {
        // The register is gone at the end of this block, so the store reads just what was left on
        // the disk.
        tape_test::PrintingRegister reg(folder.path());
        reg.openShift();
        reg.receipt("ХЛЕБ", 4550);
        reg.text("СКИДКИ", 5, 0); // wide, centred, outside a document
        reg.receipt("МОЛОКО", 8990);
    }
    TapeStore store(folder.tape());
    store.refresh();
    ASSERT_EQ(store.state(), TapeStore::State::Shown) << store.problem();
    const auto rows = rowsOf(store);
    // Three documents: the shift's opening, two receipts; the wide text goes
    // with the receipt after it.
    EXPECT_EQ(tearsIn(rows), 2u);
    EXPECT_EQ(rows.front(), rule());
    EXPECT_EQ(rows.back(), rule()) << "the newest document last, whole";
    EXPECT_NE(rows.front(), "~");
    std::size_t wide = 0;
    for (auto i = store.firstRow(); i < store.endRow(); ++i) {
        if (store.row(i).wide) {
            ++wide;
            // The row keeps its text with the blanks in it, so wideForm() can be applied to it
            // again.
            EXPECT_EQ(tape::wideForm(store.row(i).text)->characters, "СКИДКИ");
        }
    }
    EXPECT_EQ(wide, 1u);
    // Each tear stands after a rule and before a new document or text.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == "~") {
            // A tear has a row on both sides here, because the first and the last row were
            // expected to be rules above.
            EXPECT_EQ(rows[i - 1], rule());
            EXPECT_TRUE(rows[i + 1] == rule() || tape::wideForm(rows[i + 1])) << rows[i + 1];
        }
    }
}

TEST(TapeStore, AMissingTapeIsToldAndShownOnceItIsPrinted) {
    Folder folder;
    // The store is made before the file exists, and this same store must pick the tape up at a
    // later refresh().
    TapeStore store(folder.tape());
    store.refresh();
    EXPECT_EQ(store.state(), TapeStore::State::Missing);
    EXPECT_NE(store.problem().find(folder.tape().string()), std::string::npos) << store.problem();
    tape_test::PrintingRegister reg(folder.path());
    reg.openShift();
    store.refresh();
    EXPECT_EQ(store.state(), TapeStore::State::Shown);
    EXPECT_GT(store.rowCount(), 3u);
}

// --- following ---

TEST(TapeStore, FollowsAppendsReadingOnlyCompleteLines) {
    Folder folder;
    write(folder.tape(), rule() + "\nЗН ККТ\n");
    TapeStore store(folder.tape());
    store.refresh();
    const auto generation = store.generation();
    EXPECT_EQ(rowsOf(store), (std::vector<std::string>{rule(), "ЗН ККТ"}));
    append(folder.tape(), rule() + "\nТЕК"); // the last line not ended yet
    store.refresh();
    // "ТЕК" is held back until its line end arrives. There is no tear after the last rule yet
    // either, as that depends on the line that follows.
    EXPECT_EQ(rowsOf(store), (std::vector<std::string>{rule(), "ЗН ККТ", rule()}));
    append(folder.tape(), "СТ\n");
    store.refresh();
    // The completed line is joined from both appends, and being free text after a rule it now
    // brings the tear before it: three old rows, the tear and the text make five.
    EXPECT_EQ(rowsOf(store), (std::vector<std::string>{rule(), "ЗН ККТ", rule(), "~", "ТЕКСТ"}));
    EXPECT_EQ(store.generation(), generation) << "appends are not a reload";
    store.refresh();
    EXPECT_EQ(store.rowCount(), 5u) << "nothing new, nothing added";
}

TEST(TapeStore, ReadsBackThroughALongTapeToTheSameRowsAsAtOnce) {
    Folder folder;
    {
        tape_test::PrintingRegister reg(folder.path());
        reg.openShift();
        for (int i = 0; i < 120; ++i)
            reg.receipt("ТОВАР " + std::to_string(i), 100 + i);
    }
    // The limits are large enough for all 121 documents to be held after one refresh(), which the
    // assertion below makes sure of.
    TapeStore whole(folder.tape(), {1 << 24, 1 << 24, 1 << 26});
    whole.refresh();
    ASSERT_FALSE(whole.hasEarlier());
    TapeStore stepwise(folder.tape(), {2000, 3000, 1 << 26});
    stepwise.refresh();
    EXPECT_LT(stepwise.rowCount(), whole.rowCount()) << "the end first";
    EXPECT_TRUE(stepwise.hasEarlier());
    const auto end = rowsOf(stepwise);
    // A step that adds no rows ends the test here; otherwise the loop would go on forever while
    // hasEarlier() stays true.
    while (stepwise.hasEarlier())
        ASSERT_GT(stepwise.loadEarlier(), 0u);
    // Documents and lines can be split between two steps, yet the joined rows must have the same
    // lines and tears as a single read.
    EXPECT_EQ(rowsOf(stepwise), rowsOf(whole));
    // Compared from the back, since the rows of the first refresh are the tail of the whole tape.
    EXPECT_TRUE(std::equal(end.rbegin(), end.rend(), rowsOf(whole).rbegin()));
    // The shift's opening and 120 receipts are 121 documents, with 120 tears between them.
    EXPECT_EQ(tearsIn(rowsOf(whole)), 120u);
}

// --- hostile files ---

TEST(TapeStore, GarbageReadsAsLinesOfReplacementsWithinBounds) {
    Folder folder;
    // A fixed seed gives the same garbage in each run, so a failure can be repeated.
    std::mt19937 random(42);
    std::string garbage(3 << 20, '\0');
    for (auto& c : garbage)
        c = static_cast<char>(random());
    write(folder.tape(), garbage);
    TapeStore store(folder.tape(), {64 * 1024, 256 * 1024, 1 << 20});
    store.refresh();
    EXPECT_EQ(store.state(), TapeStore::State::Shown);
    while (store.loadEarlier() > 0) {
    }
    EXPECT_LE(store.heldBytes(), 1u << 20);
    // The bound is on the shown text, where one bad byte has grown to the three bytes of a
    // replacement character.
    for (auto i = store.firstRow(); i < store.endRow(); ++i)
        EXPECT_LE(store.row(i).text.size(), tape::shownLineBytes);
    EXPECT_TRUE(store.earlierDropped()) << "3 MiB does not fit 1 MiB";
}

TEST(TapeStore, AHugeLineWithoutLineEndsIsTakenInBoundedPieces) {
    Folder folder;
    // Holding back an unfinished line, as is done for a short one, would mean keeping 20 MiB in
    // memory here, so the line has to be taken in pieces.
    write(folder.tape(), rule() + "\n" + std::string(20 << 20, 'x'));
    TapeStore store(folder.tape(), {64 * 1024, 256 * 1024, 4 << 20});
    store.refresh();
    ASSERT_EQ(store.state(), TapeStore::State::Shown);
    EXPECT_GT(store.rowCount(), 0u);
    EXPECT_LE(store.heldBytes(), 4u << 20);
    for (auto i = store.firstRow(); i < store.endRow(); ++i)
        EXPECT_LE(store.row(i).text.size(), tape::shownLineBytes);
    append(folder.tape(), std::string(3 << 20, 'y')); // grows on, still no line end
    store.refresh();
    EXPECT_LE(store.heldBytes(), 4u << 20);
    // The newest bytes are shown although their line has still not ended, and the last piece
    // starts within the appended part.
    EXPECT_EQ(store.row(store.endRow() - 1).text.substr(0, 3), "yyy");
}

struct Rewrite {
    const char* name;
    // Called after the store has read the old tape. A plain function pointer is enough because the
    // lambdas capture nothing.
    void (*change)(const fs::path& tape);
};

TEST(TapeStore, ATapeReplacedTruncatedOrRewrittenIsReadAfresh) {
    const Rewrite rewrites[] = {
        {"truncated", [](const fs::path& t) { write(t, "НОВАЯ\n"); }},
        {"emptied, then printed longer",
         [](const fs::path& t) {
             // The same file ends up longer than the old tape, so its size alone would look like
             // an append.
             write(t, "НОВАЯ ЛЕНТА, ДЛИННЕЕ СТАРОЙ\n" + std::string(200, 'z') + "\nНОВАЯ\n");
         }},
        {"replaced by a rename",
         [](const fs::path& t) {
             // The += works on a copy of the path and adds to the file name without a separator.
             // The new file is therefore in the tape's own folder, and the rename puts it in place
             // in one step.
             write(fs::path(t) += ".new", "НОВАЯ\n");
             fs::rename(fs::path(t) += ".new", t);
         }},
        {"moved away and printed anew",
         [](const fs::path& t) {
             // The old file lives on under another name, so the store has to follow the path and
             // not the file it read before.
             fs::rename(t, fs::path(t) += ".old");
             write(t, "НОВАЯ\n");
         }},
    };
    for (const auto& rewrite : rewrites) {
        Folder folder;
        write(folder.tape(), rule() + "\nСТАРАЯ\n" + rule() + "\n");
        TapeStore store(folder.tape());
        store.refresh();
        const auto generation = store.generation();
        rewrite.change(folder.tape());
        store.refresh();
        // The counterpart to the append test, where the generation stays the same: a changed one
        // marks that earlier rows no longer hold.
        EXPECT_NE(store.generation(), generation) << rewrite.name;
        const auto rows = rowsOf(store);
        ASSERT_FALSE(rows.empty()) << rewrite.name;
        EXPECT_EQ(rows.back(), "НОВАЯ") << rewrite.name;
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "СТАРАЯ"), 0) << rewrite.name;
    }
}

TEST(TapeStore, ATapeThatGoesAwayIsNoLongerShown) {
    Folder folder;
    write(folder.tape(), "СТРОКА\n");
    TapeStore store(folder.tape());
    store.refresh();
    ASSERT_EQ(store.rowCount(), 1u);
    fs::remove(folder.tape());
    store.refresh();
    EXPECT_EQ(store.state(), TapeStore::State::Missing);
    EXPECT_EQ(store.rowCount(), 0u);
}

struct Refusal {
    const char* name;
    // Also gets the folder, so that a case can put a second file beside the tape.
    void (*make)(const fs::path& tape, const fs::path& folder);
    const char* says;
};

TEST(TapeStore, WhatIsNoTapeIsRefusedNamingTheFile) {
    // The ASSERT_EQ in the first lambda returns from that lambda alone; the loop below would still
    // go on to make its store.
    const Refusal refusals[] = {
        {"a FIFO", [](const fs::path& t, const fs::path&) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); },
         "не обычный файл"},
        {"a folder", [](const fs::path& t, const fs::path&) { fs::create_directory(t); }, "не обычный файл"},
        {"a symbolic link",
         [](const fs::path& t, const fs::path& f) {
             // The link leads to a readable regular file, so the refusal must come from the link
             // itself and not from its target.
             write(f / "elsewhere.txt", "ЧУЖОЕ\n");
             fs::create_symlink(f / "elsewhere.txt", t);
         },
         "символическая ссылка"},
        {"unreadable",
         [](const fs::path& t, const fs::path&) {
             write(t, "СТРОКА\n");
             fs::permissions(t, fs::perms::none);
         },
         "Permission denied"},
    };
    for (const auto& refusal : refusals) {
        if (std::string_view(refusal.name) == "unreadable" && ::geteuid() == 0)
            continue; // root reads it all the same
        Folder folder;
        refusal.make(folder.tape(), folder.path());
        TapeStore store(folder.tape());
        // An ordinary blocking open of a FIFO for reading waits for a writer, and none comes here.
        store.refresh(); // returns at once, a FIFO included
        EXPECT_EQ(store.state(), TapeStore::State::Failed) << refusal.name;
        EXPECT_EQ(store.rowCount(), 0u) << refusal.name;
        EXPECT_NE(store.problem().find(folder.tape().string()), std::string::npos) << store.problem();
        EXPECT_NE(store.problem().find(refusal.says), std::string::npos) << store.problem();
    }
}

TEST(TapeStore, StaysWithinItsMemoryLimitWhileFollowing) {
    Folder folder;
    write(folder.tape(), "");
    TapeStore store(folder.tape(), {64 * 1024, 256 * 1024, 512 * 1024});
    store.refresh();
    std::string document;
    for (int line = 0; line < 30; ++line)
        document += emulator::splitLine("СТРОКА " + std::to_string(line), "=1.00") + "\n";
    document += rule() + "\n";
    // 2000 documents of 31 lines make 62,000 lines, far more than 512 KiB can hold, so rows must
    // be dropped from the front while new ones arrive.
    for (int i = 0; i < 2000; ++i) {
        append(folder.tape(), document);
        if (i % 50 == 0)
            store.refresh();
    }
    // The last refresh() in the loop is at i = 1950, which leaves 49 documents for this one.
    store.refresh();
    EXPECT_LE(store.heldBytes(), 512u * 1024);
    EXPECT_TRUE(store.earlierDropped());
    // What was dropped to stay within the limit isn't offered for loading again.
    EXPECT_FALSE(store.hasEarlier());
    EXPECT_EQ(std::string(store.row(store.endRow() - 1).text), rule()) << "the end is kept";
    // Dropping may end just where two documents meet, and a tear left at the front would have
    // nothing before it.
    EXPECT_NE(store.row(store.firstRow()).kind, TapeStore::Kind::Tear) << "the strip starts with paper";
}

// --- the folder ---

TEST(StateFolder, TakesTheNamedFolderAKeptRegisterOrTheDefault) {
    Folder folder;
    EXPECT_EQ(tape::chooseStateFolder(folder.path()).folder, folder.path());
    // A folder with data/drvtest inside it is not taken itself; the inner folder is.
    fs::create_directories(folder.path() / "kept" / "data" / "drvtest");
    EXPECT_EQ(tape::chooseStateFolder(folder.path() / "kept").folder,
              folder.path() / "kept" / "data" / "drvtest");
    const auto missing = tape::chooseStateFolder(folder.path() / "nothing");
    EXPECT_TRUE(missing.folder.empty());
    EXPECT_NE(missing.problem.find("nothing"), std::string::npos) << missing.problem;
    // The emulator's own rule.
    const char* data = std::getenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    // This folder was not created, so the default is given whether or not it exists.
    EXPECT_EQ(tape::chooseStateFolder(std::nullopt).folder, folder.path() / "drvtest");
    // Both sides depend on XDG_DATA_HOME, so they are compared while it still points to the
    // scratch folder.
    EXPECT_EQ(tape::tapeFileIn(tape::chooseStateFolder(std::nullopt).folder), emulator::tapePath());
    if (data != nullptr)
        ::setenv("XDG_DATA_HOME", data, 1);
}
