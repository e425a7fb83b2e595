// The emulator's state-file and receipt-journal loaders on arbitrary text.
// Checksums and seals are skipped (random input never carries good ones), so
// the readers and their range checks see everything. A state it accepts must read back the same after
// writing, and the device must run on it: report, close or cancel the open
// receipt, move cash, answer the state query, with no overflow or other
// undefined behaviour on the way (the sanitizers stop on any).
#include "device.h"
#include "receipt_journal.h"
#include "state_check.h"
#include "state_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Keeps the state in memory: the fuzzer never touches the disk.
class MemoryStore : public emulator::StateStore {
public:
    explicit MemoryStore(emulator::DeviceState state) : state_(std::move(state)) {}
    LoadResult load() override { return {Outcome::Loaded, state_, {}}; }
    bool save(const emulator::DeviceState& state) override {
        state_ = state;
        return true;
    }
    bool saveReceiptChange(const emulator::ReceiptChange& change) override {
        return state_.receipt && emulator::applyChange(change, *state_.receipt);
    }
    bool setAside() override { return true; }

private:
    emulator::DeviceState state_;
};

void runTheDevice(const emulator::DeviceState& state) {
    using namespace emulator;
    ManualClock clock{state.shiftOpenedAt + std::chrono::hours{1}};
    MemoryStore store(state);
    MemoryTape tape;
    Device device(Settings{}, clock, store, tape);
    Inputs& in = device.inputs();
    device.queryState();
    in.password = defaultOperatorPassword;
    in.reportType = 0;
    device.shiftReport();
    if (state.receipt) {
        in.discountType = 0;
        in.discountTarget = 1;
        in.discountRate = 5000;
        device.discount();
        in.paymentType = 0;
        in.paymentSum = 2147483647;
        device.closeReceipt();
        in.paymentSum = static_cast<std::int32_t>(
            std::min<Kopecks>(device.state().receipt ? device.state().receipt->total() : 0, 2147483647));
        device.closeReceipt();
        in.paymentType = 1;
        device.closeReceipt();
        device.cancelReceipt();
    }
    in.cashSum = 2147483647;
    device.deposit();
    device.payout();
    device.openReceipt();
    in.goodsName = "ТОВАР";
    in.quantity = 1000;
    in.price = 2147483647;
    device.sale();
    device.cancelReceipt();
    in.reportType = 1;
    device.shiftReport();
    device.openShift();
    device.queryState();
}

// The input is a state file's body, optionally followed by a receipt journal
// from its header line on; the journal is applied to the state's open receipt
// as the loader does, seals unchecked.
constexpr std::string_view journalStart = "DRVTEST-EMULATOR-JOURNAL 1\n";

[[noreturn]] void fail(const char* what, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", what, problem.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find(journalStart);
    const std::string_view text = input.substr(0, split);
    emulator::ParsedState parsed = emulator::parseStateBody(text);
    if (!parsed.ok) {
        if (parsed.problem.empty()) {
            fail("refused without a reason", {});
        }
        return 0;
    }
    if (split != std::string_view::npos && parsed.state.receipt) {
        const auto applied = emulator::applyJournalText(input.substr(split), {}, *parsed.state.receipt,
                                                        emulator::JournalSeals::Unsealed);
        if (!applied.replay.ok) {
            if (applied.replay.problem.empty()) {
                fail("a journal refused without a reason", {});
            }
            return 0;
        }
        if (applied.validLength > input.size() - split) {
            fail("whole groups longer than the journal", std::to_string(applied.validLength));
        }
        // The loader checks the receipt again once the journal is in.
        if (!emulator::stateProblem(parsed.state).empty()) {
            return 0;
        }
    }
    const emulator::ParsedState again = emulator::parseState(emulator::serializeState(parsed.state));
    if (!again.ok || !(again.state == parsed.state)) {
        fail("an accepted state does not read back", again.problem);
    }
    runTheDevice(parsed.state);
    return 0;
}
