// The emulator's state-file loader on arbitrary text. The checksum is skipped
// (random input never carries a good one), so the body reader and its range
// checks see everything. A state it accepts must read back the same after
// writing, and the device must run on it: report, close or cancel the open
// receipt, move cash, answer the state query, with no overflow or other
// undefined behaviour on the way (the sanitizers stop on any).
#include "device.h"
#include "state_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const emulator::ParsedState parsed = emulator::parseStateBody(text);
    if (!parsed.ok) {
        if (parsed.problem.empty()) {
            std::fprintf(stderr, "refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    const emulator::ParsedState again = emulator::parseState(emulator::serializeState(parsed.state));
    if (!again.ok || !(again.state == parsed.state)) {
        std::fprintf(stderr, "an accepted state does not read back: %s\n", again.problem.c_str());
        std::abort();
    }
    runTheDevice(parsed.state);
    return 0;
}
