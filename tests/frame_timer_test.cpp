/*
 * Checks the frame timer against a scripted performance counter, so that each elapsed interval is
 * known exactly. Start takes a first reading and the frequency; each Tick takes one more reading,
 * derives the speed factor and the frame rate from the difference, and keeps the reading as the
 * base for the next interval. Compile-time checks fix the field types and their order, a table
 * covers single intervals with their limits, and the remaining tests cover runs of ticks, restarts
 * and other target rates. Readings are consumed in call order, so each script lists the one for
 * Start first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <type_traits>

#include "platform/twin/win32_twin.h"
#include "tests/test_support.h"
#include "timing/frame_timer.h"

namespace {

static_assert(std::is_same_v<decltype(FrameTimer::targetFps), float>);
static_assert(std::is_same_v<decltype(FrameTimer::fps), float>);
// Counts stay 64-bit integers so that their difference is exact even when the counter itself is
// huge.
static_assert(std::is_same_v<decltype(FrameTimer::frequency), std::int64_t>);
static_assert(std::is_same_v<decltype(FrameTimer::currentCount), std::int64_t>);
static_assert(std::is_same_v<decltype(FrameTimer::lastCount), std::int64_t>);
static_assert(std::is_same_v<decltype(FrameTimer::speedFactor), float>);
// Standard layout is what makes the offsetof comparisons below well defined.
static_assert(std::is_standard_layout_v<FrameTimer> && !std::is_polymorphic_v<FrameTimer>);
static_assert(offsetof(FrameTimer, targetFps) < offsetof(FrameTimer, fps) &&
                  offsetof(FrameTimer, fps) < offsetof(FrameTimer, frequency) &&
                  offsetof(FrameTimer, frequency) < offsetof(FrameTimer, currentCount) &&
                  offsetof(FrameTimer, currentCount) < offsetof(FrameTimer, lastCount) &&
                  offsetof(FrameTimer, lastCount) < offsetof(FrameTimer, speedFactor),
              "fields in their documented order");

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Exact float equality, NaN equal to NaN.
::testing::AssertionResult SameFloat(float actual, float expected) {
    // NaN compares unequal to itself, so it needs its own test. Infinities of the same sign pass
    // through the plain comparison.
    if ((std::isnan(actual) && std::isnan(expected)) || actual == expected) {
        return ::testing::AssertionSuccess();
    }
    // The hexadecimal form shows the exact value; two floats that differ in the last bit can look
    // the same in the default decimal form.
    return ::testing::AssertionFailure()
           << std::hexfloat << actual << " (" << std::defaultfloat << actual << "), expected "
           << std::hexfloat << expected << " (" << std::defaultfloat << expected << ")";
}

class FrameTimerTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetViewerState(); }
    void TearDown() override { ResetViewerState(); }

    // Zeroed for each test. Start leaves fps, speedFactor and currentCount alone, so the zeros are
    // still visible before the first tick.
    FrameTimer timer_{};
};

// One interval between Start and Tick. OneFrame, for example: 1000000 / 60 is 16666.67 counts per
// frame, 16667 counts give a factor of 1.00002, and 60 / 1.00002 gives 59.9988 fps.
struct IntervalCase {
    const char* name;
    LONGLONG frequency;
    LONGLONG start;
    LONGLONG interval;
    // fps = 60 / (elapsed / (frequency / 60) in double, stored as float);
    // speedFactor is that quotient unless it is not above 0. Several rows
    // come out different when the quotient is formed in float, or from the
    // counts instead of their 64-bit difference.
    float fps;
    float speedFactor;
};

void PrintTo(const IntervalCase& c, std::ostream* stream) { *stream << c.name; }

class FrameTimerIntervalTest : public FrameTimerTest,
                               public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(FrameTimerIntervalTest, TickMeasuresTheIntervalSinceStart) {
    const IntervalCase c = GetParam();
    headless::SetCounterFrequency(c.frequency);
    // Two readings, the first taken by Start and the second by Tick.
    headless::ScriptCounter({c.start, c.start + c.interval});
    timer_.Start(kTargetFps);
    timer_.Tick();
    EXPECT_TRUE(SameFloat(timer_.speedFactor, c.speedFactor));
    EXPECT_TRUE(SameFloat(timer_.fps, c.fps));
    EXPECT_EQ(timer_.frequency, c.frequency);
    EXPECT_EQ(timer_.currentCount, c.start + c.interval);
    // The reading just used becomes the start of the next interval.
    EXPECT_EQ(timer_.lastCount, timer_.currentCount);
}

// HugeCounts starts at 2 to the 62nd, where neighbouring doubles are 1024 apart, so converting
// before subtracting would lose counts. A zero, negative or NaN quotient fails the test for above
// 0 and gives a factor of 1, while fps still shows infinity, a negative rate or NaN. ZeroFrequency
// divides 5 by 0: the infinite quotient is above 0 and is kept, and fps becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Intervals, FrameTimerIntervalTest,
    ::testing::Values(
        IntervalCase{"OneFrame", 1000000, 0, 16667, 59.9987984f, 1.00002003f},
        IntervalCase{"TwoFrames", 1000000, 0, 33333, 30.0003014f, 1.99997997f},
        IntervalCase{"JustUnderOneFrame", 1000000, 0, 16666, 60.0023994f, 0.999960005f},
        IntervalCase{"LongUptime", 1000000, 1000000000000LL, 16667, 59.9987984f, 1.00002003f},
        IntervalCase{"HugeCounts", 1000000, 4611686018427387904LL, 33333, 30.0003014f, 1.99997997f},
        IntervalCase{"GigahertzCounter", 1000000000, 5, 1234567, 810.000549f, 0.0740740225f},
        IntervalCase{"ZeroInterval", 1000000, 777, 0, kInfinity, 1.0f},
        IntervalCase{"NegativeInterval", 1000000, 20000, -16667, -59.9987984f, 1.0f},
        IntervalCase{"NotANumber", 0, 0, 0, kNaN, 1.0f},
        IntervalCase{"ZeroFrequency", 0, 0, 5, 0.0f, kInfinity}),
    [](const ::testing::TestParamInfo<IntervalCase>& info) { return info.param.name; });

TEST_F(FrameTimerTest, BeforeTheFirstTickFpsAndSpeedFactorReadZero) {
    headless::ScriptCounter({500});
    timer_.Start(kTargetFps);
    EXPECT_EQ(timer_.fps, 0.0f);
    EXPECT_EQ(timer_.speedFactor, 0.0f);
    EXPECT_EQ(timer_.targetFps, 60.0f);
    EXPECT_EQ(timer_.lastCount, 500);
    EXPECT_EQ(timer_.frequency, 1000000);
    EXPECT_EQ(timer_.currentCount, 0);
    // The counter is read before the frequency is asked for.
    EXPECT_EQ(twin::CallNames(),
              (std::vector<std::string>{"QueryPerformanceCounter", "QueryPerformanceFrequency"}));
}

TEST_F(FrameTimerTest, EachTickReadsTheCounterOnceAndMeasuresFromThePreviousTick) {
    // The differences are 16667, 33333, 0 and 16667 counts. The repeated 51000 gives an infinite
    // rate for one tick, and the tick after it has to measure normally again.
    const LONGLONG readings[] = {1000, 17667, 51000, 51000, 67667};
    const float speedFactors[] = {1.00002003f, 1.99997997f, 1.0f, 1.00002003f};
    const float fps[] = {59.9987984f, 30.0003014f, kInfinity, 59.9987984f};
    headless::ScriptCounter({readings[0], readings[1], readings[2], readings[3], readings[4]});
    timer_.Start(kTargetFps);
    for (int tick = 0; tick < 4; ++tick) {
        const int countBefore = twin::CountCalls("QueryPerformanceCounter");
        timer_.Tick();
        EXPECT_EQ(twin::CountCalls("QueryPerformanceCounter"), countBefore + 1);
        EXPECT_EQ(timer_.currentCount, readings[tick + 1]) << "tick " << tick;
        EXPECT_EQ(timer_.lastCount, timer_.currentCount) << "tick " << tick;
        EXPECT_TRUE(SameFloat(timer_.speedFactor, speedFactors[tick])) << "tick " << tick;
        EXPECT_TRUE(SameFloat(timer_.fps, fps[tick])) << "tick " << tick;
    }
    // Only Start asks for the frequency; the ticks reuse the stored value.
    EXPECT_EQ(twin::CountCalls("QueryPerformanceFrequency"), 1);
}

TEST_F(FrameTimerTest, StartKeepsFpsAndSpeedFactorAndRereadsCounterAndFrequency) {
    // Readings for Start, Tick and the second Start, in that order.
    headless::ScriptCounter({0, 33333, 90000});
    timer_.Start(kTargetFps);
    timer_.Tick();
    headless::SetCounterFrequency(2000000);
    timer_.Start(30.0f);
    // Both results still belong to the tick made at the old target of 60; they change at the next
    // Tick, not when the timer is restarted.
    EXPECT_TRUE(SameFloat(timer_.speedFactor, 1.99997997f));
    EXPECT_TRUE(SameFloat(timer_.fps, 30.0003014f));
    EXPECT_EQ(timer_.targetFps, 30.0f);
    EXPECT_EQ(timer_.lastCount, 90000);
    EXPECT_EQ(timer_.frequency, 2000000);
}

TEST_F(FrameTimerTest, TargetRateScalesTheSpeedFactor) {
    // One 30th of a second at a 30 fps target is one frame.
    headless::ScriptCounter({0, 33333});
    timer_.Start(30.0f);
    timer_.Tick();
    // 33333 / 33333.33 is 0.99999. Against a target of 60 the same interval gives 1.99998, yet fps
    // is about 30.0003 either way, because the target cancels out of the rate.
    EXPECT_TRUE(SameFloat(timer_.speedFactor, static_cast<float>(33333.0 / (1000000.0 / 30.0))));
    EXPECT_TRUE(SameFloat(timer_.fps, 30.0f / timer_.speedFactor));
}

}  // namespace
