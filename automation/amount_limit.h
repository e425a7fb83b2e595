#pragma once

#include <cstdint>
#include <limits>

namespace automation {

// A sum of money as the driver's properties carry it (a price, a payment,
// cash in or out): a 32-bit number of hundredths (kopecks). The bench's
// amount fields read it and the emulator refuses a receipt whose total could
// not be paid with it, so both take the limit from here.
using PayableHundredths = std::int32_t;
inline constexpr std::int64_t maxPayableHundredths = std::numeric_limits<PayableHundredths>::max();

} // namespace automation
