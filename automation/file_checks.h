#pragma once

#include "automation/status.h"

#include <filesystem>
#include <string_view>

namespace automation {

// Checks a file the bench is about to open: a folder, a FIFO, a device or a
// symlink loop in its place would make the open fail obscurely or block
// forever. Returns false when nothing is there; throws automation::Error
// naming the file as `role` (e.g. "component registry") when something other
// than a regular file is there or the path cannot be resolved (with the
// status `failure`).
bool isRegularFileOrAbsent(const std::filesystem::path& file, std::string_view role,
                           Status failure = status::fail);

} // namespace automation
