#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// The "did you mean" of a label that is not in a list, such as a report
// label misspelt in a scenario's expectation. Plain C++, no Qt.
namespace driver {

// The edit distance between two texts: the fewest insertions, deletions,
// replacements of one character or swaps of two neighbouring characters that
// turn one into the other. Counted in characters (code points; a lone
// surrogate counts as one), case and look-alikes included: "ККТ" and "KKT"
// (Latin) are 3 apart.
std::size_t editDistance(std::u16string_view a, std::u16string_view b);

// The label of `labels` closest to `label`; the first of them on a tie.
// Nothing when the closest is more than a third of its own length away (at
// least 1 edit always counts as close: "ИН" finds "ИНН"), or when `labels`
// is empty. A label in the list finds itself.
std::optional<std::u16string_view> nearestLabel(std::u16string_view label,
                                                std::span<const std::u16string_view> labels);

} // namespace driver
