#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace driver {

// Texts the operator reads in a box or the log are cut to this many
// characters: a component's million-character description would freeze the
// widget that lays it out, and nobody reads past a screenful anyway.
inline constexpr std::size_t readableLength = 2000;

// The text as it can be shown: whole when short enough, else its first
// readableLength characters and a note of how many more there were. A cut
// text goes whole to `whole` (standard error in the bench), so nothing is lost.
std::u16string readableText(std::u16string_view text, std::ostream& whole);

} // namespace driver
