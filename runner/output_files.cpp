/*
 * Checks an output path against what is on disk and the run's inputs, and finds the file behind a
 * symbolic link.
 */
#include "output_files.h"

namespace runner {

namespace fs = std::filesystem;

std::optional<std::string> outputFileProblem(const fs::path& output, std::string_view role,
                                             const std::vector<fs::path>& inputs) {
    const std::string named = std::string(role) + " " + output.string();
    std::error_code error;
    const auto status = fs::status(output, error);
    // Looked at before the error, since a missing file can come with an error set as well.
    if (status.type() == fs::file_type::not_found)
        return std::nullopt;
    if (error)
        return "cannot write the " + named + ": " + error.message();
    if (status.type() != fs::file_type::regular)
        return "cannot write the " + named + ": it is not a regular file";
    for (const auto& input : inputs) {
        // Compares the files, not the spelling of their paths, so a link to an input is caught; an
        // input that cannot be compared counts as different.
        if (fs::equivalent(output, input, error))
            return "cannot write the " + named + ": it is the input " + input.string();
    }
    return std::nullopt;
}

fs::path writtenFile(const fs::path& output) {
    std::error_code error;
    const auto absolute = fs::absolute(output, error);
    if (error)
        return output;
    // Link by link, so that a link to a file not made yet leads to it too;
    // as many links as the system follows.
    auto file = absolute;
    // The bound also ends a circle of links.
    for (int links = 0; links < 40 && fs::is_symlink(file, error); ++links) {
        const auto target = fs::read_symlink(file, error);
        if (error)
            return absolute;
        // A relative target counts from the link's own folder: /out/r.xml pointing to
        // ../real/r.xml gives /real/r.xml.
        file = (target.is_absolute() ? target : file.parent_path() / target).lexically_normal();
    }
    return file;
}

} // namespace runner
