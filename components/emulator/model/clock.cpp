/*
 * Converts between the register's local time in seconds and separate calendar fields, and reads
 * the machine's time through the same conversion.
 */
#include "clock.h"

#include "platform/clock.h"

#include <ctime>

namespace emulator {

using namespace std::chrono;

CalendarTime toCalendar(LocalTime t) {
    // Flooring rounds towards the past, so the remainder below stays within 0 to 24 hours even for
    // times before 1970.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()),
            static_cast<int>(hms.seconds().count())};
}

LocalTime fromCalendar(const CalendarTime& c) {
    const local_days day{year{c.year} / month{static_cast<unsigned>(c.month)} / static_cast<unsigned>(c.day)};
    return LocalTime{day} + hours{c.hour} + minutes{c.minute} + seconds{c.second};
}

LocalTime SystemClock::now() const {
    // The C library knows the local time zone on every platform we build for.
    const std::time_t t = std::time(nullptr);
    const std::tm local = platform::localCalendar(t);
    // The C structure counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return fromCalendar(
        {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

} // namespace emulator
