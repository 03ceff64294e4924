// The console clock: the system clock by default, or one a test installs.
#include "platform/console/clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>

namespace dovrel {

int64_t SystemClock::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Works on local wall-clock time, so it can jump when the system time or the zone offset changes;
// waits use nowMs instead. Example: 01:02:03.456 gives ((60 + 2) * 60 + 3) * 1000 + 456 = 3723456.
int64_t SystemClock::msOfDay() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t t = ts.tv_sec;
    struct tm tmv;
    localtime_r(&t, &tmv);
    return ((tmv.tm_hour * 60 + tmv.tm_min) * 60 + tmv.tm_sec) * 1000LL + ts.tv_nsec / 1000000;
}

void SystemClock::sleepMs(int64_t ms) {
    if (ms <= 0) return;
    struct timespec req = {static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    // nanosleep writes the unslept remainder back into req, so a signal resumes the wait instead
    // of restarting it; other errors end the loop.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

namespace {
SystemClock& systemClock() {
    static SystemClock c;
    return c;
}
Clock*& installed() {
    static Clock* c = nullptr;
    return c;
}
}  // namespace

Clock& consoleClock() {
    if (Clock* c = installed()) return *c;
    return systemClock();
}

Clock* setConsoleClock(Clock* clock) {
    Clock* old = installed();
    installed() = clock;
    return old;
}

// The integer division drops the last millisecond digit before the conversion: 1239 ms becomes
// 123, then 1.23.
double SECONDS() { return static_cast<double>(consoleClock().msOfDay() / 10) / 100.0; }

uint32_t timerTicks() {
    // 1193180 / 65536 ticks a second; 1573040 ticks make a day.
    int64_t ms = consoleClock().msOfDay();
    // Multiplying first, in 64 bits, keeps the fraction: 1000 ms gives 18 ticks.
    return static_cast<uint32_t>(ms * 1193180 / 65536 / 1000);
}

}  // namespace dovrel
