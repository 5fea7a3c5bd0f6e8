// Measures each pass of the frame loop with the performance counter, as
// frames per second and as a speed factor against a target frame rate.
#pragma once

#include <cstdint>

constexpr float kTargetFps = 60.0f;

// Fields are public and read directly; an instance with static storage
// starts all zero (frameTimer, declared in terrain/viewer_state.h).
class FrameTimer {
  public:
    float targetFps;
    float fps;                  // 1 / the last interval in seconds
    std::int64_t frequency;     // counter ticks per second
    std::int64_t currentCount;  // reading of the latest tick
    std::int64_t lastCount;     // reading of the tick before, or of Start
    float speedFactor;          // the last interval in frames of targetFps

    // Takes the first counter reading; fps and speedFactor keep their values.
    void Start(float rate);
    // Measures the interval since the previous tick (or Start).
    void Tick();
};
