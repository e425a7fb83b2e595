#include "device.h"
#include "receipt_journal.h"
#include "state_file.h"

#include "platform/files/atomic_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace emulator {
namespace {

// A state with an open receipt, saved whole, and the changes that follow it.
class ReceiptJournalTest : public ::testing::Test {
protected:
    // Declared before the holder, so it is destroyed after it and the holder's files have their
    // folder to the end.
    TempFolder folder;
    // The state's holder; a reload is a restart: the holder lets the device
    // go and a new one takes it.
    std::optional<StateFile> holder{std::in_place, folder / "emulator-state.txt"};
    // The expected state. Tests change it in step with what they write and compare it with what a
    // load returns.
    DeviceState state = openReceiptState();

    // The numbers fit together: shift 3 follows closed shift 2, and receipt 18 follows document
    // 17.
    static DeviceState openReceiptState() {
        DeviceState s;
        s.shiftOpen = true;
        s.shiftNumber = 3;
        s.lastClosedShift = 2;
        s.lastDocument = 17;
        Receipt r;
        r.number = 18;
        s.receipt = r;
        return s;
    }
    // Lines as the device makes them: the first one decides the receipt's
    // kind. The names carry the characters the files write escaped.
    static ReceiptChange line(int n) {
        // From the second line on the kind stays unset, so applying the change leaves the
        // receipt's kind alone.
        ReceiptChange change;
        if (n == 1) {
            change.kind = ReceiptKind::Sale;
        }
        change.addedLine =
            ReceiptLine{"ТОВАР=%№" + std::to_string(n), 1000, 100 + n, 1, 4, 0, false, 0, 100 + n, 0};
        return change;
    }
    // Writes the change first and applies it to the expected state after the write succeeded, so
    // the two stay in step. It needs an open receipt in the state. A failed ASSERT here returns
    // from this helper and not from the calling test.
    void record(const ReceiptChange& change) {
        ASSERT_TRUE(store().saveReceiptChange(change));
        ASSERT_TRUE(applyChange(change, *state.receipt));
    }
    StateFile& store() { return *holder; }
    // The path is copied out before the reset, since the holder it is asked from is gone
    // afterwards. The old holder must let the device go before the new one is built on the same
    // path.
    StateFile& restart() {
        const auto path = store().path();
        holder.reset();
        return holder.emplace(path);
    }
    StateStore::LoadResult reload() { return restart().load(); }
    // A journal that is missing or cannot be read gives empty text.
    std::string journalText() { return files::readWholeFile(store().journalPath()).value_or(""); }
    // Replaces the journal behind the store's back. The temporary stream is closed at the end of
    // the statement, so the bytes are in the file before a following load.
    void writeJournal(std::string_view text) {
        std::ofstream(store().journalPath(), std::ios::binary | std::ios::trunc) << text;
    }
};

// Four changes cover a line with a kind, a line without one, a correction to the last line, and
// the total with the customer's details. The customer's texts hold "=", "%", quotes and spaces,
// which must not be mistaken for the file's own marks.
TEST_F(ReceiptJournalTest, EveryKindOfChangeComesBackAfterAReload) {
    ASSERT_TRUE(store().save(state));
    ReceiptChange first = line(1);
    // Replaces the Sale that line(1) sets, so a kind other than the one in the remaining tests is
    // read back too.
    first.kind = ReceiptKind::Return;
    record(first);
    record(line(2));
    ReceiptChange lastLine;
    lastLine.lastLineAdjustment = -15;
    record(lastLine);
    ReceiptChange customer;
    customer.totalAdjustment = 40;
    customer.customerContact = "a=b%c@example.ru";
    customer.customerInn = "1234567894";
    customer.customerName = "ООО \"РОМАШКА\" = 100%";
    record(customer);

    const auto loaded = reload();
    ASSERT_EQ(loaded.outcome, StateStore::Outcome::Loaded) << loaded.problem;
    EXPECT_EQ(loaded.state, state);
    EXPECT_EQ(loaded.state.receipt->lines.size(), 2u);
}

TEST_F(ReceiptJournalTest, AChangeAppendsAndLeavesTheStateFileAsItWas) {
    ASSERT_TRUE(store().save(state));
    const auto stateText = files::readWholeFile(store().path());
    record(line(1));
    // Taken after the first change because that one also starts the journal with an opening group.
    // The second change must then add exactly its own group and nothing else.
    const auto afterOne = journalText().size();
    record(line(2));
    // Compared byte for byte: a receipt change must not rewrite the saved state.
    EXPECT_EQ(files::readWholeFile(store().path()), stateText);
    EXPECT_EQ(journalText().size() - afterOne, journalGroup(line(2)).size());
    EXPECT_EQ(std::filesystem::status(store().journalPath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ReceiptJournalTest, TheStateSavedWhenTheReceiptEndsTakesTheJournalIn) {
    ASSERT_TRUE(store().save(state));
    record(line(1));
    // With the receipt gone the saved state is complete by itself, so the save has to remove the
    // journal and the reload must give a state without a receipt.
    state.receipt.reset();
    ASSERT_TRUE(store().save(state));
    EXPECT_FALSE(std::filesystem::exists(store().journalPath()));
    EXPECT_EQ(reload().state, state);
}

// A kill in the middle of an append leaves any prefix of the last group:
// the groups before it come back whole, the torn one is dropped, and the
// next change follows the last whole group.
TEST_F(ReceiptJournalTest, ATornLastGroupIsDroppedAtEveryCut) {
    ASSERT_TRUE(store().save(state));
    record(line(1));
    const DeviceState whole = state;
    record(line(2));
    const std::string full = journalText();
    const std::size_t lastGroup = full.size() - journalGroup(line(2)).size();
    // The first cut leaves nothing of the last group, and the last cut leaves all of it but one
    // byte. The full length is left out, as that group would be whole.
    for (std::size_t cut = lastGroup; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        writeJournal(full.substr(0, cut));
        StateFile& again = restart();
        const auto loaded = again.load();
        ASSERT_EQ(loaded.outcome, StateStore::Outcome::Loaded) << loaded.problem;
        EXPECT_EQ(loaded.state, whole);
        ASSERT_TRUE(again.saveReceiptChange(line(3)));
        DeviceState expected = whole;
        applyChange(line(3), *expected.receipt);
        EXPECT_EQ(reload().state, expected);
    }
    // Torn inside its first group, the journal holds nothing yet.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, lastGroup - journalGroup(line(1)).size() - 1}) {
        writeJournal(full.substr(0, cut));
        const auto loaded = reload();
        ASSERT_EQ(loaded.outcome, StateStore::Outcome::Loaded) << loaded.problem;
        EXPECT_TRUE(loaded.state.receipt->lines.empty());
    }
}

TEST_F(ReceiptJournalTest, GarbageIsADamagedStateWithItsCause) {
    ASSERT_TRUE(store().save(state));
    record(line(1));
    record(line(2));
    const std::string good = journalText();
    const std::size_t secondGroup = good.size() - journalGroup(line(2)).size();
    std::string flipped = good;
    flipped[secondGroup - 30] ^= 0x01; // inside the first line's group
    std::string badField = good;
    badField.insert(secondGroup, "receipt.line=1\tx\n"
                                 "sealed=" +
                                     textChecksum("receipt.line=1\tx\n") + "\n");
    // Sealed and well formed, but the line's amount is not quantity × price.
    const std::string wrongAmount = "receipt.line=X\t1000\t5\t1\t4\t0\t0\t0\t6\t0\n";
    // Two good lines come before it, so the expected message names position 3.
    const std::string outOfRange = good + wrongAmount + "sealed=" + textChecksum(wrongAmount) + "\n";
    // The key belongs to the state and not to the receipt, so a correct checksum does not help it.
    // After the opening group and two lines it is record 4.
    std::string unknownKey = good;
    unknownKey += "shift.open=0\nsealed=" + textChecksum("shift.open=0\n") + "\n";
    // Each text is paired with the exact message it must give. The two tails after the last group,
    // "hello" and "x", differ from the torn ones above, which were the beginning of a real group.
    const struct {
        const char* what;
        std::string text;
        const char* problem;
    } cases[] = {
        {"a changed byte", flipped, "запись 2 журнала чека повреждена"},
        {"a sealed group that does not read", badField, "неверная запись 3 журнала чека"},
        {"a field that is not the receipt's", unknownKey, "неверная запись 4 журнала чека"},
        {"text after the last group", good + "hello\n", "посторонние данные в конце журнала чека"},
        {"a part line after the last group", good + "x", "посторонние данные в конце журнала чека"},
        {"another format", "JOURNAL 2\nsealed=" + textChecksum("JOURNAL 2\n") + "\n",
         "неизвестный формат журнала чека"},
        {"a line against the device's rules", outOfRange,
         "журнал чека: значение вне допустимого: позиция 3: сумма"},
        {"more than the largest state", good + std::string(maxStateFileBytes, '\0'),
         "журнал чека больше 16 МиБ"},
    };
    // A new holder loads each text, and the checks are EXPECT, so one failing case does not hide
    // the others.
    for (const auto& c : cases) {
        writeJournal(c.text);
        const auto loaded = reload();
        EXPECT_EQ(loaded.outcome, StateStore::Outcome::Damaged) << c.what;
        EXPECT_EQ(loaded.problem, c.problem) << c.what;
    }
}

// Something else in the journal's place is refused, never opened: a FIFO
// would hang a reader or a writer.
TEST_F(ReceiptJournalTest, AJournalThatIsNotARegularFileIsRefused) {
    ASSERT_TRUE(store().save(state));
    ASSERT_EQ(::mkfifo(store().journalPath().c_str(), 0600), 0);
    // The refused change is not applied to the expected state, and the FIFO stays in place for the
    // load that follows.
    EXPECT_FALSE(store().saveReceiptChange(line(1)));
    const auto loaded = reload();
    EXPECT_EQ(loaded.outcome, StateStore::Outcome::Unavailable) << "not read, so not known to be damaged";
    EXPECT_EQ(loaded.problem, "на месте журнала чека " + store().journalPath().string() + " не обычный файл");
}

TEST_F(ReceiptJournalTest, ANewJournalOverALeftoverIsTheOwnersAlone) {
    ASSERT_TRUE(store().save(state));
    // The leftover is no journal at all, and the next line opens it to everyone. The first change
    // after the save has to replace both its content and its permissions.
    writeJournal("left over\n");
    std::filesystem::permissions(store().journalPath(), std::filesystem::perms::all);
    record(line(1));
    EXPECT_EQ(std::filesystem::status(store().journalPath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(reload().state, state);
}

TEST_F(ReceiptJournalTest, TheJournalOfAnEarlierStateIsIgnored) {
    ASSERT_TRUE(store().save(state));
    record(line(1));
    // Kept as text so that it can be put back after the next save, as if the old file had outlived
    // it.
    const std::string earlier = journalText();
    // The receipt is cancelled and another opened; a kill left the old
    // journal in place before the new one started.
    state.receipt->lines.clear();
    state.receipt->kind = ReceiptKind::Undecided;
    // The receipt number stays 18, so the number cannot tell the two receipts apart. The new count
    // makes the saved state differ from the one the old journal was started on.
    ++state.shift.cancelledReceipts;
    ASSERT_TRUE(store().save(state));
    writeJournal(earlier);
    const auto loaded = reload();
    ASSERT_EQ(loaded.outcome, StateStore::Outcome::Loaded) << loaded.problem;
    EXPECT_EQ(loaded.state, state);
}

TEST_F(ReceiptJournalTest, SettingAsideMovesTheJournalToo) {
    ASSERT_TRUE(store().save(state));
    record(line(1));
    // Whole groups followed by junk read as damaged, which gives the test a state to set aside.
    writeJournal(journalText() + "junk\n");
    ASSERT_EQ(store().load().outcome, StateStore::Outcome::Damaged);
    ASSERT_TRUE(store().setAside());
    EXPECT_FALSE(std::filesystem::exists(store().journalPath()));
    // Whatever setting aside added after the state file's name. The journal must get the same
    // ending, so that the two files can be matched later.
    const std::string suffix = store().setAsidePath().string().substr(store().path().string().size());
    EXPECT_TRUE(std::filesystem::exists(store().journalPath().string() + suffix));
    // With both files moved away the store finds no state at all, which is a different outcome
    // from a damaged one.
    EXPECT_EQ(store().load().outcome, StateStore::Outcome::Missing);
}

// A device process killed at random moments while it sells line after line
// into one receipt: every line it reported as sold is there after the kill,
// in order, and the journal never reads as damaged.
TEST(ReceiptJournalKill, EverySoldLineSurvivesAKill) {
    TempFolder folder;
    const auto path = folder / "emulator-state.txt";
    ManualClock clock{fromCalendar({2024, 3, 5, 9, 30, 0})};
    {
        // The block ends the parent's hold on the state before the first child opens the same
        // path.
        StateFile store(path);
        MemoryTape tape;
        Device device(Settings{}, clock, store, tape);
        ASSERT_EQ(device.openShift(), Error::None);
        ASSERT_EQ(device.openReceipt(), Error::None);
    }
    // A fixed seed repeats the same delays from run to run, though the point a kill hits still
    // depends on scheduling.
    std::mt19937 random(2024);
    // The number of lines that must be on disk. It carries over from round to round, because the
    // same receipt goes on growing.
    std::size_t acknowledged = 0;
    int killedMidAppend = 0; // rounds whose kill left a torn group
    for (int round = 0; round < 30; ++round) {
        int sold[2];
        ASSERT_EQ(::pipe(sold), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(sold[0]);
            // The child opens the state itself after the fork, so each round starts from what the
            // previous kill left.
            StateFile store(path);
            MemoryTape tape;
            Device device(Settings{}, clock, store, tape);
            // Numbering goes on from the lines that survived: with 12 in the receipt the next name
            // ends in 12, so names and positions stay equal over all rounds.
            for (std::size_t n = device.state().receipt->lines.size();; ++n) {
                Inputs& in = device.inputs();
                in.goodsName = "ТОВАР " + std::to_string(n);
                in.quantity = 1000;
                in.price = static_cast<std::int32_t>(n % 1000);
                if (const Error e = device.sale(); e == Error::ReceiptFull) {
                    // The receipt holds all it can: say how many, and wait for the kill.
                    const std::uint32_t count = static_cast<std::uint32_t>(n);
                    [[maybe_unused]] const auto written = ::write(sold[1], &count, sizeof count);
                    for (;;) {
                        ::pause();
                    }
                } else if (e != Error::None) {
                    ::_exit(1);
                }
                // Reported after sale() has returned without an error, so a count the parent reads
                // stands for a line that must survive. Line n makes n + 1 lines in the receipt.
                const std::uint32_t count = static_cast<std::uint32_t>(n + 1);
                [[maybe_unused]] const auto written = ::write(sold[1], &count, sizeof count);
            }
        }
        ::close(sold[1]);
        std::uint32_t first = 0;
        // Waits for the first report, so the kill comes while the child sells and not while it
        // starts. A child that ends before reporting closes the pipe, and the short read fails the
        // test.
        ASSERT_EQ(::read(sold[0], &first, sizeof first), static_cast<ssize_t>(sizeof first));
        ::usleep(std::uniform_int_distribution<useconds_t>(100, 5000)(random));
        ::kill(child, SIGKILL);
        // Waiting for the child to end makes sure it no longer holds the state or writes the
        // journal when the parent reads them.
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that met an error in sale() exits with 1 instead of dying from the signal, and
        // is caught here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the seller stopped by itself in round " << round;
        // Drains the counts still in the pipe. With the child dead and the parent's write end
        // closed there is no writer left, so read returns 0 at the end instead of blocking.
        for (std::uint32_t count = first; ::read(sold[0], &count, sizeof count) == sizeof count;) {
            acknowledged = std::max<std::size_t>(acknowledged, count);
        }
        // The loop reads before its body runs, so the first count has not been taken in yet.
        acknowledged = std::max<std::size_t>(acknowledged, first);
        ::close(sold[0]);

        const auto journal = files::readWholeFile(path.string() + ".journal").value_or("");
        // A whole group ends with a line break, so any other last byte marks an append cut short.
        killedMidAppend += journal.empty() || journal.back() == '\n' ? 0 : 1;
        // The temporary holder is gone at the end of the statement, which frees the state for the
        // next round's child.
        const auto loaded = StateFile(path).load();
        ASSERT_EQ(loaded.outcome, StateStore::Outcome::Loaded) << "round " << round << ": " << loaded.problem;
        const auto& lines = loaded.state.receipt->lines;
        // There may be more lines than reported: the kill can fall between the saving of a line
        // and its report.
        ASSERT_GE(lines.size(), acknowledged) << "round " << round << ": a sold line was lost";
        // Matching each name to its position shows a lost, repeated or reordered line, which the
        // count alone would miss.
        for (std::size_t n = 0; n < lines.size(); ++n) {
            ASSERT_EQ(lines[n].name, "ТОВАР " + std::to_string(n)) << "round " << round;
        }
        // A line saved but not reported counts from now on, so later rounds must keep it as well.
        acknowledged = lines.size();
    }
    // Each round waits for a report, and so for at least one new line while there is room. More
    // than 30 lines means that some round sold several before its kill.
    EXPECT_GT(acknowledged, 30u);
    EXPECT_LE(acknowledged, maxReceiptLines) << "no kill takes a receipt past what it holds";
    // Recorded and not asserted, since random kills may all miss the middle of an append.
    RecordProperty("killed_mid_append", killedMidAppend);
}

} // namespace
} // namespace emulator
