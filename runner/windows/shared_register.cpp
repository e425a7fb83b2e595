// On Windows the components are COM servers: which register a server's
// class uses is its own, and nothing here tells two apart.
#include "runner/shared_register.h"

namespace runner {

std::optional<std::string> sharedRegisterProblem(const std::string&, const std::string&) {
    return std::nullopt;
}

} // namespace runner
