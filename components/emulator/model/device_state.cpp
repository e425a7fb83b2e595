#include "device_state.h"

#include <numeric>

namespace emulator {

Kopecks Receipt::total() const {
    return std::accumulate(lines.begin(), lines.end(), totalAdjustment,
                           [](Kopecks sum, const ReceiptLine& line) { return sum + line.total(); });
}

bool Receipt::paysOut() const {
    const bool expense = !lines.empty() && lines.front().settlementSign == 1;
    return (kind == ReceiptKind::Return) != expense;
}

Kopecks ShiftTotals::salesTotal() const {
    return std::accumulate(sales.begin(), sales.end(), Kopecks{0});
}

Kopecks ShiftTotals::returnsTotal() const {
    return std::accumulate(returns.begin(), returns.end(), Kopecks{0});
}

} // namespace emulator
