#include "tests/test_support.h"

#include <cstring>

#include "platform/twin/win32_twin.h"
#include "scene/bitmap_text.h"
#include "scene/frame_composition.h"
#include "shell/gl_window.h"
#include "shell/window_events.h"
#include "terrain/height_map.h"
#include "terrain/terrain_renderer.h"
#include "timing/frame_timer.h"

void ResetViewerState() {
    twin::Reset();
    std::memset(keyDown, 0, sizeof keyDown);
    windowActive = true;
    fullscreenMode = true;
    appInstance = NULL;
    mainWindow = NULL;
    deviceContext = NULL;
    renderContext = NULL;
    std::memset(&pixelFormatRequest, 0, sizeof pixelFormatRequest);
    std::memset(heightData, 0, sizeof heightData);
    terrainScale = 0.15f;
    renderMode = 0;
    renderToggleLatch = false;
    frameTimer = FrameTimer{};
    fontListBase = 0;
}

void ExpectWindowReleased() {
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(renderContext, nullptr);
    EXPECT_EQ(twin::LiveWindowCount(), 0);
    EXPECT_EQ(twin::LiveContextCount(), 0);
    EXPECT_FALSE(twin::ClassRegistered("OpenGL"));
    EXPECT_FALSE(twin::DisplayModeChanged());
}

void FlatTerrainTest::SetUp() {
    ResetViewerState();
    scratch.WriteTerrain(std::vector<unsigned char>(kMapBytes, kTerrainHeight));
}

void FlatTerrainTest::TearDown() { ResetViewerState(); }
