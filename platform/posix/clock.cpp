/*
 * Breaks a time into UTC or local calendar fields with the reentrant calls, so no result sits in a
 * shared static buffer.
 */
#include "platform/clock.h"

namespace platform {

std::tm utcCalendar(std::time_t moment) {
    std::tm calendar{};
    gmtime_r(&moment, &calendar);
    return calendar;
}

std::tm localCalendar(std::time_t moment) {
    std::tm calendar{};
    localtime_r(&moment, &calendar);
    return calendar;
}

} // namespace platform
