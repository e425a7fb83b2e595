#pragma once
// The files a run writes (its JUnit report, its trace) checked before the
// run: never one of its inputs, never something other than a regular file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// Why `output` must not be written, naming it as `role`; none when it may.
std::optional<std::string> outputFileProblem(const std::filesystem::path& output, std::string_view role,
                                             const std::vector<std::filesystem::path>& inputs);

// The file a write to `output` should replace, as an absolute path: the
// target of a symbolic link, so that the link stays; `output` otherwise.
std::filesystem::path writtenFile(const std::filesystem::path& output);

} // namespace runner
