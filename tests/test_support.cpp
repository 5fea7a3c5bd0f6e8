#include "tests/test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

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

ScratchDirectory::ScratchDirectory() {
    char pattern[] = "/tmp/zemt-test-XXXXXX";
    if (!mkdtemp(pattern)) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
    std::filesystem::create_directory(path_ + "/Data");
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::WriteFile(const std::string& name,
                                 const std::vector<unsigned char>& bytes) const {
    std::FILE* file = std::fopen((path_ + "/" + name).c_str(), "wb");
    if (!file) {
        throw std::runtime_error("cannot create " + name);
    }
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        throw std::runtime_error("cannot write " + name);
    }
}

void ScratchDirectory::WriteTerrain(const std::vector<unsigned char>& bytes) const {
    WriteFile("Data/Terrain.raw", bytes);
}

void FlatTerrainTest::SetUp() {
    ResetViewerState();
    scratch.WriteTerrain(std::vector<unsigned char>(kMapBytes, kTerrainHeight));
}

void FlatTerrainTest::TearDown() { ResetViewerState(); }
