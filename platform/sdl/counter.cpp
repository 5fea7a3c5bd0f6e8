// The SDL driver's high-resolution counter, behind QueryPerformanceCounter:
// CLOCK_MONOTONIC in nanoseconds, so the frequency is 1,000,000,000 ticks per
// second.
// Limits: the counter starts at an arbitrary origin (the system's boot, as on
// Windows). Depends on POSIX clock_gettime.
#include <time.h>

#include "platform/core/driver.h"

namespace {

constexpr LONGLONG kNanosecondsPerSecond = 1000000000;

}  // namespace

LONGLONG driver::ReadCounter() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<LONGLONG>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

LONGLONG driver::CounterFrequency() {
    return kNanosecondsPerSecond;
}
