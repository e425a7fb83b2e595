// A disk that fills up or fails at any byte and any step of a receipt's life:
// the command that meets it answers error 5 with the cause, never success,
// and the device, started afresh or going on, holds the last register it
// reported: the same document numbers, never a blocked device.
#include "device.h"

#include "platform/files/atomic_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace emulator {
namespace {

namespace fs = std::filesystem;
using Step = WriteFaults::Step;

const LocalTime start = fromCalendar({2024, 3, 5, 9, 30, 0});

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// States compare as their text: a difference reads.
std::string shown(const DeviceState& state) {
    return serializeState(state);
}

std::string ioError() {
    return std::make_error_code(std::errc::io_error).message();
}

std::string noSpace() {
    return std::make_error_code(std::errc::no_space_on_device).message();
}

// A disk that fills up after a number of bytes (and stays full), or fails at
// one step, or at every step from one on; it counts the steps and bytes it
// is asked for either way.
class FaultyDisk final : public WriteFaults {
public:
    enum class Kind { Sound, FullAfterBytes, FailsAtStep, FailsFromStep };
    FaultyDisk() = default;
    FaultyDisk(Kind kind, std::size_t at) : kind_(kind), at_(at) {}

    std::error_code before(Step step, std::size_t& bytes) override {
        const std::size_t index = steps_++;
        const bool write = step == Step::Write;
        std::error_code fault;
        switch (kind_) {
        case Kind::Sound:
            break;
        case Kind::FullAfterBytes:
            if (write && written_ + bytes > at_) {
                bytes = at_ - written_;
                fault = std::make_error_code(std::errc::no_space_on_device);
            }
            break;
        case Kind::FailsAtStep:
        case Kind::FailsFromStep:
            if (index == at_ || (kind_ == Kind::FailsFromStep && index > at_)) {
                bytes /= 2; // a failing write may still put part of its bytes down
                fault = std::make_error_code(std::errc::io_error);
            }
            break;
        }
        if (write && kind_ == Kind::Sound) {
            writes_.push_back({written_, bytes});
        }
        written_ += write ? bytes : 0;
        failures_ += fault ? 1 : 0;
        return fault;
    }
    // Space freed, the fault gone.
    void heal() { kind_ = Kind::Sound; }
    std::size_t steps() const { return steps_; }
    std::size_t failures() const { return failures_; }
    // Where each write of a sound disk began, and its length.
    struct Write {
        std::size_t start;
        std::size_t length;
    };
    const std::vector<Write>& writes() const { return writes_; }
    std::string message() const { return kind_ == Kind::FullAfterBytes ? noSpace() : ioError(); }

private:
    Kind kind_ = Kind::Sound;
    std::size_t at_ = 0;
    std::size_t steps_ = 0;
    std::size_t written_ = 0;
    std::size_t failures_ = 0;
    std::vector<Write> writes_;
};

// A device over its files in a folder, as a process would start it.
struct Bench {
    Bench(const fs::path& data, WriteFaults& disk)
        : store(data / "emulator-state.txt", maxStateFileBytes, disk), tape(data / "emulator-tape.txt", disk),
          device(Settings{}, clock, store, tape) {}
    ManualClock clock{start};
    StateFile store;
    TapeFile tape;
    Device device;
};

Error sell(Device& d, std::int32_t quantity, std::int32_t price, const char* name) {
    Inputs& in = d.inputs();
    in.goodsName = name;
    in.quantity = quantity;
    in.price = price;
    in.section = 1;
    in.paymentMethod = 4;
    in.settlementSign = 0;
    in.isMark = 0;
    in.taxGroup = 0;
    return d.sale();
}

struct Command {
    const char* name;
    std::function<Error(Device&)> run;
};

// A receipt's life and what surrounds it: every kind of write the device
// makes (a whole state, a journal started and appended to, the tape alone).
const std::vector<Command>& receiptLife() {
    static const std::vector<Command> life = {
        {"open the shift", [](Device& d) { return d.openShift(); }},
        {"open a receipt", [](Device& d) { return d.openReceipt(); }},
        {"sell a line", [](Device& d) { return sell(d, 2000, 15000, "ХЛЕБ"); }},
        {"sell another line", [](Device& d) { return sell(d, 1000, 9999, "МОЛОКО"); }},
        {"print a text line",
         [](Device& d) {
             d.inputs().textKind = 0;
             d.inputs().font = 0;
             d.inputs().text = "СПАСИБО";
             return d.printTextLine();
         }},
        {"discount the last line",
         [](Device& d) {
             d.inputs().discountType = 0;
             d.inputs().discountTarget = 0;
             d.inputs().discountRate = 500;
             return d.discount();
         }},
        {"take the customer's e-mail",
         [](Device& d) {
             d.inputs().contactKind = 1;
             d.inputs().text = "a@b.ru";
             return d.inputContact();
         }},
        {"pay in cash with change",
         [](Device& d) {
             d.inputs().paymentType = 0;
             d.inputs().paymentSum = 50000;
             return d.closeReceipt();
         }},
        {"open the next receipt", [](Device& d) { return d.openReceipt(); }},
        {"sell on it", [](Device& d) { return sell(d, 1000, 100, "ЧАЙ"); }},
        {"cancel it", [](Device& d) { return d.cancelReceipt(); }},
    };
    return life;
}

// The lives below sync their state thousands of times: on a memory file
// system, where the machine has one, a sync costs nothing.
fs::path memoryFolder() {
    std::error_code error;
    return fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK | X_OK) == 0
               ? fs::path("/dev/shm")
               : fs::path();
}

std::string tapeText(const fs::path& data) {
    return files::readWholeFile(data / "emulator-tape.txt").value_or("");
}

// The life on a sound disk: the state and the tape after each command, and
// the steps and bytes it takes.
struct Reference {
    std::vector<DeviceState> after;
    std::vector<std::string> tapeAfter;
    std::size_t steps = 0;
    std::vector<FaultyDisk::Write> writes;

    const std::string& tapeBefore(std::size_t command) const {
        static const std::string none;
        return command == 0 ? none : tapeAfter[command - 1];
    }
};

const Reference& reference() {
    static const Reference made = [] {
        Reference r;
        TempFolder folder(memoryFolder());
        FaultyDisk counting;
        Bench bench(folder / "data", counting);
        for (const auto& command : receiptLife()) {
            const Error e = command.run(bench.device);
            EXPECT_EQ(e, Error::None) << command.name << ": " << bench.device.lastErrorDescription();
            r.after.push_back(bench.device.state());
            r.tapeAfter.push_back(tapeText(folder / "data"));
        }
        r.steps = counting.steps();
        r.writes = counting.writes();
        return r;
    }();
    return made;
}

// After the failure: start afresh (the process ends and the next one takes
// the device), or go on with the same device once the disk is sound again.
enum class Then { Restart, GoOn };

// Runs the life on a disk that fails as given and checks every promise.
void lifeOnAFailingDisk(FaultyDisk::Kind kind, std::size_t at, Then then) {
    const Reference& ref = reference();
    const auto& life = receiptLife();
    TempFolder folder(memoryFolder());
    const fs::path data = folder / "data";
    FaultyDisk disk(kind, at);
    auto bench = std::make_unique<Bench>(data, disk);

    std::size_t failed = 0;
    bool committed = false;
    for (; failed < life.size(); ++failed) {
        Device& d = bench->device;
        const DeviceState before = d.state();
        const std::size_t failuresBefore = disk.failures();
        const Error e = life[failed].run(d);
        SCOPED_TRACE(life[failed].name + std::string(": ") + d.lastErrorDescription());
        if (disk.failures() == failuresBefore) {
            ASSERT_EQ(e, Error::None);
            ASSERT_EQ(shown(d.state()), shown(ref.after[failed]));
            continue;
        }
        // The command that met the failure says so, with the system's cause.
        ASSERT_EQ(e, Error::StateWrite) << "a write that failed is never a success";
        EXPECT_TRUE(d.lastErrorDescription().starts_with(description(Error::StateWrite)));
        EXPECT_TRUE(contains(d.lastErrorDescription(), disk.message()));
        // Either nothing changed, or the document was made and only its
        // printing failed (and the command says that).
        committed = d.state() != before;
        if (committed) {
            ASSERT_EQ(shown(d.state()), shown(ref.after[failed]));
            EXPECT_TRUE(contains(d.lastErrorDescription(), "выполнена, но не напечатана"));
        }
        break;
    }
    if (failed == life.size()) {
        ASSERT_EQ(disk.failures(), 0u) << "a failure no command reported";
        return; // the fault lay beyond the life
    }
    SCOPED_TRACE(std::string("failed at ") + life[failed].name);
    const bool tapeCutBack = kind != FaultyDisk::Kind::FailsFromStep; // the cut itself may fail there
    if (tapeCutBack) {
        EXPECT_EQ(tapeText(data), ref.tapeBefore(failed)) << "the tape holds whole documents";
    } else {
        EXPECT_TRUE(tapeText(data).starts_with(ref.tapeBefore(failed)));
    }

    if (then == Then::GoOn) {
        // The disk has room again and the same device goes on: a change to
        // the open receipt still continues what the device holds.
        disk.heal();
        if (bench->device.state().receipt) {
            ASSERT_EQ(sell(bench->device, 1000, 100, "ДОБАВКА"), Error::None)
                << bench->device.lastErrorDescription();
        }
    }
    const DeviceState held = bench->device.state();
    bench.reset();
    FaultyDisk sound;
    bench = std::make_unique<Bench>(data, sound);
    Device& d = bench->device;
    // A fresh device over the same files loads the register the last one
    // held: not blocked, not unreachable, the same document number.
    ASSERT_FALSE(d.isDamaged()) << d.damageProblem();
    ASSERT_FALSE(d.isUnavailable()) << d.unavailableProblem();
    ASSERT_EQ(shown(d.state()), shown(held));
    ASSERT_EQ(d.queryState(), Error::None);
    EXPECT_NE(d.snapshot().mode, static_cast<int>(Mode::Blocked));
    EXPECT_EQ(d.snapshot().currentDocument, held.receipt ? held.receipt->number : held.lastDocument);

    // The rest of the life goes through and ends where the sound one did.
    for (std::size_t next = committed ? failed + 1 : failed; next < life.size(); ++next) {
        ASSERT_EQ(life[next].run(d), Error::None) << life[next].name << ": " << d.lastErrorDescription();
    }
    if (then == Then::Restart) {
        EXPECT_EQ(shown(d.state()), shown(ref.after.back()));
    } else {
        EXPECT_EQ(d.state().lastDocument, ref.after.back().lastDocument);
        EXPECT_FALSE(d.state().receipt.has_value());
    }
    const DeviceState last = d.state();
    bench.reset();
    bench = std::make_unique<Bench>(data, sound);
    EXPECT_EQ(shown(bench->device.state()), shown(last));
}

struct FailureKind {
    const char* name;
    FaultyDisk::Kind kind;
    std::vector<std::size_t> (*points)(const Reference&);
};

// A disk that fills up within a write leaves any part of it: none, a byte,
// half, all but the last byte; every byte offset inside one write is one of
// these (a torn group of the journal, cut anywhere, is read back in
// ReceiptJournalTest.ATornLastGroupIsDroppedAtEveryCut). Past the last
// write the disk never fills.
std::vector<std::size_t> byteOffsets(const Reference& r) {
    std::vector<std::size_t> offsets;
    for (const auto& [begin, length] : r.writes) {
        for (const std::size_t part : {std::size_t{0}, std::size_t{1}, length / 2, length - 1}) {
            if (part < length) {
                offsets.push_back(begin + part);
            }
        }
    }
    offsets.push_back(r.writes.empty() ? 0 : r.writes.back().start + r.writes.back().length);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}

std::vector<std::size_t> everyStep(const Reference& r) {
    std::vector<std::size_t> steps(r.steps + 1);
    std::iota(steps.begin(), steps.end(), std::size_t{0});
    return steps;
}

void PrintTo(const FailureKind& kind, std::ostream* out) {
    *out << kind.name;
}

class WriteFailure : public ::testing::TestWithParam<FailureKind> {};

// Every point of the life: a disk full within every write it makes, or a
// failure at every step it takes (opening a file, writing, syncing,
// renaming, cutting a file back).
TEST_P(WriteFailure, AtEveryPointKeepsTheLastRegister) {
    const Reference& ref = reference();
    ASSERT_GT(ref.writes.size(), 10u);
    for (const std::size_t at : GetParam().points(ref)) {
        for (const Then then : {Then::Restart, Then::GoOn}) {
            SCOPED_TRACE(std::string(GetParam().name) + " at " + std::to_string(at) +
                         (then == Then::Restart ? ", restarted" : ", going on"));
            lifeOnAFailingDisk(GetParam().kind, at, then);
            if (HasFailure()) {
                return; // one point's report is enough to go on
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Disk, WriteFailure,
    ::testing::Values(FailureKind{"full after N bytes", FaultyDisk::Kind::FullAfterBytes, byteOffsets},
                      FailureKind{"failing at one step", FaultyDisk::Kind::FailsAtStep, everyStep},
                      FailureKind{"failing from one step on", FaultyDisk::Kind::FailsFromStep, everyStep}),
    [](const ::testing::TestParamInfo<FailureKind>& info) {
        std::string name;
        for (const char c : std::string(info.param.name)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// ---- A real small file system ----------------------------------------------

constexpr std::size_t smallDiskBytes = 48 * 1024;
constexpr std::size_t pageBytes = 4096;

// A command that failed changed nothing, unless it says it was carried out
// and only its printing failed.
void expectChangedOnlyIfSaid(const Device& d, const DeviceState& before) {
    if (contains(d.lastErrorDescription(), "выполнена, но не напечатана")) {
        EXPECT_NE(shown(d.state()), shown(before)) << d.lastErrorDescription();
    } else {
        EXPECT_EQ(shown(d.state()), shown(before)) << d.lastErrorDescription();
    }
}

// Mounts a small memory file system over the folder in a mount namespace of
// this process's own, so that it goes when the process ends and nobody else
// sees it; the reason when the system does not allow it.
std::string mountSmallDisk(const fs::path& folder) {
    const auto failed = [](const char* what) { return std::string(what) + ": " + std::strerror(errno); };
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            return failed("no mount namespace of its own");
        }
    } else {
        // An ordinary user may mount in a user namespace of its own, where
        // it is the superuser.
        const std::string uid = "0 " + std::to_string(::geteuid()) + " 1";
        const std::string gid = "0 " + std::to_string(::getegid()) + " 1";
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return failed("not the superuser, and no user namespace of its own");
        }
        const auto put = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            const bool ok =
                fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) {
                ::close(fd);
            }
            return ok;
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", uid) ||
            !put("/proc/self/gid_map", gid)) {
            return failed("the user namespace does not map this user");
        }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failed("mounts cannot be made private");
    }
    const std::string options = "size=" + std::to_string(smallDiskBytes) + ",mode=0700";
    if (::mount("drvtest-small", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return failed("no small file system mounted");
    }
    return {};
}

// Receipts of so many lines, as a shop rings them up, on a disk that another
// file (the filler) leaves only so much room on, until a command fails; then
// the device is started afresh, the filler goes, and the device goes on.
// With Then::GoOn the operator first goes on selling on the same device while
// the disk is still full.
void fillTheDisk(const fs::path& disk, std::size_t fillerBytes, int lines, const std::string& goods,
                 Then then) {
    for (const auto& entry : fs::directory_iterator(disk)) {
        fs::remove_all(entry.path());
    }
    std::ofstream(disk / "filler") << std::string(fillerBytes, 'x');
    const fs::path data = disk / "drvtest";
    auto bench = std::make_unique<Bench>(data, systemDisk());

    std::string failedCommand;
    Error failure = Error::None;
    DeviceState before;
    const auto went = [&](const char* name, Error e) {
        if (e != Error::None) {
            failedCommand = name + std::string(": ") + bench->device.lastErrorDescription();
            failure = e;
        }
        return e == Error::None;
    };
    const auto run = [&](const char* name, const std::function<Error(Device&)>& command) {
        before = bench->device.state();
        return went(name, command(bench->device));
    };
    const auto pay = [](Device& d) {
        d.inputs().paymentType = 0;
        d.inputs().paymentSum = 10000000;
        return d.closeReceipt();
    };
    bool going = run("open the shift", [](Device& d) { return d.openShift(); });
    for (int receipt = 0; going && receipt < 100; ++receipt) {
        going = run("open a receipt", [](Device& d) { return d.openReceipt(); });
        for (int line = 0; going && line < lines; ++line) {
            going =
                run("sell", [&goods, line](Device& d) { return sell(d, 1000, 100 + line, goods.c_str()); });
        }
        going = going && run("pay", pay);
    }
    ASSERT_FALSE(going) << "the disk never filled";
    SCOPED_TRACE(failedCommand);
    EXPECT_EQ(failure, Error::StateWrite);
    EXPECT_TRUE(contains(failedCommand, noSpace()));
    expectChangedOnlyIfSaid(bench->device, before);

    if (then == Then::GoOn && bench->device.state().receipt) {
        before = bench->device.state();
        const Error e = sell(bench->device, 1000, 100, "ЕЩЕ ОДИН");
        EXPECT_TRUE(e == Error::None || e == Error::StateWrite) << bench->device.lastErrorDescription();
        if (e != Error::None) {
            expectChangedOnlyIfSaid(bench->device, before);
        }
    }
    // The next start, the disk still full.
    DeviceState held = bench->device.state();
    bench.reset();
    bench = std::make_unique<Bench>(data, systemDisk());
    Device& d = bench->device;
    ASSERT_FALSE(d.isDamaged()) << d.damageProblem();
    ASSERT_FALSE(d.isUnavailable()) << d.unavailableProblem();
    ASSERT_EQ(shown(d.state()), shown(held));
    ASSERT_EQ(d.queryState(), Error::None);
    EXPECT_NE(d.snapshot().mode, static_cast<int>(Mode::Blocked));

    // Room again: the receipt is finished and the register goes on.
    fs::remove(disk / "filler");
    if (d.state().receipt) {
        EXPECT_EQ(sell(d, 1000, 100, "ПОСЛЕДНИЙ"), Error::None) << d.lastErrorDescription();
        EXPECT_EQ(pay(d), Error::None) << d.lastErrorDescription();
    }
    EXPECT_EQ(d.state().lastDocument, held.receipt ? held.receipt->number : held.lastDocument);
    held = d.state();
    bench.reset();
    bench = std::make_unique<Bench>(data, systemDisk());
    EXPECT_EQ(shown(bench->device.state()), shown(held));
}

TEST(SmallFileSystem, ReceiptsThatFillItKeepTheLastRegister) {
    TempFolder folder;
    const fs::path disk = folder / "small";
    fs::create_directory(disk);
    int reasons[2];
    ASSERT_EQ(::pipe(reasons), 0);
    constexpr int skipped = 77;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The mount lives in the child's namespace and goes with it. The
        // child's failures are printed as they happen; its exit code says
        // whether there were any.
        ::close(reasons[0]);
        if (const std::string why = mountSmallDisk(disk); !why.empty()) {
            [[maybe_unused]] const auto written = ::write(reasons[1], why.data(), why.size());
            ::_exit(skipped);
        }
        // The filler takes from two pages to all but two, and receipts and
        // the goods' names vary in length, so that the disk fills in every
        // kind of write: the state's (a short receipt is paid), the
        // journal's and the tape's (a long one is rung up).
        for (std::size_t pages = 2; pages + 2 <= smallDiskBytes / pageBytes && !HasFailure(); ++pages) {
            for (const int lines : {20, 300}) {
                for (const std::size_t nameLength : {std::size_t{4}, maxNameLength}) {
                    for (const Then then : {Then::Restart, Then::GoOn}) {
                        SCOPED_TRACE(std::to_string(pages) + " pages of filler, receipts of " +
                                     std::to_string(lines) + " lines, names of " +
                                     std::to_string(nameLength) +
                                     (then == Then::Restart ? ", restarted" : ", going on"));
                        fillTheDisk(disk, pages * pageBytes, lines, std::string(nameLength, 'N'), then);
                    }
                }
            }
        }
        std::fflush(stdout);
        ::_exit(HasFailure() ? 1 : 0);
    }
    ::close(reasons[1]);
    std::string reason;
    char buffer[256];
    for (ssize_t n; (n = ::read(reasons[0], buffer, sizeof buffer)) > 0;) {
        reason.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(reasons[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == skipped) {
        GTEST_SKIP() << "no small file system to fill: " << reason;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks on the small file system failed (printed above)";
}

} // namespace
} // namespace emulator
