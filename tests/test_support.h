// Shared by the tests that run the viewer's code on the scriptable twin.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Puts every module-level variable of the viewer back to its start-up value
// and resets the twin.
void ResetViewerState();

// Expects the viewer and the twin to hold no window, device or rendering
// context, window class or switched display mode.
void ExpectWindowReleased();

// A fresh temporary directory that is the working directory while the
// object lives, with a Data/ folder in it; removed afterwards.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    // Writes bytes to the file at the relative path name.
    void WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) const;
    // Writes the height file Data/Terrain.raw.
    void WriteTerrain(const std::vector<unsigned char>& bytes) const;

private:
    std::string path_;
    std::string previous_;
};

// The viewer on a reset twin, in a scratch directory whose terrain file is
// flat at kTerrainHeight; reset again afterwards.
class FlatTerrainTest : public ::testing::Test {
protected:
    static constexpr unsigned char kTerrainHeight = 200;

    void SetUp() override;
    void TearDown() override;

    ScratchDirectory scratch;
};
