// Time for the console: an injectable clock, so that time-outs and the
// on-screen clock can be driven by tests.
//
// The system clock is monotonic for waits and reads local time for the time
// of day. A ManualClock moves only when told to, and advances by the slept
// time when the console sleeps on it, so a test of a 5-second time-out runs
// at once.
#pragma once

#include <cstdint>

namespace dovrel {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale (any epoch).
    virtual int64_t nowMs() = 0;
    // Milliseconds since local midnight.
    virtual int64_t msOfDay() = 0;
    // Waits ms milliseconds (or returns at once and advances, for a manual clock).
    virtual void sleepMs(int64_t ms) = 0;
    // True when sleeping does not really wait (a test clock).
    virtual bool simulated() const { return false; }
};

class SystemClock : public Clock {
public:
    int64_t nowMs() override;
    int64_t msOfDay() override;
    void sleepMs(int64_t ms) override;
};

class ManualClock : public Clock {
public:
    explicit ManualClock(int64_t startMsOfDay = 9 * 3600 * 1000) : day_(startMsOfDay) {}
    int64_t nowMs() override { return now_; }
    int64_t msOfDay() override { return (day_ + now_) % 86400000; }
    void sleepMs(int64_t ms) override {
        if (ms > 0) now_ += ms;
    }
    bool simulated() const override { return true; }
    void advance(int64_t ms) { sleepMs(ms); }
    void setMsOfDay(int64_t ms) { day_ = ms - now_; }

private:
    int64_t now_ = 0;
    int64_t day_;
};

// The clock the console uses; the system clock unless one is installed.
// Installing returns the previous one (nullptr means the system clock).
Clock& consoleClock();
Clock* setConsoleClock(Clock* clock);

// Seconds since midnight, with hundredths (the family's SECONDS()).
double SECONDS();
// The BIOS-style timer tick count: ticks since midnight at 1193180/65536
// (about 18.2) ticks a second.
uint32_t timerTicks();

}  // namespace dovrel
