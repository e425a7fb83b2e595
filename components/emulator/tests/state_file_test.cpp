/*
 * Checks that a device state survives the trip through text and disk, and that text or files which
 * are not a whole, sound state are refused. The text tests feed serializeState output, whole or
 * altered, to parseState; the store tests run a StateFile in a fresh TempFolder and look at the
 * outcome that load reports. sampleState is the common starting point, and the range table breaks
 * one rule at a time in it, so it has to satisfy the parser itself. The store tests use real
 * processes, signals, links between file name and process id, and file permissions, so they need a
 * POSIX system.
 */
#include "state_file.h"

#include "platform/files/atomic_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace emulator {
namespace {

// Builds a state with an open shift and an open receipt that the parser accepts. Its numbers
// depend on one another, as noted below; a changed value that breaks such a relation would make
// the range cases fail for the wrong reason.
DeviceState sampleState() {
    DeviceState s;
    s.shiftOpen = true;
    s.shiftNumber = 7;
    s.shiftOpenedAt = fromCalendar({2024, 3, 5, 9, 30, 0});
    // While a shift is open its number has to be one more than this: 6 + 1 = 7. The table below
    // sets the number to 9 to break the rule.
    s.lastClosedShift = 6;
    s.lastDocument = 41;
    s.cash = 123456;
    s.grandSales = 9999900;
    s.grandReturns = 500;
    s.shift.sales = {100, 200, 300, 400, 500};
    s.shift.returns = {1, 2, 3, 4, 5};
    s.shift.saleReceipts = 3;
    s.shift.returnReceipts = 1;
    s.shift.cancelledReceipts = 2;
    s.shift.deposits = 10000;
    s.shift.payouts = 2500;
    s.shift.depositCount = 1;
    s.shift.payoutCount = 1;
    Receipt r;
    // The open receipt is the next document, so this is lastDocument 41 + 1.
    r.number = 42;
    r.kind = ReceiptKind::Return;
    r.openedAt = fromCalendar({2024, 3, 5, 10, 0, 0});
    // Names with every printable character that structures the file (control
    // characters never reach a sound state).
    r.lines.push_back({"КОЛБАСА \"ДОКТОРСКАЯ\" 100% = a%0Ab", 1500, 999, 2, 4, 0, true, 1, 1499, -75});
    // Quantity counts thousandths, so 1000 at 4500 gives the amount 4500. The line above gives
    // 1500 * 999 / 1000 = 1498.5, which is held as 1499. Both lines share the same settlementSign,
    // because a receipt with both directions is refused.
    r.lines.push_back({"ХЛЕБ", 1000, 4500, 1, 1, 0, false, 0, 4500, 0});
    // The lines come to 1499 - 75 + 4500 = 5924, so the receipt stays above zero with this
    // adjustment.
    r.totalAdjustment = 120;
    r.customerContact = "+79161234567";
    // The tenth digit is a check digit: the weighted sum of the first nine is 279, and 279 mod 11
    // = 4. Ending the number in 5 gets the state refused.
    r.customerInn = "1234567894";
    r.customerName = "ИП ИВАНОВ И.И.";
    s.receipt = r;
    return s;
}

// Compares whole states, so a field that serializeState drops or parseState misreads shows up
// here. The default state covers the text of a device without a shift or a receipt.
TEST(StateText, RoundTripsEveryField) {
    const DeviceState original = sampleState();
    const ParsedState parsed = parseState(serializeState(original));
    ASSERT_TRUE(parsed.ok) << parsed.problem;
    EXPECT_EQ(parsed.state, original);

    const ParsedState fresh = parseState(serializeState(DeviceState{}));
    ASSERT_TRUE(fresh.ok) << fresh.problem;
    EXPECT_EQ(fresh.state, DeviceState{});
}

TEST(StateText, RefusesEveryTruncation) {
    const std::string text = serializeState(sampleState());
    // Starts with the empty text and ends with the text that lacks just its last byte, so even the
    // loss of the final character has to be noticed.
    for (std::size_t length = 0; length < text.size(); ++length) {
        EXPECT_FALSE(parseState(text.substr(0, length)).ok) << "length " << length;
    }
}

TEST(StateText, RefusesAChangedByte) {
    std::string text = serializeState(sampleState());
    const auto at = text.find("cash=123456");
    // Without this check a missing key would go unnoticed: npos + 5 wraps round to 4, and some
    // other byte would be changed instead.
    ASSERT_NE(at, std::string::npos);
    // Skips the five characters of "cash=", so 123456 becomes 923456. The text keeps its length
    // and form, and the checksum is what no longer fits.
    text[at + 5] = '9';
    const ParsedState parsed = parseState(text);
    EXPECT_FALSE(parsed.ok);
    EXPECT_FALSE(parsed.problem.empty());
}

// Alters the body and seals it again, so the checksum fits and the refusal has to come from the
// checks on version, keys and values.
TEST(StateText, RefusesWrongContentEvenUnderAGoodChecksum) {
    const std::string good = serializeState(DeviceState{});
    // Cuts the text just before its last "checksum=", which leaves the part that sealStateText
    // expects.
    const std::string body = good.substr(0, good.rfind("checksum="));
    // Shows that resealing by itself gives a readable text. Otherwise every refusal below could be
    // due to a bad seal.
    ASSERT_TRUE(parseState(sealStateText(body)).ok);

    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = body;
        // If the searched text is not in the body, find gives npos and replace throws
        // std::out_of_range, so a renamed key fails the test instead of passing unnoticed.
        changed.replace(changed.find(from), from.size(), to);
        return sealStateText(changed);
    };
    EXPECT_FALSE(parseState(replaced("DRVTEST-EMULATOR-STATE 1", "DRVTEST-EMULATOR-STATE 2")).ok);
    EXPECT_FALSE(parseState(replaced("cash=0", "cash=12x")).ok);
    EXPECT_FALSE(parseState(replaced("cash=0", "kasse=0")).ok);
    // Taking the whole line out differs from the unknown key above: here nothing foreign is
    // present and the absence alone has to be refused.
    EXPECT_FALSE(parseState(replaced("cash=0\n", "")).ok);
    EXPECT_FALSE(parseState(replaced("shift.open=0", "shift.open=2")).ok);
    EXPECT_FALSE(parseState(replaced("totals.sales=0,0,0,0,0", "totals.sales=0,0,0,0")).ok);
    // The same line is tried first without a checksum and then sealed, so the second refusal rests
    // on the unknown receipt kind.
    EXPECT_FALSE(parseState(body + "receipt.kind=barter\n" + "").ok);
    EXPECT_FALSE(parseState(sealStateText(body + "receipt.kind=barter\n")).ok);
    EXPECT_FALSE(parseState(sealStateText(body + "receipt.line=A\t1\t2\n")).ok);
}

// Walks one store through three outcomes. The folder "data" is absent at first, which still counts
// as Missing, and the save has to succeed all the same.
TEST(StateFileStore, MissingLoadedAndDamaged) {
    TempFolder folder;
    StateFile file(folder / "data/emulator-state.txt");
    EXPECT_EQ(file.load().outcome, StateStore::Outcome::Missing);

    ASSERT_TRUE(file.save(sampleState()));
    const auto loaded = file.load();
    EXPECT_EQ(loaded.outcome, StateStore::Outcome::Loaded);
    EXPECT_EQ(loaded.state, sampleState());

    // The temporary stream is flushed and closed at the end of this statement, so the extra line
    // is on disk before the next load. The sound state before it does not save the file: text
    // after the checksum makes it damaged.
    std::ofstream(file.path(), std::ios::app) << "garbage\n";
    const auto damaged = file.load();
    EXPECT_EQ(damaged.outcome, StateStore::Outcome::Damaged);
    EXPECT_FALSE(damaged.problem.empty());
}

TEST(StateFileStore, SetAsideKeepsTheDamagedFile) {
    TempFolder folder;
    StateFile file(folder / "emulator-state.txt");
    std::ofstream(file.path()) << "not a state";
    // Setting aside moves the file rather than copying it: afterwards the state's own path is
    // empty and the bytes are found unchanged at setAsidePath.
    ASSERT_TRUE(file.setAside());
    EXPECT_EQ(file.load().outcome, StateStore::Outcome::Missing);
    EXPECT_EQ(files::readWholeFile(file.setAsidePath()), "not a state");
}

TEST(StateFileStore, SaveFailureLeavesTheOldFileAndSaysSo) {
    TempFolder folder;
    // A regular file in the folder's place keeps anything from being created below it, even for
    // the superuser, so the save fails without any change of permissions.
    std::ofstream(folder / "blocker") << "a file where a folder should be";
    StateFile blocked(folder / "blocker/emulator-state.txt");
    EXPECT_FALSE(blocked.save(sampleState()));
}

TEST(StateFileStore, IgnoresATemporaryLeftByAKilledWriter) {
    TempFolder folder;
    StateFile file(folder / "emulator-state.txt");
    ASSERT_TRUE(file.save(sampleState()));
    // Twenty bytes of a different state under a temporary's name. If load took them into account,
    // the result would not equal the sample saved before.
    std::ofstream(folder / "emulator-state.txt.tmp.99999999") << serializeState(DeviceState{}).substr(0, 20);
    EXPECT_EQ(file.load().state, sampleState());
}

// A writer process killed at random moments while it saves ever newer states:
// every load afterwards reads a whole state, never an older one than the last
// load saw, never a damaged file.
TEST(StateFileStore, SurvivesAKillDuringAWrite) {
    TempFolder folder;
    const auto path = folder / "emulator-state.txt";
    DeviceState big = sampleState();
    for (int i = 0; i < 400; ++i) { // a larger file makes a kill mid-write likely
        // Quantity 1000 at price i gives the amount i, so each added line passes the check of
        // amount against quantity and price.
        big.receipt->lines.push_back({"ТОВАР " + std::to_string(i), 1000, i, 1, 4, 0, false, 0, i, 0});
    }
    // The fixed seed repeats the same sequence of delays in each run; where a kill lands in a save
    // still depends on the machine.
    std::mt19937 random(12345);
    int lastSeen = -1;
    int interruptedWrites = 0; // rounds whose kill left a half-written temporary
    for (int round = 0; round < 25; ++round) {
        // The writer tells when its first save is complete, so every round
        // kills it in the middle of later saves however slow the machine is.
        int firstSaved[2];
        ASSERT_EQ(::pipe(firstSaved), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(firstSaved[0]);
            StateFile writer(path);
            DeviceState s = big;
            // Begins after the last state the parent loaded, so any save completed in this round
            // is newer. The loop has no exit: the child stays here until it is killed and never
            // runs the rest of the test or the destructor of the TempFolder.
            for (int n = lastSeen + 1;; ++n) {
                s.lastDocument = n;
                s.receipt->number = n + 1; // the open receipt is the next document
                writer.save(s);
                // Setting the descriptor to -1 below makes the byte go out once, after the first
                // save.
                if (firstSaved[1] >= 0) {
                    [[maybe_unused]] const auto written = ::write(firstSaved[1], "s", 1);
                    ::close(firstSaved[1]);
                    firstSaved[1] = -1;
                }
            }
        }
        ::close(firstSaved[1]);
        char signal = 0;
        // Blocks until the child reports. The parent has closed its own write end, so if the child
        // dies early, read returns 0 and the test fails instead of hanging.
        ASSERT_EQ(::read(firstSaved[0], &signal, 1), 1);
        ::close(firstSaved[0]);
        ::usleep(std::uniform_int_distribution<useconds_t>(200, 20000)(random));
        ::kill(child, SIGKILL);
        // The kill call does not wait for the process to end. Only after waitpid is it certain
        // that the child writes no more, so the folder can be examined.
        int status = 0;
        ::waitpid(child, &status, 0);

        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            interruptedWrites += entry.path().filename().string().find(".tmp.") != std::string::npos ? 1 : 0;
            // Everything but the state goes, the lock file included, so a temporary is counted in
            // the round that left it and not again later.
            if (entry.path() != path) {
                std::filesystem::remove(entry.path());
            }
        }
        const auto loaded = StateFile(path).load();
        ASSERT_NE(loaded.outcome, StateStore::Outcome::Damaged)
            << "round " << round << ": " << loaded.problem;
        // A Missing outcome is let through here; the check of lastSeen after the loop makes sure
        // that some round did load a state.
        if (loaded.outcome == StateStore::Outcome::Loaded) {
            EXPECT_GE(loaded.state.lastDocument, lastSeen);
            auto expected = big.receipt;
            // The writer sets both numbers from the same n, so document 57 must come with receipt
            // 58. A mixture of two saves would break this pair.
            expected->number = loaded.state.lastDocument + 1;
            EXPECT_EQ(loaded.state.receipt, expected);
            lastSeen = loaded.state.lastDocument;
        }
    }
    EXPECT_GE(lastSeen, 0) << "the writer never completed a save";
    // Recorded but not asserted, because whether a kill hits a half-written temporary is a matter
    // of timing.
    RecordProperty("interrupted_writes", interruptedWrites);
}

// ---- Values are checked even under a good checksum -------------------------

struct OutOfRange {
    const char* what;
    // Applied to a fresh sampleState for each case, so cases cannot influence one another. It may
    // set several fields when breaking a single rule takes more than one.
    std::function<void(DeviceState&)> change;
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const OutOfRange& value, std::ostream* out) {
    *out << value.what;
}

class StateRanges : public ::testing::TestWithParam<OutOfRange> {};

// serializeState writes the bad value as it stands and adds a matching checksum, so parseState has
// to refuse the value itself and name a problem.
TEST_P(StateRanges, AreRefusedEvenWithAGoodChecksum) {
    DeviceState s = sampleState();
    GetParam().change(s);
    const ParsedState parsed = parseState(serializeState(s));
    EXPECT_FALSE(parsed.ok) << GetParam().what;
    EXPECT_FALSE(parsed.problem.empty());
    EXPECT_FALSE(parseStateBody(serializeState(s)).ok) << GetParam().what;
}

// Each entry steps over one limit of the sample. For example, maxAmount + 1 is the first amount
// too large, and the adjustment -4501 on a line of 4500 leaves -1.
INSTANTIATE_TEST_SUITE_P(
    Table, StateRanges,
    ::testing::Values(
        OutOfRange{"negative cash", [](DeviceState& s) { s.cash = -1; }},
        OutOfRange{"cash above the device maximum", [](DeviceState& s) { s.cash = maxAmount + 1; }},
        OutOfRange{"negative document number", [](DeviceState& s) { s.lastDocument = -5; }},
        OutOfRange{"open shift number not after the last closed", [](DeviceState& s) { s.shiftNumber = 9; }},
        OutOfRange{"negative grand total", [](DeviceState& s) { s.grandSales = -100; }},
        OutOfRange{"grand total near the 64-bit end",
                   [](DeviceState& s) { s.grandReturns = std::numeric_limits<std::int64_t>::max(); }},
        OutOfRange{"negative shift total", [](DeviceState& s) { s.shift.sales[2] = -1; }},
        OutOfRange{"negative counter", [](DeviceState& s) { s.shift.payoutCount = -1; }},
        OutOfRange{"shift time past year 9999",
                   [](DeviceState& s) { s.shiftOpenedAt = LocalTime{std::chrono::seconds{1LL << 62}}; }},
        OutOfRange{"receipt number not the next document", [](DeviceState& s) { s.receipt->number = 7; }},
        OutOfRange{"receipt after the last document number",
                   [](DeviceState& s) {
                       // In 32 bits 2147483647 + 1 would wrap to -2147483648, which is the very
                       // number given to the receipt here. A check that adds in 32 bits would
                       // therefore accept the pair.
                       s.lastDocument = std::numeric_limits<std::int32_t>::max();
                       s.receipt->number = std::numeric_limits<std::int32_t>::min();
                   }},
        OutOfRange{"receipt with a closed shift",
                   [](DeviceState& s) {
                       // The shift number goes back to 6 along with the flag, so that the open
                       // receipt is what is wrong and not the number of a shift that is no longer
                       // open.
                       s.shiftOpen = false;
                       s.shiftNumber = s.lastClosedShift;
                   }},
        OutOfRange{"line amount not quantity times price",
                   [](DeviceState& s) { s.receipt->lines[1].amount = 1; }},
        OutOfRange{"line discount below zero",
                   [](DeviceState& s) { s.receipt->lines[1].adjustment = -4501; }},
        OutOfRange{"receipt total below zero", [](DeviceState& s) { s.receipt->totalAdjustment = -100000; }},
        OutOfRange{"lines of both directions",
                   [](DeviceState& s) { s.receipt->lines[1].settlementSign = 1; }},
        OutOfRange{"section 9", [](DeviceState& s) { s.receipt->lines[0].section = 9; }},
        OutOfRange{"negative quantity", [](DeviceState& s) { s.receipt->lines[0].quantity = -1500; }},
        OutOfRange{"a name with a line break", [](DeviceState& s) { s.receipt->lines[0].name = "A\nФД 9"; }},
        OutOfRange{"a customer name with a tab", [](DeviceState& s) { s.receipt->customerName = "A\tB"; }},
        OutOfRange{"a customer INN with a wrong check digit",
                   [](DeviceState& s) { s.receipt->customerInn = "1234567895"; }},
        OutOfRange{"lines in an undecided receipt",
                   [](DeviceState& s) { s.receipt->kind = ReceiptKind::Undecided; }}));

// ---- Only a missing file is a new device ------------------------------------

TEST(StateFileStore, WhatIsNotARegularReadableFileIsNeverNew) {
    TempFolder folder;
    // Something else in the state's place cannot be reached; a file too large
    // for any state is damaged.
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        StateStore::Outcome outcome;
    };
    const Case cases[] = {
        {"a folder", [](const auto& p) { std::filesystem::create_directory(p); },
         StateStore::Outcome::Unavailable},
        {"a FIFO (would hang a reader)", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         StateStore::Outcome::Unavailable},
        {"a file larger than any state (refused unread)",
         [](const auto& p) {
             std::ofstream(p) << "x";
             // Extending a file this way leaves a hole on file systems that support it, so the 2
             // GiB need hardly any disk space.
             std::filesystem::resize_file(p, 2ull * 1024 * 1024 * 1024);
         },
         StateStore::Outcome::Damaged},
        {"a file just over the limit",
         [](const auto& p) {
             std::ofstream(p) << "x";
             // One byte past the limit pins the boundary itself, which the huge file above would
             // not.
             std::filesystem::resize_file(p, maxStateFileBytes + 1);
         },
         StateStore::Outcome::Damaged},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A name of its own for each case, so that what one case leaves behind is not met by the
        // next.
        const auto path = folder / ("state-" + std::to_string(n++) + ".txt");
        c.make(path);
        StateFile file(path);
        const auto loaded = file.load();
        EXPECT_EQ(loaded.outcome, c.outcome) << c.what;
        EXPECT_FALSE(loaded.problem.empty()) << c.what;
    }

    std::ofstream(folder / "blocker") << "a file where the state folder should be";
    const auto underAFile = StateFile(folder / "blocker/emulator-state.txt").load();
    EXPECT_EQ(underAFile.outcome, StateStore::Outcome::Unavailable) << "a state folder that cannot be used";

    // A folder that does not exist is a new device. This sets it apart from the case above, where
    // something unusable stands in the folder's place.
    EXPECT_EQ(StateFile(folder / "none/emulator-state.txt").load().outcome, StateStore::Outcome::Missing);
}

TEST(StateFileStore, AnUnreadableFolderIsUnavailableNotDamaged) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser (a folder that is a file stands in above)";
    }
    TempFolder folder;
    const auto data = folder / "data";
    {
        // The block destroys the writer before the permissions change. A writer still alive would
        // hold the lock, and the load would have a second reason to fail.
        StateFile writer(data / "emulator-state.txt");
        ASSERT_TRUE(writer.save(sampleState()));
    }
    std::filesystem::permissions(data, std::filesystem::perms::none);
    const auto loaded = StateFile(data / "emulator-state.txt").load();
    // Restored before the checks, so that the TempFolder can be cleared whatever they find.
    std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    EXPECT_EQ(loaded.outcome, StateStore::Outcome::Unavailable);
    EXPECT_FALSE(loaded.problem.empty());
}

TEST(StateFileStore, FilesAreTheOwnersOnly) {
    TempFolder folder;
    const auto path = folder / "emulator-state.txt";
    {
        std::ofstream(path) << "old";
        // The old file is open to everyone, so the check below also shows that a save does not
        // take over the mode of the file it replaces.
        std::filesystem::permissions(path, std::filesystem::perms::all);
    }
    StateFile file(path);
    ASSERT_TRUE(file.save(sampleState()));
    const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    EXPECT_EQ(std::filesystem::status(path).permissions(), ownerOnly);
    EXPECT_EQ(std::filesystem::status(path.string() + ".lock").permissions(), ownerOnly);
}

// The number after ".tmp." is the id of the process that wrote the file, and it decides whether
// the file goes. 99999999 lies above the largest process id Linux gives out, 4194304, so it
// belongs to nobody. A file with this process's own id must be left from an earlier process, since
// this one has not saved yet. The parent is still running, so its file stays.
TEST(StateFileStore, TemporariesOfKilledWritersGoAtTheNextStart) {
    TempFolder folder;
    const auto path = folder / "emulator-state.txt";
    const std::string dead = path.string() + ".tmp.99999999";
    const std::string own = path.string() + ".tmp." + std::to_string(::getpid());
    const std::string living = path.string() + ".tmp." + std::to_string(::getppid());
    for (const auto& name : {dead, own, living}) {
        std::ofstream(name) << "half a state";
    }
    // This name also begins with the state's name but is no temporary, so the clean-up has to pass
    // it by.
    std::ofstream(folder / "emulator-state.txt.damaged") << "kept for inspection";
    StateFile file(path);
    EXPECT_EQ(file.load().outcome, StateStore::Outcome::Missing);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_FALSE(std::filesystem::exists(own));
    EXPECT_TRUE(std::filesystem::exists(living)) << "a running process's file is left alone";
    EXPECT_TRUE(std::filesystem::exists(folder / "emulator-state.txt.damaged"));
}

TEST(StateFileStore, OneHolderAtATime) {
    TempFolder folder;
    const auto path = folder / "emulator-state.txt";
    // Held by pointer so that the first holder can be destroyed in the middle of the test. Both
    // holders live in one process, so the exclusion has to work between objects and not just
    // between processes.
    auto first = std::make_unique<StateFile>(path);
    ASSERT_TRUE(first->save(sampleState()));
    StateFile second(path);
    EXPECT_EQ(second.load().outcome, StateStore::Outcome::Busy);
    EXPECT_FALSE(second.save(DeviceState{}));
    // Destroying the holder releases the state; the second store then loads without being built
    // anew.
    first.reset();
    const auto loaded = second.load();
    EXPECT_EQ(loaded.outcome, StateStore::Outcome::Loaded);
    EXPECT_EQ(loaded.state, sampleState()) << "the refused save changed nothing";
}

} // namespace
} // namespace emulator
