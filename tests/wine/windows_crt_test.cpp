// The height file through the Windows C runtime, and the frame timer on the
// platform's performance counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "terrain/height_map.h"
#include "tests/wine/windows_test_support.h"
#include "timing/frame_timer.h"

namespace {

constexpr unsigned char kUntouched = 0x5A;

std::int64_t ReadCounter() {
    LARGE_INTEGER reading;
    QueryPerformanceCounter(&reading);
    return reading.QuadPart;
}

}  // namespace

// On Windows the C runtime opens files in text mode unless told otherwise:
// CR LF would become LF and the first Ctrl-Z would end the file. The loader
// must read the bytes as they are.
TEST(HeightFileOnWindows, ReadsTheFileByteForByteUpToTheMapSize) {
    struct Case {
        std::size_t fileBytes;
        std::size_t bytesRead;
    };
    const Case cases[] = {
        {1000, 1000},
        {kMapBytes, kMapBytes},
        {kMapBytes + 4096, kMapBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileBytes);
        ScratchDirectory scratch;
        const std::vector<unsigned char> file = WritePatternHeightFile(scratch, c.fileBytes);
        std::vector<unsigned char> map(kMapBytes, kUntouched);
        {
            MessageBoxWatch watch;
            LoadHeightFile("Data/Terrain.raw", kMapBytes, map.data());
            EXPECT_EQ(watch.Boxes(), std::vector<std::string>());
        }
        EXPECT_TRUE(std::equal(file.begin(), file.begin() + c.bytesRead, map.begin()));
        EXPECT_EQ(std::count(map.begin() + c.bytesRead, map.end(), kUntouched),
                  static_cast<std::ptrdiff_t>(kMapBytes - c.bytesRead));
    }
}

TEST(HeightFileOnWindows, SamplesWrapAtTheMapEdge) {
    ScratchDirectory scratch;
    const std::vector<unsigned char> file = WritePatternHeightFile(scratch, kMapBytes);
    std::vector<unsigned char> map(kMapBytes);
    LoadHeightFile("Data/Terrain.raw", kMapBytes, map.data());
    struct Case {
        int x;
        int z;
        int index;
    };
    const Case cases[] = {{5, 2, 5 + 2 * 1024},
                          {1024, 1024, 0},
                          {1024, 3, 3072},
                          {1023, 1023, kMapBytes - 1},
                          {1040, 16, 16 + 16 * 1024}};
    for (const Case& c : cases) {
        EXPECT_EQ(SampleHeight(map.data(), c.x, c.z), file[c.index]) << c.x << ", " << c.z;
    }
}

// The platform's counter, read by the timer: each tick's figures come from
// the readings it took, whatever the machine's speed.
TEST(FrameTimerOnWindows, MeasuresEachPassWithThePerformanceCounter) {
    FrameTimer timer{};
    LARGE_INTEGER frequency;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_GT(frequency.QuadPart, 0);

    const std::int64_t beforeStart = ReadCounter();
    timer.Start(kTargetFps);
    const std::int64_t afterStart = ReadCounter();
    EXPECT_EQ(timer.targetFps, kTargetFps);
    EXPECT_EQ(timer.frequency, frequency.QuadPart);
    EXPECT_GE(timer.lastCount, beforeStart);
    EXPECT_LE(timer.lastCount, afterStart);
    EXPECT_EQ(timer.fps, 0.0f);
    EXPECT_EQ(timer.speedFactor, 0.0f);

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        // Long enough for the counter to move, so no tick sees a zero interval.
        Sleep(20);
        const std::int64_t previous = timer.lastCount;
        const std::int64_t beforeTick = ReadCounter();
        timer.Tick();
        const std::int64_t afterTick = ReadCounter();
        EXPECT_GE(timer.currentCount, beforeTick);
        EXPECT_LE(timer.currentCount, afterTick);
        EXPECT_EQ(timer.lastCount, timer.currentCount);
        const double elapsed = static_cast<double>(timer.currentCount - previous);
        EXPECT_GT(elapsed, 0.0);
        EXPECT_EQ(timer.speedFactor,
                  static_cast<float>(elapsed / (static_cast<double>(frequency.QuadPart) / 60.0)));
        EXPECT_EQ(timer.fps, kTargetFps / timer.speedFactor);
    }
}
