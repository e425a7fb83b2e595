#pragma once
// The files a run writes (its JUnit report, its trace) checked before the
// run and written after it: never one of its inputs, never one file for two
// outputs, never something other than a regular file, and never through a
// symbolic link that another user planted in a shared folder such as /tmp.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// One file the run writes, and what it is ("JUnit report", "trace file"),
// as the messages name it.
struct OutputFile {
    std::string role;
    std::filesystem::path file;
};

// Why `output` must not be written, naming it as `role`; none when it may.
std::optional<std::string> outputFileProblem(const std::filesystem::path& output, std::string_view role,
                                             const std::vector<std::filesystem::path>& inputs);

// The same for all outputs of a run at once, and also two outputs that are
// one file however they are spelled ("./y.xml" and "y.xml", a link to the
// same folder, a file that is not there yet included). The first problem
// found; none when all may be written.
std::optional<std::string> outputFilesProblem(const std::vector<OutputFile>& outputs,
                                              const std::vector<std::filesystem::path>& inputs);

// Replaces what the output held with `content`, whole or not at all: a link
// the user may follow stays a link and its target gets the content; a link
// another user planted in a shared folder is refused. Missing folders are
// made. The problem, naming the output, when it could not be written.
std::optional<std::string> writeOutputFile(const OutputFile& output, std::string_view content);

// Removes the temporaries that killed runs left beside `output` (only this
// user's, only those of processes no longer running).
void sweepStaleTemporaries(const std::filesystem::path& output);

// The file a write to `output` replaces, as an absolute path: the target of
// a link the user may follow, so that the link stays; `output` itself
// otherwise (a link another user planted is then replaced, never followed).
std::filesystem::path writtenFile(const std::filesystem::path& output);

} // namespace runner
