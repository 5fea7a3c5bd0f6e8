// The program's state as the program starts, before anything runs: its own
// process, with no test reset before it (the other tests' reset assigns
// these values and would hide a wrong initialiser).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "scene/bitmap_text.h"
#include "scene/frame_composition.h"
#include "shell/gl_window.h"
#include "shell/window_events.h"
#include "terrain/height_map.h"
#include "terrain/terrain_renderer.h"
#include "timing/frame_timer.h"

namespace {

bool AllZero(const void* bytes, std::size_t size) {
    const auto* first = static_cast<const unsigned char*>(bytes);
    return std::all_of(first, first + size, [](unsigned char byte) { return byte == 0; });
}

TEST(StartValues, AreThoseOfTheProgramsStart) {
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

}  // namespace
