#pragma once
// drvtest-run's exit statuses, as its usage text tells them (a signal that
// ends the run gives 128 + its number instead).

namespace runner {

inline constexpr int exitMet = 0;           // every step met its expectation; no difference
inline constexpr int exitUnmet = 1;         // a step did not; a difference
inline constexpr int exitBadInput = 2;      // a usage error, a bad input, an output that cannot be written
inline constexpr int exitComponentLost = 3; // a component ended, stopped answering or was never created

} // namespace runner
