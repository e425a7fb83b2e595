#pragma once
// The emulator's tape file opened for one look, as outside input: only a
// regular file, never through a symbolic link (the emulator never writes
// through one, so a link there is not its tape), never waiting on a FIFO,
// and shared so that the emulator goes on appending, replacing or moving it
// while it is open. The opening is the platform layer's; what the viewer
// says of a tape it cannot show is the tape's own. Plain C++, no Qt.

#include "platform/files/shared_regular_file.h"

#include <filesystem>
#include <string>

namespace tape {

using FileIdentity = files::FileIdentity;
using OpenTape = files::SharedRegularFile;

// What the viewer says of a tape that cannot be shown, naming the file, in
// the emulator's own words where it has them.
std::string describeProblem(const std::filesystem::path& file, OpenTape::Status status,
                            const std::string& reason);

} // namespace tape
