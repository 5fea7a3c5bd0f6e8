// The real Win32 layer's high-resolution counter: QueryPerformanceCounter
// reads CLOCK_MONOTONIC in nanoseconds, so QueryPerformanceFrequency is
// 1,000,000,000 ticks per second.
// Limits: the counter starts at an arbitrary origin (the system's boot, as on
// Windows); the calls fail only for a null pointer. Depends on POSIX
// clock_gettime.
#include <time.h>

#include "platform/win32.h"

namespace {

constexpr LONGLONG kNanosecondsPerSecond = 1000000000;

}  // namespace

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) {
        return FALSE;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) {
        return FALSE;
    }
    frequency->QuadPart = kNanosecondsPerSecond;
    return TRUE;
}
