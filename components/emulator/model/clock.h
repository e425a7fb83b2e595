#pragma once

#include <chrono>

namespace emulator {

// The device's wall clock: local time as the register shows it, in seconds.
using LocalTime = std::chrono::local_seconds;

struct CalendarTime {
    int year = 0; // e.g. 2024
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

CalendarTime toCalendar(LocalTime t);
LocalTime fromCalendar(const CalendarTime& c);

// Where the device reads the time; tests inject a fixed or stepped clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
};

// The machine's local time.
class SystemClock : public Clock {
public:
    LocalTime now() const override;
};

// A clock that stands still until moved.
class ManualClock : public Clock {
public:
    explicit ManualClock(LocalTime start) : now_(start) {}
    LocalTime now() const override { return now_; }
    void set(LocalTime t) { now_ = t; }
    void advance(std::chrono::seconds by) { now_ += by; }

private:
    LocalTime now_;
};

} // namespace emulator
