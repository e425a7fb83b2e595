#pragma once

#include <string>

namespace emulator {

// The file the emulator's server was loaded from, for NameFileServer. Each
// kind of server finds it its own way (the dynamic loader, the Windows
// module table).
std::u16string moduleFile();

} // namespace emulator
