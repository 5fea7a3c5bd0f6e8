// The import's shared logic on small grids whose right answer is known, the
// readers against each other on the same files, and the shared write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/import_terrain/gdal_reader.h"
#include "tools/import_terrain/import_options.h"
#include "tools/output_file.h"
#include "tools/import_terrain/raw16_reader.h"
#include "tools/import_terrain/stb_reader.h"
#include "tools/import_terrain/terrain_import.h"

namespace {

namespace fs = std::filesystem;

ElevationGrid Grid(int width, int height, float (*height_at)(int x, int y)) {
    ElevationGrid grid;
    grid.width = width;
    grid.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            grid.heights.push_back(height_at(x, y));
    }
    return grid;
}

float Ramp(int x, int y) { return static_cast<float>(3 * x + 5 * y); }

// A linear ramp stays linear through both kernels: the mean over whole
// samples of a linear function is its value at the centre, and bilinear
// reproduces it.
TEST(Resample, KeepsALinearRampExactWhenShrinkingAndGrowing) {
    struct Case {
        int sourceSide;
        int side;
    };
    for (const Case c : {Case{40, 8}, Case{30, 10}, Case{5, 40}, Case{7, 64}}) {
        SCOPED_TRACE(c.sourceSide);
        const ElevationGrid grid = Grid(c.sourceSide, c.sourceSide, Ramp);
        const SourceWindow window{0, 0, double(c.sourceSide), double(c.sourceSide)};
        const std::vector<float> out = Resample(grid, window, c.side);
        const double step = double(c.sourceSide) / c.side;
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) {
                // Sample centres at (o + 0.5) step - 0.5, clamped to the grid.
                const double cx = std::clamp((x + 0.5) * step - 0.5, 0.0, c.sourceSide - 1.0);
                const double cy = std::clamp((y + 0.5) * step - 0.5, 0.0, c.sourceSide - 1.0);
                ASSERT_NEAR(out[y * c.side + x], 3 * cx + 5 * cy, 1e-3) << x << ", " << y;
            }
        }
    }
}

// Voids take no weight: the neighbours' heights, never the void marker.
TEST(Resample, VoidsTakeNoWeight) {
    ElevationGrid grid = Grid(8, 8, [](int, int) { return 100.0f; });
    grid.heights[3 * 8 + 3] = NAN;
    for (int x = 0; x < 8; ++x)
        grid.heights[7 * 8 + x] = NAN;
    const std::vector<float> shrunk = Resample(grid, {0, 0, 8, 8}, 4);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(shrunk[i], 100.0f) << i;
    // The last row of 2 x 2 blocks is half void: still a height.
    for (int i = 12; i < 16; ++i)
        EXPECT_EQ(shrunk[i], 100.0f) << i;
    const std::vector<float> grown = Resample(grid, {0, 0, 8, 8}, 32);
    for (int x = 0; x < 32; ++x) {
        EXPECT_TRUE(std::isnan(grown[31 * 32 + x])) << x;
        EXPECT_EQ(grown[5 * 32 + x], 100.0f) << x;
    }
    for (float value : grown) {
        if (!std::isnan(value)) {
            ASSERT_EQ(value, 100.0f);
        }
    }
}

TEST(FillVoids, FillsSmallVoidsAndLeavesOpenOnesWhole) {
    constexpr int kSide = 64;
    std::vector<float> heights(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            heights[y * kSide + x] = static_cast<float>(x + y);
    }
    // A 5 x 5 hole inside; a band 20 samples deep along the bottom edge.
    for (int y = 10; y < 15; ++y) {
        for (int x = 20; x < 25; ++x)
            heights[y * kSide + x] = NAN;
    }
    for (int y = 44; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            heights[y * kSide + x] = NAN;
    }
    std::vector<float> generous = heights;
    const FillCount tight = FillVoids(heights, kSide, 4);
    EXPECT_EQ(tight.filled, 25);
    EXPECT_EQ(tight.left, 20 * kSide);
    for (int y = 10; y < 15; ++y) {
        for (int x = 20; x < 25; ++x) {
            const float value = heights[y * kSide + x];
            // Between the heights around the hole (29..40), no overshoot.
            EXPECT_GE(value, 29.0f);
            EXPECT_LE(value, 40.0f);
        }
    }
    for (int i = 44 * kSide; i < kSide * kSide; ++i)
        ASSERT_TRUE(std::isnan(heights[i])) << i;
    const FillCount wide = FillVoids(generous, kSide, 20);
    EXPECT_EQ(wide.filled, 25 + 20 * kSide);
    EXPECT_EQ(wide.left, 0);
}

TEST(FillVoids, AllVoidStaysVoid) {
    std::vector<float> heights(16 * 16, NAN);
    const FillCount count = FillVoids(heights, 16, 64);
    EXPECT_EQ(count.filled, 0);
    EXPECT_EQ(count.left, 256);
}

TEST(Quantise, UsesTheExactRangeOrTheFixedOneWithClamping) {
    const std::vector<float> heights = {10, 20, NAN, 30, 110};
    const Quantised own = Quantise(heights, false, 0, 0);
    ASSERT_TRUE(own.valid);
    EXPECT_EQ(own.low, 10);
    EXPECT_EQ(own.high, 110);
    EXPECT_EQ(own.map, (std::vector<unsigned char>{0, 26, 0, 51, 255}));
    EXPECT_EQ(own.clamped, 0);
    const Quantised fixed = Quantise(heights, true, 15, 35);
    EXPECT_EQ(fixed.map, (std::vector<unsigned char>{0, 64, 0, 191, 255}));
    EXPECT_EQ(fixed.clamped, 2);
    const Quantised flat = Quantise({5, 5, NAN}, false, 0, 0);
    EXPECT_TRUE(flat.valid);
    EXPECT_EQ(flat.map, (std::vector<unsigned char>{0, 0, 0}));
    EXPECT_FALSE(Quantise({NAN, NAN}, false, 0, 0).valid);
}

// 100 x 50 samples, each 0.8 as wide on the ground as high: 80 x 50 units,
// so the square is 50 wide, 62.5 samples of the 100, centred.
TEST(ChooseWindow, CropsTheCentreSquareOnTheGround) {
    ElevationGrid grid = Grid(100, 50, Ramp);
    grid.sampleWidth = 0.8;
    grid.sampleHeight = 1;
    const SourceWindow crop = ChooseWindow(grid, false);
    EXPECT_DOUBLE_EQ(crop.width, 62.5);
    EXPECT_DOUBLE_EQ(crop.height, 50);
    EXPECT_DOUBLE_EQ(crop.x0, 18.75);
    EXPECT_DOUBLE_EQ(crop.y0, 0);
    const SourceWindow stretched = ChooseWindow(grid, true);
    EXPECT_DOUBLE_EQ(stretched.width, 100);
    EXPECT_DOUBLE_EQ(stretched.x0, 0);
}

TEST(ImportOptions, ReadsEveryOption) {
    const char* argv[] = {"--force",  "--stretch",    "--range", "-10",    "2500.5", "--raw16",
                          "1025x513", "--byte-order", "big",     "in.raw", "out.raw"};
    ImportOptions options;
    std::string error;
    ASSERT_TRUE(ParseImportOptions(11, argv, options, error)) << error;
    EXPECT_TRUE(options.force && options.stretch && options.fixedRange && options.raw16);
    EXPECT_EQ(options.low, -10);
    EXPECT_EQ(options.high, 2500.5);
    EXPECT_EQ(options.rawWidth, 1025);
    EXPECT_EQ(options.rawHeight, 513);
    EXPECT_TRUE(options.bigEndian);
    EXPECT_EQ(options.input, "in.raw");
    EXPECT_EQ(options.output, "out.raw");
    ImportOptions defaults;
    const char* plain[] = {"map.tif"};
    ASSERT_TRUE(ParseImportOptions(1, plain, defaults, error));
    EXPECT_EQ(defaults.output, "Data/Terrain.raw");
    EXPECT_FALSE(defaults.force || defaults.raw16 || defaults.fixedRange || defaults.bigEndian);
}

class ScratchFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "import_unit_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path folder_;
};

using OutputFileTest = ScratchFolder;

TEST_F(OutputFileTest, NeverReplacesAFileThatAppearsBeforeTheMove) {
    const fs::path target = folder_ / "Terrain.raw";
    OutputFile output;
    std::string error;
    ASSERT_TRUE(output.Create(target.string(), error)) << error;
    ASSERT_TRUE(output.Write("new", 3, error)) << error;
    Write(target, "mine");
    EXPECT_FALSE(output.Commit(false, error));
    EXPECT_EQ(error, target.string() + " already exists; not replacing it");
    EXPECT_EQ(Read(target), "mine");
    // The temporary goes with the writer.
    EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(OutputFileTest, ReplacesWhenAskedAndLeavesNoTemporary) {
    const fs::path target = folder_ / "Terrain.raw";
    Write(target, "old");
    OutputFile output;
    std::string error;
    ASSERT_TRUE(output.Create(target.string(), error)) << error;
    ASSERT_TRUE(output.Write("new", 3, error));
    ASSERT_TRUE(output.Commit(true, error)) << error;
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Terrain.raw"});
}

// The temporary's name is one no file has: files that look like one stay.
TEST_F(OutputFileTest, TemporaryTakesANameNoFileHas) {
    const fs::path target = folder_ / "Terrain.raw";
    Write(folder_ / "Terrain.raw.tmp", "someone's");
    OutputFile first;
    OutputFile second;
    std::string error;
    ASSERT_TRUE(first.Create(target.string(), error)) << error;
    ASSERT_TRUE(second.Create(target.string(), error)) << error;
    EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
    EXPECT_NE(first.TemporaryPath(), (folder_ / "Terrain.raw.tmp").string());
    ASSERT_TRUE(first.Write("1", 1, error) && first.Commit(false, error)) << error;
    EXPECT_FALSE(second.Commit(false, error));
    EXPECT_EQ(Read(target), "1");
    EXPECT_EQ(Read(folder_ / "Terrain.raw.tmp"), "someone's");
}

TEST_F(OutputFileTest, MissingFolderIsAnError) {
    OutputFile output;
    std::string error;
    EXPECT_FALSE(output.Create((folder_ / "none" / "Terrain.raw").string(), error));
    EXPECT_NE(error.find("cannot create a temporary file beside"), std::string::npos) << error;
}

using Raw16Test = ScratchFolder;

TEST_F(Raw16Test, ReadsEitherByteOrderAndInfersSquareSizes) {
    const fs::path path = folder_ / "h.r16";
    Write(path, std::string("\x01\x02\x03\x04\x05\x06\xff\x00", 8));
    ElevationGrid little;
    std::string error;
    ASSERT_TRUE(ReadRaw16(path.string(), 0, 0, false, little, error)) << error;
    EXPECT_EQ(little.width, 2);
    EXPECT_EQ(little.heights, (std::vector<float>{0x0201, 0x0403, 0x0605, 0x00ff}));
    ElevationGrid big;
    ASSERT_TRUE(ReadRaw16(path.string(), 4, 1, true, big, error)) << error;
    EXPECT_EQ(big.width, 4);
    EXPECT_EQ(big.heights, (std::vector<float>{0x0102, 0x0304, 0x0506, 0xff00}));
    Write(path, std::string(6, '\0'));
    EXPECT_FALSE(ReadRaw16(path.string(), 0, 0, false, big, error));
    EXPECT_NE(error.find("not square 16-bit raw"), std::string::npos) << error;
    EXPECT_TRUE(HasRaw16Name("a/B.RAW") && HasRaw16Name("x.r16"));
    EXPECT_FALSE(HasRaw16Name("raw.d/x") || HasRaw16Name("x.hgt"));
}

// stb_image (the build without GDAL) reads the same samples as GDAL.
TEST(StbReader, ReadsWhatGdalReads) {
    for (const char* name : {"olinda16.png", "olinda.pgm"}) {
        SCOPED_TRACE(name);
        const std::string path = (fs::path(IMPORT_FIXTURES) / name).string();
        ASSERT_TRUE(IsPngOrPgm(path));
        ElevationGrid stb;
        ElevationGrid gdal;
        Progress progress;
        std::string error;
        ASSERT_TRUE(ReadWithStb(path, stb, error)) << error;
        ASSERT_TRUE(ReadWithGdal(path, gdal, progress, error)) << error;
        EXPECT_EQ(stb.width, 111);
        EXPECT_EQ(stb.height, gdal.height);
        EXPECT_TRUE(stb.heights == gdal.heights);
    }
    ElevationGrid grid;
    std::string error;
    const std::string rgb = (fs::path(IMPORT_FIXTURES) / "olinda_rgb.png").string();
    EXPECT_FALSE(ReadWithStb(rgb, grid, error));
    EXPECT_NE(error.find("has 3 channels"), std::string::npos) << error;
    EXPECT_FALSE(IsPngOrPgm((fs::path(IMPORT_FIXTURES) / "olinda.tif").string()));
}

}  // namespace
