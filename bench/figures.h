#pragma once
// Printing a benchmark's figures next to their targets, the same way for
// every benchmark program.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// One line: what was measured, its value, the target and whether it is met.
inline void printFigure(const std::string& figure, double value, const char* unit, double target) {
    std::printf("%-46s %10.3f %-4s  target <= %-8g %s\n", figure.c_str(), value, unit, target,
                value <= target ? "met" : "MISSED");
}

inline void printInformation(const std::string& figure, double value, const char* unit) {
    std::printf("%-46s %10.3f %-4s  (no target)\n", figure.c_str(), value, unit);
}

// A figure measured several times: its median and the middle half of the
// values (the interquartile range), which says how far to trust the median.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
    std::size_t count = 0;
};

inline Spread spreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const auto at = [&values](double fraction) {
        const double position = fraction * static_cast<double>(values.size() - 1);
        const auto below = static_cast<std::size_t>(position);
        const auto above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
    };
    return {at(0.5), at(0.25), at(0.75), values.size()};
}

// Two things measured in alternation, pair by pair: the ratio of each pair,
// so that a load on the machine that slows both cancels out.
inline Spread pairedRatios(const std::vector<double>& measured, const std::vector<double>& reference) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(measured.size(), reference.size()); ++i) {
        if (reference[i] > 0) {
            ratios.push_back(measured[i] / reference[i]);
        }
    }
    return spreadOf(ratios);
}

inline void printSpread(const std::string& figure, const Spread& s, const char* unit, double target) {
    std::printf("%-46s %10.3f %-4s  spread %.3f-%.3f (%zu)  target <= %-6g %s\n", figure.c_str(), s.median,
                unit, s.low, s.high, s.count, target, s.count > 0 && s.median <= target ? "met" : "MISSED");
}

inline void printSpreadInformation(const std::string& figure, const Spread& s, const char* unit) {
    std::printf("%-46s %10.3f %-4s  spread %.3f-%.3f (%zu)  (no target)\n", figure.c_str(), s.median, unit,
                s.low, s.high, s.count);
}

} // namespace bench
