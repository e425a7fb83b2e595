// One device, one holder, across processes: a second process using the same
// state is refused with its own error until the first lets go, and nothing
// it does reaches the state.
#include "device.h"
#include "emulator_component.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace emulator {
namespace {

const LocalTime start = fromCalendar({2024, 3, 5, 9, 30, 0});

// A one-byte message between the two processes.
class Pipe {
public:
    Pipe() {
        if (::pipe(ends_) != 0) {
            ends_[0] = ends_[1] = -1;
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    bool ok() const { return ends_[0] >= 0; }
    bool send(char c) { return ::write(ends_[1], &c, 1) == 1; }
    // 0 when the other side closed without a word (it ended).
    char receive() {
        char c = 0;
        return ::read(ends_[0], &c, 1) == 1 ? c : 0;
    }
    void closeRead() { closeEnd(0); }
    void closeWrite() { closeEnd(1); }

private:
    void closeEnd(int i) {
        if (ends_[i] >= 0) {
            ::close(ends_[i]);
            ends_[i] = -1;
        }
    }
    int ends_[2];
};

// The first process: opens the shift on the state, deposits 10.00 (documents
// 1 and 2), says 'r' (ready) or 'f' (failed), then holds the device until told
// to end or killed.
[[noreturn]] void holdTheDevice(const std::filesystem::path& state, Pipe& ready, Pipe& end) {
    ready.closeRead();
    end.closeWrite();
    ManualClock clock{start};
    StateFile store(state);
    MemoryTape tape;
    Device device(Settings{}, clock, store, tape);
    device.inputs().cashSum = 1000;
    const bool ok = device.openShift() == Error::None && device.deposit() == Error::None;
    ready.send(ok ? 'r' : 'f');
    end.receive();
    ::_exit(0);
}

class TwoProcesses : public ::testing::Test {
protected:
    TempFolder folder;
    std::filesystem::path state = folder / "emulator-state.txt";
    ManualClock clock{start};
    MemoryTape tape;
    Pipe ready;
    Pipe end;
    pid_t holder = -1;

    void startHolder() {
        ASSERT_TRUE(ready.ok() && end.ok());
        holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            holdTheDevice(state, ready, end);
        }
        ready.closeWrite();
        end.closeRead();
        ASSERT_EQ(ready.receive(), 'r') << "the first process could not use the device";
    }
    void waitForHolder() {
        int status = 0;
        ASSERT_EQ(::waitpid(holder, &status, 0), holder);
        holder = -1;
    }
    ~TwoProcesses() override {
        if (holder > 0) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
    }
};

TEST_F(TwoProcesses, TheSecondIsRefusedWhileTheFirstHoldsTheDeviceAndGoesOnAfterIt) {
    startHolder();
    StateFile store(state);
    Device second(Settings{}, clock, store, tape);
    EXPECT_TRUE(second.isBusy());
    EXPECT_EQ(second.queryState(), Error::DeviceBusy);
    EXPECT_EQ(second.openShift(), Error::DeviceBusy);
    second.inputs().cashSum = 500;
    EXPECT_EQ(second.deposit(), Error::DeviceBusy);
    EXPECT_EQ(second.lastError(), Error::DeviceBusy);
    EXPECT_EQ(second.lastErrorDescription(), "ККТ занята другим приложением");
    EXPECT_TRUE(tape.lines().empty()) << "the refused process printed nothing";

    ASSERT_TRUE(end.send('e'));
    waitForHolder();

    ASSERT_EQ(second.deposit(), Error::None);
    EXPECT_EQ(second.state().lastDocument, 3) << "document numbers go on from the first process's 2";
    EXPECT_EQ(second.state().cash, 1500);
    const auto saved = StateFile(folder / "emulator-state.txt").load();
    EXPECT_EQ(saved.outcome, StateStore::Outcome::Busy) << "the second process holds it now";
}

TEST_F(TwoProcesses, AKilledHolderLetsTheDeviceGo) {
    startHolder();
    StateFile store(state);
    Device second(Settings{}, clock, store, tape);
    EXPECT_EQ(second.queryState(), Error::DeviceBusy);

    ::kill(holder, SIGKILL);
    waitForHolder();

    ASSERT_EQ(second.queryState(), Error::None);
    EXPECT_EQ(second.snapshot().currentDocument, 2);
    EXPECT_EQ(second.snapshot().mode, static_cast<int>(Mode::ShiftOpen));
}

// The same through the component, as two bench processes would use it: the
// member table answers 6 and says why.
TEST_F(TwoProcesses, TheComponentAnswersWithTheBusyError) {
    startHolder();
    EmulatorComponent component(
        EmulatorComponent::Files{folder / "emulator.ini", state, folder / "emulator-tape.txt"},
        std::make_unique<ManualClock>(start), ComponentHooks{});
    automation::Variant result;
    automation::Variant description;
    for (auto& member : component.members()) {
        if (member.name == "GetStateVx") {
            result = member.call();
        }
    }
    for (auto& member : component.members()) {
        if (member.name == "DescriptionError") {
            description = member.get();
        }
    }
    EXPECT_EQ(automation::toInt32(result), 6);
    EXPECT_EQ(automation::toUtf8(automation::toText(description)), "ККТ занята другим приложением");
}

} // namespace
} // namespace emulator
