/*
 * Checks a run's output paths before anything is written, then writes, sweeps and names the files
 * behind them. Each path is first resolved to a write target, and the checks work on that target
 * rather than on the spelling. Problems come back as text for the user, with none meaning success.
 */
#include "output_files.h"

#include "platform/files/atomic_file.h"

namespace runner {

namespace fs = std::filesystem;

namespace {

std::string named(const OutputFile& output) {
    return output.role + " " + output.file.string();
}

std::optional<std::string> targetProblem(const OutputFile& output, const files::WriteTarget& target,
                                         const std::vector<fs::path>& inputs) {
    if (!target.problem.empty())
        return "cannot write the " + named(output) + ": " + target.problem;
    // A file that does not exist yet cannot be one of the existing inputs, so the comparison below
    // is skipped.
    if (target.type == fs::file_type::not_found)
        return std::nullopt;
    if (target.type != fs::file_type::regular)
        return "cannot write the " + named(output) + ": it is not a regular file";
    std::error_code error;
    for (const auto& input : inputs) {
        // Compares the files themselves, so another path or a hard link to an input is caught. The
        // error_code overload returns false on failure, so an input that is missing does not count
        // as a match.
        if (fs::equivalent(target.file, input, error))
            return "cannot write the " + named(output) + ": it is the input " + input.string();
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> outputFileProblem(const fs::path& output, std::string_view role,
                                             const std::vector<fs::path>& inputs) {
    return outputFilesProblem({OutputFile{std::string(role), output}}, inputs);
}

std::optional<std::string> outputFilesProblem(const std::vector<OutputFile>& outputs,
                                              const std::vector<fs::path>& inputs) {
    std::vector<files::WriteTarget> targets;
    for (const auto& output : outputs) {
        auto target = files::findWriteTarget(output.file);
        if (auto problem = targetProblem(output, target, inputs))
            return problem;
        // targets[i] belongs to outputs[i], because every earlier output either added its target
        // or ended the function. Three outputs are thus compared as 1-0, 2-0 and 2-1, each pair
        // once.
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (files::sameWriteTarget(targets[i], target))
                return "the " + named(outputs[i]) + " and the " + named(output) + " are the same file " +
                       target.file.string();
        }
        targets.push_back(std::move(target));
    }
    return std::nullopt;
}

std::optional<std::string> writeOutputFile(const OutputFile& output, std::string_view content) {
    std::string why;
    if (files::writeFileAtomicallyThroughLinks(output.file, content, why))
        return std::nullopt;
    return "cannot write the " + named(output) + ": " + why;
}

void sweepStaleTemporaries(const fs::path& output) {
    const auto target = files::findWriteTarget(output);
    // An output whose target has a problem is skipped silently, since nothing is returned to the
    // caller.
    if (target.problem.empty())
        files::removeStaleTemporaries(target.file);
}

fs::path writtenFile(const fs::path& output) {
    const auto target = files::findWriteTarget(output);
    if (target.problem.empty())
        return target.file;
    std::error_code error;
    const auto absolute = fs::absolute(output, error);
    // When no absolute path can be formed, the path is returned as it was given, possibly
    // relative.
    return error ? output : absolute;
}

} // namespace runner
