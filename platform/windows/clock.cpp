/*
 * Splits a time_t into calendar fields; these Microsoft functions take the destination first,
 * unlike C11's.
 */
#include "platform/clock.h"

namespace platform {

std::tm utcCalendar(std::time_t moment) {
    std::tm calendar{};
    gmtime_s(&calendar, &moment);
    return calendar;
}

std::tm localCalendar(std::time_t moment) {
    std::tm calendar{};
    localtime_s(&calendar, &moment);
    return calendar;
}

} // namespace platform
