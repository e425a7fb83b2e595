/*
 * Looks at a path once, without opening it, and turns the file type found into an answer or an
 * Error whose text names the kind.
 */
#include "automation/file_checks.h"

#include "automation/error.h"

#include <string>

namespace automation {

namespace {

std::string kindOf(std::filesystem::file_type type) {
    switch (type) {
    case std::filesystem::file_type::directory:
        return "a folder";
    case std::filesystem::file_type::fifo:
        return "a FIFO";
    case std::filesystem::file_type::socket:
        return "a socket";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
        return "a device";
    default:
        return "of an unknown kind";
    }
}

} // namespace

bool isRegularFileOrAbsent(const std::filesystem::path& file, std::string_view role, Status failure) {
    std::error_code ec;
    // Links are followed: one to a regular file passes, a dangling one counts as absent.
    const auto state = std::filesystem::status(file, ec);
    const std::string named = std::string(role) + " \"" + file.string() + "\"";
    // Tested before ec, because status() can set ec for an absent file too and the check below
    // would then throw.
    if (state.type() == std::filesystem::file_type::not_found) {
        return false;
    }
    if (ec) {
        throw Error(failure, "cannot open " + named + ": " + ec.message());
    }
    if (state.type() != std::filesystem::file_type::regular) {
        throw Error(failure, named + " is " + kindOf(state.type()) + ", not a regular file");
    }
    return true;
}

} // namespace automation
