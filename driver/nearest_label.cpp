/*
 * Finds the label nearest to a misspelt one by counting edits between code points. nearestLabel()
 * drops the candidates whose length alone rules them out and runs editDistance() on the others.
 * Both decode their UTF-16 with codePoints(), so lengths and distances are in the same unit.
 */
#include "driver/nearest_label.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace driver {

namespace {

std::vector<char32_t> codePoints(std::u16string_view text) {
    std::vector<char32_t> codes;
    codes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // The bounds test comes before the read of the next unit, so a high surrogate at the very
        // end is kept alone.
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        if (pair) {
            codes.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                            (text[i + 1] - 0xDC00));
            ++i;
        } else {
            codes.push_back(unit);
        }
    }
    return codes;
}

} // namespace

std::size_t editDistance(std::u16string_view first, std::u16string_view second) {
    const auto a = codePoints(first);
    const auto b = codePoints(second);
    // Three rows of the distance table: two back for a swap of neighbours.
    std::vector<std::size_t> beforeLast(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    // Making j characters out of nothing takes j insertions. With an empty first text this row is
    // already the answer.
    std::iota(last.begin(), last.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, replace});
            // A swap needs two characters on each side: "ab" to "ba" costs beforeLast[0] + 1 = 1,
            // where two replacements would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], beforeLast[j - 2] + 1);
            }
        }
        // Rotates the buffers: `row` gets the oldest one, which the next round overwrites in full.
        std::swap(beforeLast, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

std::optional<std::u16string_view> nearestLabel(std::u16string_view label,
                                                std::span<const std::u16string_view> labels) {
    std::optional<std::u16string_view> nearest;
    std::size_t nearestDistance = 0;
    const std::size_t length = codePoints(label).size();
    for (const auto candidate : labels) {
        const std::size_t candidateLength = codePoints(candidate).size();
        // The limit is the candidate's own: 11 characters allow 3 edits, up to 5 allow 1.
        const std::size_t close = std::max<std::size_t>(1, candidateLength / 3);
        // Lengths that far apart are at least that many edits apart: a
        // scenario's megabyte of text costs no table of edits.
        if (std::max(length, candidateLength) - std::min(length, candidateLength) > close) {
            continue;
        }
        const std::size_t distance = editDistance(label, candidate);
        if (distance <= close && (!nearest || distance < nearestDistance)) {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    return nearest;
}

} // namespace driver
