#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace files {

// Replaces a file's content so that a reader (or the next run after a crash)
// sees either the old content or the new one, never a mix: the content goes
// to a temporary file beside the target, is flushed to the disk, and is then
// renamed over the target. Creates missing folders. Returns false when any
// step fails; the target is then unchanged.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view content);

// The whole content of a file, or empty when it cannot be opened.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

} // namespace files
