#pragma once
// How many items the lists of a JSON document's top-level object hold, from
// its text in one pass and without reading the values: so that the steps
// of a large scenario are stored once, in storage of their number, rather
// than in storage that doubles as they are read and for a moment holds the
// old and the new copies. A hint only: the document is checked by its
// reader; for text that is no JSON the counts mean nothing.

#include <cstddef>
#include <string_view>

namespace runner {

// The items of the list under `key` of the top-level object (the first such
// key); 0 when there is none or it is no list.
std::size_t listItemCount(std::string_view json, std::string_view key);

} // namespace runner
