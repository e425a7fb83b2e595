#include "device_files_parts.h"

namespace emulator {
namespace fs = std::filesystem;

namespace {

using detail::Step;

// Leaves the byte count alone and returns no error, so writeAll tries the whole text and ask lets
// the step go on to the system call.
class SystemDisk final : public WriteFaults {
public:
    std::error_code before(Step, std::size_t&) override { return {}; }
};

} // namespace

namespace detail {

// For steps without a byte count: before() needs a reference to one, so a throwaway zero is passed
// and any change to it is ignored.
std::error_code ask(WriteFaults& faults, Step step) {
    std::size_t none = 0;
    return faults.before(step, none);
}

// Gives a cause to a short write that has no error code of its own: a call that took zero bytes,
// or a count lowered without an error.
std::string noSpace() {
    return std::make_error_code(std::errc::no_space_on_device).message();
}

std::string refusalOf(const fs::path& file, const std::string& systemReason) {
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    if (!error && fs::is_symlink(status)) {
        return std::string(linkRefusal);
    }
    if (!error && fs::exists(status) && !fs::is_regular_file(status)) {
        return std::string(notRegularRefusal);
    }
    return systemReason;
}

} // namespace detail

WriteFaults& systemDisk() {
    static SystemDisk disk;
    return disk;
}

} // namespace emulator
