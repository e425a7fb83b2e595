#pragma once

#include <cstdint>
#include <limits>

namespace driver {

// A sum of money as the driver's properties carry it (a price, a payment,
// cash in or out): a 32-bit number of hundredths (kopecks), part of the
// driver's contract. The bench's amount fields read it and the emulator,
// which serves that contract, refuses a receipt whose total could not be paid
// with it, so both take the limit from here (header only: no link to the
// bench's driver layer).
using PayableHundredths = std::int32_t;
inline constexpr std::int64_t maxPayableHundredths = std::numeric_limits<PayableHundredths>::max();

} // namespace driver
