/*
 * Returns the viewer's globals to their start values by copying raw bytes. One table lists the
 * variables; a copy is taken through it during static initialisation, and ResetViewerState walks
 * the same table to write the bytes back. The flat-terrain fixture resets this way before and
 * after each test, and the release check reads the same globals along with the twin's own counts.
 */
#include "tests/test_support.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/twin/win32_twin.h"
#include "terrain/viewer_state.h"
#include "timing/frame_timer.h"

namespace {

struct Variable {
    void* address;
    std::size_t size;
};

// A variable missing from this table keeps its value from test to test, so a new global needs a
// row. Each entry must be plain data, since it is restored with memcpy.
const Variable kViewerState[] = {
    {heightData, sizeof heightData},
    {&renderMode, sizeof renderMode},
    {&renderToggleLatch, sizeof renderToggleLatch},
    {&frameTimer, sizeof frameTimer},
    {&fontListBase, sizeof fontListBase},
    {&terrainScale, sizeof terrainScale},
    {&appInstance, sizeof appInstance},
    {&mainWindow, sizeof mainWindow},
    {&deviceContext, sizeof deviceContext},
    {&renderContext, sizeof renderContext},
    {&fullscreenMode, sizeof fullscreenMode},
    {&pixelFormatRequest, sizeof pixelFormatRequest},
    {keyDown, sizeof keyDown},
    {&windowActive, sizeof windowActive},
};

// Every variable of the viewer's state is initialised before any code runs,
// so this copy, taken before main, holds the start values; the reset puts it
// back, and the start values stay written only where the variables are
// defined.
std::vector<unsigned char> CopyViewerState() {
    std::vector<unsigned char> bytes;
    for (const Variable& variable : kViewerState) {
        const auto* first = static_cast<const unsigned char*>(variable.address);
        bytes.insert(bytes.end(), first, first + variable.size);
    }
    return bytes;
}

const std::vector<unsigned char> startState = CopyViewerState();

}  // namespace

void ResetViewerState() {
    twin::Reset();
    const unsigned char* saved = startState.data();
    for (const Variable& variable : kViewerState) {
        // The saved bytes lie end to end in table order, so the pointer moves on by each size.
        std::memcpy(variable.address, saved, variable.size);
        saved += variable.size;
    }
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

// The scratch member is constructed with the fixture, before this runs, so its Data folder already
// exists.
void FlatTerrainTest::SetUp() {
    ResetViewerState();
    scratch.WriteTerrain(std::vector<unsigned char>(kMapBytes, kTerrainHeight));
}

void FlatTerrainTest::TearDown() { ResetViewerState(); }
