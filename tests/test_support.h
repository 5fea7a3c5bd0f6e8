// Shared by the tests that run the viewer's code on the scriptable twin.
#pragma once

#include <gtest/gtest.h>

#include "tests/scratch_directory.h"

// Puts every module-level variable of the viewer (terrain/viewer_state.h)
// back to its start value, as copied before main, and resets the twin.
void ResetViewerState();

// Expects the viewer and the twin to hold no window, device or rendering
// context, window class or switched display mode.
void ExpectWindowReleased();

// The viewer on a reset twin, in a scratch directory whose terrain file is
// flat at kTerrainHeight; reset again afterwards.
class FlatTerrainTest : public ::testing::Test {
  protected:
    static constexpr unsigned char kTerrainHeight = 200;

    void SetUp() override;
    void TearDown() override;

    ScratchDirectory scratch;
};
