#include "environment.h"

#include <charconv>
#include <cstdlib>

namespace session {

namespace {

// A whole number of milliseconds above zero, nothing else (no sign, no
// blanks, no unit): a timeout of none or of a negative time is a mistake.
std::chrono::milliseconds positiveMilliseconds(const char* name, const std::string& value) {
    long long count = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, count);
    if (value.empty() || error == std::errc::result_out_of_range)
        throw EnvironmentError(std::string(name) + ": not a usable number of milliseconds: \"" + value +
                               "\"");
    if (error != std::errc() || stop != end || count <= 0)
        throw EnvironmentError(std::string(name) + ": not a number of milliseconds above 0: \"" + value +
                               "\"");
    return std::chrono::milliseconds(count);
}

} // namespace

Environment readEnvironment(const VariableLookup& lookup) {
    Environment environment;
    if (const auto host = lookup("DRVTEST_HOST"))
        environment.hostProgram = *host;
    if (const auto trace = lookup("DRVTEST_TRACE"))
        environment.traceFile = *trace;
    // Set but empty counts as not set, as an unset variable in a test's
    // environment list often is.
    if (const auto after = lookup("DRVTEST_NOT_ANSWERING_MS"); after && !after->empty())
        environment.notAnsweringAfter = positiveMilliseconds("DRVTEST_NOT_ANSWERING_MS", *after);
    environment.quitWhenIdle = lookup("DRVTEST_QUIT_WHEN_IDLE").has_value();
    environment.quitAfterFirstFrame = lookup("DRVTEST_QUIT_AFTER_FIRST_FRAME").has_value();
    return environment;
}

Environment readProcessEnvironment() {
    return readEnvironment([](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name))
            return std::string(value);
        return std::nullopt;
    });
}

} // namespace session
