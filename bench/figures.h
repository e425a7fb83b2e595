#pragma once
// Printing a benchmark's figures next to their targets, the same way for
// every benchmark program.

#include <cstdio>
#include <string>

namespace bench {

// One line: what was measured, its value, the target and whether it is met.
inline void printFigure(const std::string& figure, double value, const char* unit, double target) {
    std::printf("%-46s %10.3f %-4s  target <= %-8g %s\n", figure.c_str(), value, unit, target,
                value <= target ? "met" : "MISSED");
}

inline void printInformation(const std::string& figure, double value, const char* unit) {
    std::printf("%-46s %10.3f %-4s  (no target)\n", figure.c_str(), value, unit);
}

} // namespace bench
