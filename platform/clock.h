#pragma once
// The calendar time of a moment, in UTC or in the local time zone the C
// library knows (gmtime_r / localtime_r; Windows: gmtime_s / localtime_s).

#include <ctime>

namespace platform {

std::tm utcCalendar(std::time_t moment);
std::tm localCalendar(std::time_t moment);

} // namespace platform
