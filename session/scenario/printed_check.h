#pragma once
// A check of what the emulator printed for the last document: "printed"
// (exactly these lines, in order) and "printed_contains" (each text in some
// line). The runner reads the lines through the emulator's own read-only
// member LastDocumentLines after the step (runner/printed_lines.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// The emulator's member that answers the lines printed for the last
// document, joined by "\n".
inline constexpr std::string_view lastDocumentMember = "LastDocumentLines";

struct PrintedCheck {
    std::optional<std::vector<std::u16string>> lines; // "printed": exactly these, in order
    std::vector<std::u16string> contains;             // "printed_contains": each in some line

    bool empty() const { return !lines && contains.empty(); }
    bool operator==(const PrintedCheck&) const = default;
};

} // namespace runner
