// What the device writes reads back, what cannot be reached is not called
// damaged, and no file of the operator's is written through a name someone
// else planted.
#include "device.h"

#include "platform/files/atomic_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace emulator {
namespace {

namespace fs = std::filesystem;

const LocalTime start = fromCalendar({2024, 3, 5, 9, 30, 0});

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Uses lstat, so a link would show its own mode and not that of its target. The mask keeps the
// permission bits with setuid, setgid and sticky and drops the file type. A path that cannot be
// examined gives 0, which matches none of the modes expected in these tests.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

// A device on a state file in its own folder, restarted as a process would be.
class StateSafetyTest : public ::testing::Test {
protected:
    TempFolder folder;
    fs::path data = folder / "data";
    fs::path statePath = data / "emulator-state.txt";
    ManualClock clock{start};
    MemoryTape tape;
    // This limit and the next are handed over when restart builds the store and the device, so a
    // test has to set them before it calls restart.
    std::size_t lineLimit = maxReceiptLines;
    std::uintmax_t journalLimit = maxStateFileBytes;
    std::unique_ptr<Device> device;
    std::unique_ptr<StateFile> store;

    // Drops the device before its store is replaced, because the device works on that store by
    // reference. The assignment destroys the old StateFile, which gives up its lock before the new
    // device is built. What the new device knows then comes from the files alone.
    void restart() {
        device.reset();
        store = std::make_unique<StateFile>(statePath, journalLimit);
        device = std::make_unique<Device>(Settings{}, clock, *store, tape, lineLimit);
    }
    Device& d() { return *device; }
    // Sets each input that a sale takes here, so nothing is carried over from an earlier command.
    // Quantity 1000 is one whole unit, which makes the line cost exactly the price.
    Error sell(std::int32_t price, const std::string& name = "ТОВАР") {
        Inputs& in = d().inputs();
        in.goodsName = name;
        in.quantity = 1000;
        in.price = price;
        in.section = 1;
        in.paymentMethod = 4;
        in.settlementSign = 0;
        in.isMark = 0;
        in.taxGroup = 0;
        return d().sale();
    }
    Error close(std::int32_t sum) {
        d().inputs().paymentType = 0;
        d().inputs().paymentSum = sum;
        return d().closeReceipt();
    }
    // Type 1 raises the amount instead of lowering it. The rate counts hundredths of a percent, so
    // 1 means 0.01 %.
    Error surcharge(std::int32_t rate) {
        d().inputs().discountType = 1;
        d().inputs().discountTarget = 1;
        d().inputs().discountRate = rate;
        return d().discount();
    }
    // A failed ASSERT leaves only this helper and not the test that called it, so the test goes on
    // after the failure is recorded.
    void openShiftAndReceipt() {
        ASSERT_EQ(d().openShift(), Error::None);
        ASSERT_EQ(d().openReceipt(), Error::None);
    }
};

// ---- A receipt never outgrows what reads back -------------------------------

TEST_F(StateSafetyTest, AFullReceiptRefusesTheNextLineAndStillClosesOrCancelsAfterARestart) {
    lineLimit = 40;
    restart();
    // Goes through the whole sequence twice on the same state file, once for each way to end a
    // full receipt.
    for (const bool closing : {true, false}) {
        openShiftAndReceipt();
        for (std::size_t i = 0; i < lineLimit; ++i) {
            ASSERT_EQ(sell(100), Error::None) << i;
        }
        EXPECT_EQ(sell(100), Error::ReceiptFull);
        EXPECT_TRUE(contains(d().lastErrorDescription(), "закройте или отмените чек"))
            << d().lastErrorDescription();
        EXPECT_EQ(d().state().receipt->lines.size(), lineLimit) << "the refused line is not kept";

        // The receipt is still open and full at this point, so the new device has to read all of
        // its lines back from disk.
        restart();
        ASSERT_FALSE(d().isDamaged()) << d().damageProblem();
        ASSERT_TRUE(d().state().receipt.has_value());
        EXPECT_EQ(sell(100), Error::ReceiptFull) << "the limit holds after a restart too";
        if (closing) {
            // Forty lines of 100 make 4000, so the payment is exact.
            EXPECT_EQ(close(4000), Error::None);
        } else {
            EXPECT_EQ(d().cancelReceipt(), Error::None);
        }
        EXPECT_FALSE(d().state().receipt.has_value());
        // Report type 1 closes the shift. Without it the openShift of the second pass would meet a
        // shift that is already open.
        d().inputs().reportType = 1;
        d().inputs().password = defaultOperatorPassword;
        ASSERT_EQ(d().shiftReport(), Error::None);
    }
}

// The longest lines a full receipt can hold, in the state file and in the
// journal, stay within what the reader takes.
TEST(ReceiptLimits, TheLargestReceiptReadsBack) {
    DeviceState s;
    s.shiftOpen = true;
    s.shiftNumber = 1;
    // One below the largest 32-bit number, so that the open receipt can be the next document and
    // both numbers have ten digits.
    s.lastDocument = 2147483646;
    Receipt r;
    r.number = 2147483647;
    r.kind = ReceiptKind::Sale;
    std::string longestName;
    for (std::size_t i = 0; i < maxNameLength; ++i) {
        // The parser accepts this name below, so maxNameLength counts characters and not bytes:
        // the name takes four times that many bytes.
        longestName += "\xF0\x9F\x98\x80"; // four bytes in UTF-8
    }
    // Price, amount and adjustment are as long as a 32-bit number gets. The adjustment takes the
    // whole amount back, so each line comes to 0 and the total stays within its limit however many
    // lines there are.
    const ReceiptLine line{longestName, 1000, 2147483647, 8, 7, 0, true, 5, 2147483647, -2147483647};
    r.lines.assign(maxReceiptLines, line);
    s.receipt = r;

    const std::string text = serializeState(s);
    EXPECT_LE(text.size(), maxStateFileBytes);
    const ParsedState parsed = parseState(text);
    ASSERT_TRUE(parsed.ok) << parsed.problem;
    EXPECT_EQ(parsed.state, s);
    ReceiptChange change;
    change.addedLine = line;
    // Multiplies the size of one journalled sale by the number of lines a receipt may have. That
    // has to fit in half the limit, and the other half is left for other changes.
    EXPECT_LE(journalGroup(change).size() * maxReceiptLines, maxStateFileBytes / 2)
        << "the journal of a full receipt leaves room for its discounts";
}

TEST_F(StateSafetyTest, AJournalAtItsLimitRefusesTheChangeAndStaysReadable) {
    // The name of each sale alone takes 100 bytes, so no more than 40 sales fit into 4096. The
    // bound of 100 in the loop is reached only if the limit is not applied.
    journalLimit = 4096;
    restart();
    openShiftAndReceipt();
    Error last = Error::None;
    int sold = 0;
    // Keeps the error that ended the loop, while sold counts only the sales that went through.
    while ((last = sell(100, std::string(100, 'N'))) == Error::None) {
        ++sold;
        ASSERT_LT(sold, 100) << "the journal never filled";
    }
    EXPECT_EQ(last, Error::StateWrite);
    EXPECT_TRUE(contains(d().lastErrorDescription(), "журнал чека заполнен")) << d().lastErrorDescription();
    EXPECT_LE(fs::file_size(store->journalPath()), journalLimit);

    restart();
    ASSERT_FALSE(d().isDamaged()) << d().damageProblem();
    ASSERT_FALSE(d().isUnavailable()) << d().unavailableProblem();
    // The refused sale must leave no trace in the journal, neither a whole line nor part of one,
    // or this count would differ or the state would be damaged.
    EXPECT_EQ(d().state().receipt->lines.size(), static_cast<std::size_t>(sold));
    // Closing has to work although the journal takes no more changes; otherwise a receipt that
    // filled it could not be paid.
    EXPECT_EQ(close(sold * 100), Error::None);
}

// ---- A receipt that can never be paid is not built --------------------------

TEST_F(StateSafetyTest, ATotalBeyondWhatAPaymentCarriesIsRefused) {
    restart();
    openShiftAndReceipt();
    constexpr std::int32_t largest = 2147483647; // the payment's own limit
    // Pins the constant to the figure used below, so that a changed limit is noticed here and not
    // as an odd failure further on.
    ASSERT_EQ(maxPayable, largest);
    ASSERT_EQ(sell(largest - 100), Error::None);
    // 2147483547 + 101 = 2147483648, one more than a payment can carry.
    EXPECT_EQ(sell(101), Error::AmountOverflow);
    EXPECT_TRUE(contains(d().lastErrorDescription(), "такой чек не оплатить")) << d().lastErrorDescription();
    EXPECT_EQ(surcharge(1), Error::AmountOverflow) << "a surcharge of 0.01 % adds more than 1.00";
    // Lands exactly on the limit. This works only if the refused sale and the refused surcharge,
    // about 214748 against the 100 still free, added nothing.
    ASSERT_EQ(sell(100), Error::None);
    EXPECT_EQ(d().state().receipt->total(), largest);
    EXPECT_EQ(close(largest), Error::None) << "the largest total is paid";
}

// ---- What cannot be reached is not damaged ----------------------------------

TEST_F(StateSafetyTest, AFolderInTheLockFilesPlaceIsAWriteErrorAndNothingIsReset) {
    restart();
    ASSERT_EQ(d().openShift(), Error::None);
    d().inputs().cashSum = 500000;
    ASSERT_EQ(d().deposit(), Error::None);
    // Device and store are let go first, so the lock is free and the file is at rest when its
    // content is taken for comparison.
    device.reset();
    store.reset();
    const std::string intact = *files::readWholeFile(statePath);
    fs::remove(statePath.string() + ".lock");
    // A folder cannot be opened for writing as a lock file, not even by the superuser, so this
    // test needs no exception for root.
    fs::create_directory(statePath.string() + ".lock");

    restart();
    EXPECT_FALSE(d().isDamaged()) << "nothing was read, so nothing is known to be damaged";
    EXPECT_TRUE(d().isUnavailable());
    EXPECT_EQ(d().queryState(), Error::StateWrite) << "the state query says the same";
    EXPECT_TRUE(contains(d().lastErrorDescription(), "файл блокировки")) << d().lastErrorDescription();
    EXPECT_EQ(d().openReceipt(), Error::StateWrite);
    EXPECT_FALSE(d().discardDamagedState()) << "no reset is offered for a state that was not read";
    EXPECT_EQ(files::readWholeFile(statePath), intact);

    fs::remove(statePath.string() + ".lock");
    // The device is the same object as before. It reads the state again by itself once the
    // obstacle is gone, without a restart.
    EXPECT_EQ(d().queryState(), Error::None) << "the next command tries again";
    EXPECT_EQ(d().state().cash, 500000);
    EXPECT_EQ(d().snapshot().currentDocument, 2);
}

TEST_F(StateSafetyTest, AReadOnlyOrUnreachableStateIsAWriteErrorWithItsCause) {
    if (::geteuid() == 0) {
        GTEST_SKIP()
            << "permissions do not stop the superuser (a folder in the lock's place stands in above)";
    }
    restart();
    ASSERT_EQ(d().openShift(), Error::None);
    device.reset();
    store.reset();
    const std::string intact = *files::readWholeFile(statePath);
    // With the lock file gone, the store has to create it anew, which a read-only folder prevents.
    // An existing lock file could still be opened there, and the expected cause would not appear.
    fs::remove(statePath.string() + ".lock");

    struct Case {
        const char* what;
        fs::path changed;
        fs::perms perms;
        // A piece of the error description that tells which obstacle was met.
        const char* cause;
    };
    const Case cases[] = {
        {"a read-only data folder", data, fs::perms::owner_read | fs::perms::owner_exec, "файл блокировки"},
        {"a data folder that cannot be entered", data, fs::perms::none, "файл блокировки"},
        {"a state file that cannot be read", statePath, fs::perms::none, "не читается"},
    };
    for (const auto& c : cases) {
        const auto before = fs::status(c.changed).permissions();
        fs::permissions(c.changed, c.perms);
        restart();
        // The answers are collected while the permissions are still changed and checked after they
        // are restored, because reading the state file for the comparison needs access again.
        const bool unavailable = d().isUnavailable();
        const Error query = d().queryState();
        const std::string description = d().lastErrorDescription();
        const bool reset = d().discardDamagedState();
        fs::permissions(c.changed, before);
        EXPECT_TRUE(unavailable) << c.what;
        EXPECT_FALSE(d().isDamaged()) << c.what;
        EXPECT_EQ(query, Error::StateWrite) << c.what;
        EXPECT_TRUE(contains(description, c.cause)) << c.what << ": " << description;
        EXPECT_FALSE(reset) << c.what;
        EXPECT_EQ(files::readWholeFile(statePath), intact) << c.what;
        // The case with the unreadable state file can get as far as making the lock, so it is
        // removed for the next case. Removing a file that is not there is no error.
        fs::remove(statePath.string() + ".lock");
    }

    // A state that becomes read-only while the device holds it: the command
    // fails with the cause and the device stays as it was.
    restart();
    ASSERT_EQ(d().openReceipt(), Error::None);
    ASSERT_EQ(sell(100), Error::None);
    // Files in the folder can still be read, but none can be created or renamed, so the whole save
    // that closes a receipt cannot make its temporary.
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    const Error closed = close(100);
    const std::string description = d().lastErrorDescription();
    fs::permissions(data, fs::perms::owner_all);
    EXPECT_EQ(closed, Error::StateWrite);
    EXPECT_TRUE(contains(description, "не записан")) << description;
    // The payment was not recorded, so the receipt has to stay open in memory as well; otherwise
    // the device and its file would disagree.
    EXPECT_TRUE(d().state().receipt.has_value());
}

// Damages the state three times in a row and resets each time. Each reset has to find a name not
// used before, or it would overwrite the evidence of an earlier one.
TEST_F(StateSafetyTest, AResetNeverReplacesAnEarlierCopy) {
    restart();
    std::vector<fs::path> copies;
    for (const char* content : {"first damaged state", "second damaged state", "third damaged state"}) {
        device.reset();
        store.reset();
        std::ofstream(statePath, std::ios::trunc) << content;
        // The journal is spoiled together with the state, to see that a reset moves both.
        std::ofstream(statePath.string() + ".journal", std::ios::trunc) << content;
        restart();
        ASSERT_TRUE(d().isDamaged());
        ASSERT_TRUE(d().discardDamagedState());
        copies.push_back(store->setAsidePath());
        EXPECT_EQ(files::readWholeFile(copies.back()), content);
        // What setAsidePath adds to the state's path. The journal's copy has to end in the same
        // suffix, so that the two files of one reset can be matched later.
        const std::string suffix = copies.back().string().substr(statePath.string().size());
        EXPECT_TRUE(suffix.starts_with(".damaged-2")) << suffix;
        EXPECT_EQ(files::readWholeFile(statePath.string() + ".journal" + suffix), content);
    }
    EXPECT_EQ(files::readWholeFile(copies[0]), "first damaged state") << "kept after the later resets";
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_NE(copies[1], copies[2]);
    EXPECT_FALSE(fs::exists(statePath));
}

// ---- Nobody else's hand in the operator's files -----------------------------

class FileModeMask {
public:
    // The mask belongs to the whole process, and umask returns the one it replaces. The destructor
    // puts that back even when a failed ASSERT leaves the test early, so later tests are not
    // affected.
    explicit FileModeMask(mode_t mask) : old_(::umask(mask)) {}
    ~FileModeMask() { ::umask(old_); }

private:
    mode_t old_;
};

TEST_F(StateSafetyTest, FoldersAndFilesAreTheOwnersWhateverTheMask) {
    // Mask 0 removes nothing, so a file created with too wide a mode would show. Mask 0277 removes
    // too much: 0700 becomes 0500 and 0600 becomes 0400, so the right modes come out only if they
    // are set explicitly after creation.
    for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
        const FileModeMask wide(mask);
        // to_string writes the mask in decimal, so 0277 gives the folder "mask-191". None of the
        // three levels exists yet, and each one the store creates is checked below.
        data = folder / ("mask-" + std::to_string(mask)) / "nested" / "drvtest";
        statePath = data / "emulator-state.txt";
        restart();
        ASSERT_EQ(d().openShift(), Error::None) << d().lastErrorDescription();
        ASSERT_EQ(d().openReceipt(), Error::None);
        ASSERT_EQ(sell(100), Error::None);
        TapeFile tapeFile(data / "emulator-tape.txt");
        tapeFile.print({"ЧЕК"});
        for (const fs::path& made : {data, data.parent_path(), data.parent_path().parent_path()}) {
            EXPECT_EQ(modeOf(made), 0700u) << made << " under mask " << mask;
        }
        for (const char* name : {"emulator-state.txt", "emulator-state.txt.journal",
                                 "emulator-state.txt.lock", "emulator-tape.txt"}) {
            EXPECT_EQ(modeOf(data / name), 0600u) << name << " under mask " << mask;
        }
    }
}

TEST_F(StateSafetyTest, AnEarlierTapeIsMadeTheOwnersOnly) {
    fs::create_directories(data);
    std::ofstream(data / "emulator-tape.txt") << "earlier\n";
    // Mode 0644, as an ordinary file often has. Printing has to narrow it to 0600 and still append
    // to the text already there.
    fs::permissions(data / "emulator-tape.txt", fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
    TapeFile(data / "emulator-tape.txt").print({"ЧЕК"});
    EXPECT_EQ(modeOf(data / "emulator-tape.txt"), 0600u);
    EXPECT_EQ(files::readWholeFile(data / "emulator-tape.txt"), "earlier\nЧЕК\n");
}

TEST_F(StateSafetyTest, AFolderOthersCanWriteToIsRefusedAndSaysSo) {
    restart();
    ASSERT_EQ(d().openShift(), Error::None);
    device.reset();
    store.reset();
    for (const auto others : {fs::perms::others_write, fs::perms::group_write}) {
        const std::string intact = *files::readWholeFile(statePath);
        // Gives the modes 0702 and 0720 in turn; write access for either others or the group is
        // enough for a refusal.
        fs::permissions(data, fs::perms::owner_all | others);
        restart();
        EXPECT_TRUE(d().isUnavailable());
        EXPECT_FALSE(d().isDamaged());
        EXPECT_EQ(d().openReceipt(), Error::StateWrite);
        EXPECT_TRUE(contains(d().lastErrorDescription(), "могут писать другие пользователи"))
            << d().lastErrorDescription();
        EXPECT_EQ(files::readWholeFile(statePath), intact);
        fs::permissions(data, fs::perms::owner_all);
        EXPECT_EQ(d().openReceipt(), Error::None) << "taken once the folder is private again";
        // Leaves no open receipt behind, because the second pass has to open one again.
        ASSERT_EQ(d().cancelReceipt(), Error::None);
        device.reset();
        store.reset();
    }
}

// Another user who could plant a link in the folder (the state folder is
// refused when others can write to it; a link planted by the operator's own
// account stands in for them here) never gets a file of the operator's written.
TEST_F(StateSafetyTest, APlantedLinkIsNeverWrittenThrough) {
    restart();
    ASSERT_EQ(d().openShift(), Error::None);
    const fs::path victim = folder / "operators-file.txt";
    // Writes the target anew for each attempt, so one check cannot hide behind another. Whatever
    // holds the name is removed first, since create_symlink fails on an existing one.
    const auto plantAt = [&](const fs::path& name) {
        std::ofstream(victim, std::ios::trunc) << "precious";
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::others_read);
        fs::remove(name);
        fs::create_symlink(victim, name);
    };
    const auto victimUntouched = [&](const char* what) {
        EXPECT_EQ(files::readWholeFile(victim), "precious") << what;
        // The mode matters as well as the text: narrowing permissions through the link would turn
        // 0644 into 0600 without touching the content.
        EXPECT_EQ(modeOf(victim), 0644u) << what;
    };

    // The temporary of a whole save.
    plantAt(statePath.string() + ".tmp." + std::to_string(::getpid()));
    // Opening a receipt saves the whole state through a temporary with this process's id in its
    // name, which is where the link was put. The command succeeds, so the link is got rid of and
    // not followed.
    ASSERT_EQ(d().openReceipt(), Error::None);
    victimUntouched("the state's temporary");
    // symlink_status looks at the name itself. Had the planted link been renamed into place, the
    // state would now be a link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(statePath))) << "the state is a file of its own";

    // The receipt's journal, made when the first change comes.
    plantAt(store->journalPath());
    // Unlike the temporary, a link in the journal's place makes the command fail.
    EXPECT_EQ(sell(100), Error::StateWrite);
    victimUntouched("the journal");
    fs::remove(store->journalPath());
    ASSERT_EQ(sell(100), Error::None);

    // The tape.
    plantAt(data / "emulator-tape.txt");
    TapeFile(data / "emulator-tape.txt").print({"ЧЕК"});
    victimUntouched("the tape");

    restart();
    ASSERT_FALSE(d().isDamaged()) << d().damageProblem();
    // One line and not two: the sale refused because of the link was not kept.
    EXPECT_EQ(d().state().receipt->lines.size(), 1u);
}

// A link in the place of the state file or the journal is never read
// through: whatever it points to (here a register of another device, at
// document 1098) is no state of this device's. The command says which file it
// is, and the device goes on once the link is gone.
TEST_F(StateSafetyTest, ALinkInPlaceOfTheStateOrTheJournalIsRefusedNotFollowed) {
    restart();
    openShiftAndReceipt();
    ASSERT_EQ(sell(100), Error::None);
    // Includes the sale that is recorded in the journal, so the comparison at the end of each case
    // needs both files back in place.
    const DeviceState own = d().state();
    device.reset();
    store.reset();

    DeviceState foreign = own;
    // 1097 and 1098 keep the rule that an open receipt is the next document. The foreign state is
    // therefore sound and would be loaded if the link were followed.
    foreign.lastDocument = 1097;
    foreign.receipt->number = 1098;
    const struct {
        const char* what;
        fs::path file;
        // For the journal this is the device's own valid content, so only the link itself can be
        // the reason for the refusal.
        std::string foreignContent;
    } cases[] = {
        {"the state file", statePath, serializeState(foreign)},
        {"the receipt journal", statePath.string() + ".journal",
         *files::readWholeFile(statePath.string() + ".journal")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path elsewhere = folder / "elsewhere.txt";
        std::ofstream(elsewhere, std::ios::trunc) << c.foreignContent;
        const fs::path kept = c.file.string() + ".kept";
        // The real file is moved away and not deleted, so that it can be put back and the device
        // can go on with it.
        fs::rename(c.file, kept);
        fs::create_symlink(elsewhere, c.file);

        restart();
        EXPECT_TRUE(d().isUnavailable());
        EXPECT_FALSE(d().isDamaged()) << "nothing was read, so nothing is damaged";
        EXPECT_EQ(d().queryState(), Error::StateWrite);
        EXPECT_TRUE(contains(d().lastErrorDescription(), c.file.string())) << d().lastErrorDescription();
        EXPECT_TRUE(contains(d().lastErrorDescription(), "символическая ссылка"))
            << d().lastErrorDescription();
        EXPECT_NE(d().snapshot().currentDocument, 1098) << "another device's register is not loaded";
        EXPECT_EQ(sell(100), Error::StateWrite);
        EXPECT_EQ(files::readWholeFile(elsewhere), c.foreignContent)
            << "what the link points to is untouched";

        fs::remove(c.file);
        fs::rename(kept, c.file);
        EXPECT_EQ(d().queryState(), Error::None) << "the next command tries again";
        // Equal to the state before the link, so the sale refused in between left nothing in
        // memory or on disk.
        EXPECT_EQ(d().state(), own);
        device.reset();
        store.reset();
    }
}

// A link in the place of the tape refuses a command that prints before it
// changes anything: the document is not made and then lost unprinted.
TEST_F(StateSafetyTest, ALinkInPlaceOfTheTapeFailsTheCommandThatPrints) {
    const fs::path tapePath = data / "emulator-tape.txt";
    const fs::path elsewhere = folder / "elsewhere.txt";
    std::ofstream(elsewhere) << "someone else's text\n";
    // Built by hand because restart would connect the device to the tape in memory, and this test
    // needs one in a file.
    store = std::make_unique<StateFile>(statePath);
    TapeFile tapeFile(tapePath);
    device = std::make_unique<Device>(Settings{}, clock, *store, tapeFile);
    // The link appears after the device is built, so the tape has to be examined when a command is
    // about to print and not just at the start.
    fs::create_symlink(elsewhere, tapePath);

    EXPECT_EQ(d().openShift(), Error::StateWrite);
    EXPECT_TRUE(contains(d().lastErrorDescription(), tapePath.string())) << d().lastErrorDescription();
    EXPECT_TRUE(contains(d().lastErrorDescription(), "символическая ссылка")) << d().lastErrorDescription();
    EXPECT_FALSE(d().state().shiftOpen) << "nothing changed";
    EXPECT_EQ(d().queryState(), Error::None) << "a command that prints nothing still answers";
    EXPECT_EQ(files::readWholeFile(elsewhere), "someone else's text\n");
    // print returns a description of the problem, which is empty when the text was written.
    EXPECT_FALSE(tapeFile.print({"ЧЕК"}).empty()) << "printing through the link is refused too";

    fs::remove(tapePath);
    EXPECT_EQ(d().openShift(), Error::None);
    // With the link gone, the tape is created as a file of its own and holds the report of the
    // shift opening.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tapePath)));
    EXPECT_TRUE(contains(*files::readWholeFile(tapePath), "ОТКРЫТИИ СМЕНЫ"))
        << *files::readWholeFile(tapePath);
    device.reset(); // before the tape it prints on
}

} // namespace
} // namespace emulator
