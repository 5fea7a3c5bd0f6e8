/*
 * Times frames by differences of the performance counter; Start must run before the first Tick,
 * which divides by the frequency and target rate set there.
 */
#include "timing/frame_timer.h"

#include "platform/win32.h"
#include "terrain/viewer_state.h"

FrameTimer frameTimer;

namespace {

std::int64_t ReadCounter() {
    LARGE_INTEGER reading;
    QueryPerformanceCounter(&reading);
    return reading.QuadPart;
}

}  // namespace

void FrameTimer::Start(float rate) {
    targetFps = rate;
    lastCount = ReadCounter();
    LARGE_INTEGER ticksPerSecond;
    QueryPerformanceFrequency(&ticksPerSecond);
    frequency = ticksPerSecond.QuadPart;
}

void FrameTimer::Tick() {
    currentCount = ReadCounter();
    const std::int64_t elapsed = currentCount - lastCount;
    // At 10,000,000 ticks per second and a target of 60, an interval of 333,333 ticks gives factor
    // 2 and 30 fps.
    speedFactor = static_cast<float>(static_cast<double>(elapsed) /
                                     (static_cast<double>(frequency) / targetFps));
    // A zero interval gives an infinite fps for this tick, as IEEE division does.
    fps = targetFps / speedFactor;
    // Written as a negation so that NaN is caught too.
    if (!(speedFactor > 0.0f)) {
        speedFactor = 1.0f;
    }
    lastCount = currentCount;
}
