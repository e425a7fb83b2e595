#pragma once
// Whether a comparison's two sides would be one register.

#include <optional>
#include <string>

namespace runner {

// Why the reference cannot be this one: two emulators on one register
// would share its state, and the second would only answer "busy". None when
// it may (also when the registry cannot be read: the creation says what is
// wrong with it).
std::optional<std::string> sharedRegisterProblem(const std::string& driverProgId,
                                                 const std::string& referenceProgId);

} // namespace runner
