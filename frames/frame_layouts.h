#pragma once

#include "catalogue_frame.h"

#include <string_view>

namespace frames {

// The layout table of a catalogue unit's frame, as it was designed; null for
// a unit without one (its frame takes plainLayout).
const FrameLayout* layoutOf(std::string_view unit);

} // namespace frames
