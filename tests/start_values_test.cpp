// The program's state as the program starts, and again after the tests'
// reset. Each case runs in a process of its own, so the first sees the
// state before anything ran; the second dirties every variable first, so a
// variable the reset leaves out keeps its dirt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "terrain/viewer_state.h"
#include "tests/test_support.h"
#include "timing/frame_timer.h"

namespace {

bool AllZero(const void* bytes, std::size_t size) {
    const auto* first = static_cast<const unsigned char*>(bytes);
    return std::all_of(first, first + size, [](unsigned char byte) { return byte == 0; });
}

void ExpectStartValues() {
    EXPECT_EQ(terrainScale, 0.15f);
    EXPECT_TRUE(windowActive);
    EXPECT_TRUE(fullscreenMode);
    EXPECT_TRUE(AllZero(keyDown, sizeof keyDown)) << "no key down";
    EXPECT_EQ(appInstance, nullptr);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(renderContext, nullptr);
    EXPECT_TRUE(AllZero(&pixelFormatRequest, sizeof pixelFormatRequest));
    EXPECT_TRUE(AllZero(heightData, sizeof heightData));
    EXPECT_EQ(renderMode, 0);
    EXPECT_FALSE(renderToggleLatch);
    EXPECT_EQ(fontListBase, 0u);
    EXPECT_TRUE(AllZero(&frameTimer, sizeof frameTimer));
}

TEST(StartValues, AreThoseOfTheProgramsStart) { ExpectStartValues(); }

TEST(StartValues, AreBackAfterTheTestsReset) {
    static int somewhere;
    terrainScale = 2.0f;
    windowActive = false;
    fullscreenMode = false;
    std::fill(std::begin(keyDown), std::end(keyDown), true);
    appInstance = reinterpret_cast<HINSTANCE>(&somewhere);
    mainWindow = reinterpret_cast<HWND>(&somewhere);
    deviceContext = reinterpret_cast<HDC>(&somewhere);
    renderContext = reinterpret_cast<HGLRC>(&somewhere);
    pixelFormatRequest.nSize = sizeof pixelFormatRequest;
    std::fill(std::begin(heightData), std::end(heightData), 200);
    renderMode = 1;
    renderToggleLatch = true;
    fontListBase = 7;
    frameTimer.fps = 60.0f;
    frameTimer.lastCount = 1;
    ResetViewerState();
    ExpectStartValues();
}

}  // namespace
