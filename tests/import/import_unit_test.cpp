// The import's shared logic on small grids whose right answer is known, the
// readers against each other on the same files, and the shared write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/import_terrain/gdal_reader.h"
#include "tests/file_bytes.h"
#include "tools/import_terrain/import_options.h"
#include "tools/import_terrain/raw16_reader.h"
#include "tools/import_terrain/stb_reader.h"
#include "tools/import_terrain/terrain_import.h"
#include "tools/output_file.h"

namespace {

namespace fs = std::filesystem;

// A grid in memory, as a reader would deliver it.
struct Samples {
    int width = 0;
    int height = 0;
    std::vector<float> heights;
};

Samples Grid(int width, int height, float (*height_at)(int x, int y)) {
    Samples grid;
    grid.width = width;
    grid.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            grid.heights.push_back(height_at(x, y));
    }
    return grid;
}

// Every row the resampler asks for, bottom row first (rows come in any order).
std::vector<float> Resample(const Samples& grid, const SourceWindow& window, int side) {
    Resampler resampler(grid.width, grid.height, window, side);
    for (int y = resampler.EndRow() - 1; y >= resampler.FirstRow(); --y) {
        resampler.AddRow(
            y, grid.heights.data() + static_cast<size_t>(y) * grid.width + resampler.FirstColumn());
    }
    return resampler.Finish();
}

bool SameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
               return x == y || (std::isnan(x) && std::isnan(y));
           });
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
        const Samples grid = Grid(c.sourceSide, c.sourceSide, Ramp);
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

// A step that is no whole number of samples, and a window that starts and
// ends inside samples: the samples cut at each end count by the part inside,
// so the mean of a ramp stays within a small part of a sample of the ramp at
// the centre (without them, whole steps of the ramp go missing).
TEST(Resample, CountsThePartsOfEdgeSamples) {
    struct Case {
        SourceWindow window;
        int side;
    };
    const Samples grid = Grid(40, 40, Ramp);
    for (const Case& c : {Case{{0, 0, 30, 30}, 8}, Case{{0.5, 2.25, 37.5, 33.75}, 10},
                          Case{{3.3, 0.7, 31, 31}, 12}}) {
        SCOPED_TRACE(c.side);
        const std::vector<float> out = Resample(grid, c.window, c.side);
        const double stepX = c.window.width / c.side;
        const double stepY = c.window.height / c.side;
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) {
                const double cx = c.window.x0 + (x + 0.5) * stepX - 0.5;
                const double cy = c.window.y0 + (y + 0.5) * stepY - 0.5;
                ASSERT_NEAR(out[y * c.side + x], 3 * cx + 5 * cy, 8 * 0.1) << x << ", " << y;
            }
        }
    }
}

// A result sample is a height when at least half of the weight under it is
// valid, a void when less: 2 x 2 blocks with 1, 2, 3 and 4 valid samples.
TEST(Resample, HalfTheWeightValidMakesAHeight) {
    Samples grid = Grid(8, 8, [](int, int) { return 50.0f; });
    const int voidsInBlock[] = {3, 2, 1, 0};
    for (int block = 0; block < 4; ++block) {
        for (int k = 0; k < voidsInBlock[block]; ++k)
            grid.heights[(k / 2) * 8 + block * 2 + k % 2] = NAN;
    }
    const std::vector<float> out = Resample(grid, {0, 0, 8, 8}, 4);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 50.0f);
    EXPECT_EQ(out[2], 50.0f);
    EXPECT_EQ(out[3], 50.0f);
}

// Voids take no weight: the neighbours' heights, never the void marker.
TEST(Resample, VoidsTakeNoWeight) {
    Samples grid = Grid(8, 8, [](int, int) { return 100.0f; });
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
    std::vector<float> inner = heights;
    const FillCount tight = FillVoids(heights, kSide, 4, true);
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
    const FillCount wide = FillVoids(generous, kSide, 20, true);
    EXPECT_EQ(wide.filled, 25 + 20 * kSide);
    EXPECT_EQ(wide.left, 0);
    // Without the border: the band stays, counted as on the border.
    const FillCount noBorder = FillVoids(inner, kSide, 20, false);
    EXPECT_EQ(noBorder.filled, 25);
    EXPECT_EQ(noBorder.left, 20 * kSide);
    EXPECT_EQ(noBorder.leftOnBorder, 20 * kSide);
}

// The membrane through a plane is the plane: a void in sloping ground is
// filled flush with it, with no crease where fronts from its sides meet.
TEST(FillVoids, FillsSlopingGroundFlush) {
    constexpr int kSide = 256;
    std::vector<float> heights(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            heights[y * kSide + x] = static_cast<float>(2 * x + 0.5 * y);
    }
    const std::vector<float> truth = heights;
    for (int y = 40; y < 160; ++y) {
        for (int x = 60; x < 140; ++x)
            heights[y * kSide + x] = NAN;
    }
    const FillCount count = FillVoids(heights, kSide, 64, true);
    EXPECT_EQ(count.filled, 120 * 80);
    double worst = 0;
    for (size_t i = 0; i < truth.size(); ++i)
        worst = std::max(worst, std::abs(double(heights[i]) - truth[i]));
    EXPECT_LT(worst, 0.5);
}

// On smooth land with voids of several sizes, measured against the truth
// and against gdal_fillnodata.py on the same voids: the largest error and
// the largest step between neighbours inside the fill are no worse.
TEST(FillVoids, AsGoodAsGdalFillNodata) {
    const fs::path fixtures = IMPORT_FIXTURES;
    const std::vector<float> truth = ReadFloats(fixtures / "fill_truth.f32");
    std::vector<float> heights = ReadFloats(fixtures / "fill_voids.f32");
    const std::vector<float> gdal = ReadFloats(fixtures / "fill_gdal.f32");
    ASSERT_EQ(truth.size(), size_t(kMapBytes));
    ASSERT_EQ(heights.size(), truth.size());
    ASSERT_EQ(gdal.size(), truth.size());
    std::vector<bool> hole(heights.size());
    for (size_t i = 0; i < heights.size(); ++i)
        hole[i] = std::isnan(heights[i]);
    const FillCount count = FillVoids(heights, kMapSize, kFillDistance, true);
    EXPECT_EQ(count.left, 0);
    EXPECT_GT(count.filled, 10000);
    struct Quality {
        double error = 0;
        double step = 0;
    };
    const auto measure = [&](const std::vector<float>& filled) {
        Quality quality;
        for (size_t i = 0; i < filled.size(); ++i) {
            if (!hole[i])
                continue;
            quality.error = std::max(quality.error, std::abs(double(filled[i]) - truth[i]));
            const size_t x = i % kMapSize;
            if (x + 1 < size_t(kMapSize) && hole[i + 1])
                quality.step = std::max(quality.step, std::abs(double(filled[i + 1]) - filled[i]));
            if (i + kMapSize < filled.size() && hole[i + kMapSize]) {
                quality.step =
                    std::max(quality.step, std::abs(double(filled[i + kMapSize]) - filled[i]));
            }
        }
        return quality;
    };
    const Quality ours = measure(heights);
    const Quality theirs = measure(gdal);
    RecordProperty("largest_error", std::to_string(ours.error));
    RecordProperty("largest_error_gdal", std::to_string(theirs.error));
    RecordProperty("largest_step", std::to_string(ours.step));
    RecordProperty("largest_step_gdal", std::to_string(theirs.step));
    EXPECT_LE(ours.error, theirs.error);
    EXPECT_LE(ours.step, theirs.step);
}

TEST(FillVoids, AllVoidStaysVoid) {
    std::vector<float> heights(16 * 16, NAN);
    const FillCount count = FillVoids(heights, 16, 64, true);
    EXPECT_EQ(count.filled, 0);
    EXPECT_EQ(count.left, 256);
}

TEST(Quantise, UsesTheExactRangeOrTheFixedOneWithClamping) {
    const std::vector<float> heights = {10, 20, NAN, 30, 110};
    const Quantised own = Quantise(heights, false, 0, 0, {});
    ASSERT_TRUE(own.valid);
    EXPECT_EQ(own.low, 10);
    EXPECT_EQ(own.high, 110);
    EXPECT_EQ(own.map, (std::vector<unsigned char>{0, 26, 0, 51, 255}));
    EXPECT_EQ(own.clamped, 0);
    const Quantised fixed = Quantise(heights, true, 15, 35, {});
    EXPECT_EQ(fixed.map, (std::vector<unsigned char>{0, 64, 0, 191, 255}));
    EXPECT_EQ(fixed.clamped, 2);
    EXPECT_EQ(fixed.lowest, 10);
    EXPECT_EQ(fixed.highest, 110);
    const Quantised flat = Quantise({5, 5, NAN}, false, 0, 0, {});
    EXPECT_TRUE(flat.valid);
    EXPECT_EQ(flat.map, (std::vector<unsigned char>{0, 0, 0}));
    EXPECT_FALSE(Quantise({NAN, NAN}, false, 0, 0, {}).valid);
}

// Voids left take the level the rule says: lowest, highest or a height's.
TEST(Quantise, GivesVoidsTheRulesLevel) {
    const std::vector<float> heights = {10, NAN, 110};
    EXPECT_EQ(Quantise(heights, false, 0, 0, {VoidRule::kHighest, 0}).map[1], 255);
    EXPECT_EQ(Quantise(heights, false, 0, 0, {VoidRule::kHeight, 60}).map[1], 128);
    EXPECT_EQ(Quantise(heights, false, 0, 0, {VoidRule::kHeight, -500}).map[1], 0);
}

// 100 x 50 samples, each 0.8 as wide on the ground as high: 80 x 50 units,
// so the square is 50 wide, 62.5 samples of the 100, centred.
TEST(ChooseWindow, CropsTheCentreSquareOnTheGround) {
    ElevationGrid grid;
    grid.width = 100;
    grid.height = 50;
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
    const char* argv[] = {"--force", "--stretch",       "--range",           "-10",    "2500.5",
                          "--raw16", "1025x513",        "--byte-order",      "big",    "--outside",
                          "-12.5",   "--allow-network", "--allow-raw-bands", "in.raw", "out.raw"};
    ImportOptions options;
    std::string error;
    ASSERT_TRUE(ParseImportOptions(15, argv, options, error)) << error;
    EXPECT_EQ(options.outside, ImportOptions::kHeight);
    EXPECT_EQ(options.outsideHeight, -12.5);
    EXPECT_TRUE(options.allowNetwork && options.allowRawBands);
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
    EXPECT_FALSE(defaults.force || defaults.raw16 || defaults.fixedRange || defaults.bigEndian ||
                 defaults.allowNetwork || defaults.allowRawBands);
    EXPECT_EQ(defaults.outside, ImportOptions::kFillSmall);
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
    {
        OutputFile output;
        std::string error;
        ASSERT_TRUE(output.Create(target.string(), error)) << error;
        ASSERT_TRUE(output.Write("new", 3, error)) << error;
        Write(target, "mine");
        EXPECT_FALSE(output.Commit(false, error));
        EXPECT_EQ(error, target.string() + " already exists; not replacing it");
        EXPECT_EQ(Read(target), "mine");
    }
    // The temporary goes with the writer.
    EXPECT_EQ(Entries(), std::vector<std::string>{"Terrain.raw"});
}

// The temporary has no name while it is written (where the file system
// allows), and the map gets a new file's permissions, replacing or not.
TEST_F(OutputFileTest, TemporaryIsUnnamedAndTheMapGetsTheUsualMode) {
    const fs::path target = folder_ / "Terrain.raw";
    const mode_t old = umask(022);
    for (bool replace : {false, true}) {
        OutputFile output;
        std::string error;
        ASSERT_TRUE(output.Create(target.string(), error)) << error;
        ASSERT_TRUE(output.Write("new", 3, error)) << error;
        EXPECT_EQ(output.TemporaryPath(), "");
        EXPECT_EQ(Entries().size(), replace ? 1u : 0u);
        ASSERT_TRUE(output.Commit(replace, error)) << error;
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
    }
    umask(old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Terrain.raw"});
}

// Folders made for the output go again when it is not finished.
TEST_F(OutputFileTest, FoldersMadeGoWhenTheWriteFails) {
    {
        OutputFile output;
        std::string error;
        ASSERT_TRUE(output.Create((folder_ / "a" / "b" / "Terrain.raw").string(), error,
                                  OutputFile::kMakeFolders))
            << error;
        EXPECT_TRUE(fs::is_directory(folder_ / "a" / "b"));
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{});
    OutputFile kept;
    std::string error;
    ASSERT_TRUE(
        kept.Create((folder_ / "a" / "Terrain.raw").string(), error, OutputFile::kMakeFolders));
    ASSERT_TRUE(kept.Write("1", 1, error) && kept.Commit(false, error)) << error;
    EXPECT_EQ(Read(folder_ / "a" / "Terrain.raw"), "1");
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
    // Unnamed temporaries have no name to share.
    EXPECT_TRUE(first.TemporaryPath().empty() || first.TemporaryPath() != second.TemporaryPath());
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

// The samples a reader delivers, at their own size (the resampler then
// copies them).
template <typename Read>
std::vector<float> Delivered(int side, Read read) {
    ImportTarget target(true, side);
    std::string error;
    EXPECT_TRUE(read(target, error)) << error;
    return target.Started() ? target.resampler().Finish() : std::vector<float>();
}

TEST_F(Raw16Test, ReadsEitherByteOrderAndInfersSquareSizes) {
    const fs::path path = folder_ / "h.r16";
    Write(path, std::string("\x01\x02\x03\x04\x05\x06\xff\x00", 8));
    long long length = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> file(OpenForReading(path.string(), length), std::fclose);
    ASSERT_TRUE(file);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(Delivered(2,
                        [&](ImportTarget& target, std::string& error) {
                            return ReadRaw16(file.get(), "h.r16", 8, 0, 0, false, target, error);
                        }),
              (std::vector<float>{0x0201, 0x0403, 0x0605, 0x00ff}));
    std::rewind(file.get());
    ImportTarget big(true, 4);
    std::string error;
    ASSERT_TRUE(ReadRaw16(file.get(), "h.r16", 8, 4, 1, true, big, error)) << error;
    EXPECT_EQ(big.grid().width, 4);
    const std::vector<float> row = big.resampler().Finish();
    EXPECT_EQ(std::vector<float>(row.begin(), row.begin() + 4),
              (std::vector<float>{0x0102, 0x0304, 0x0506, 0xff00}));
    EXPECT_FALSE(ReadRaw16(file.get(), "h.r16", 6, 0, 0, false, big, error));
    EXPECT_NE(error.find("not square 16-bit raw"), std::string::npos) << error;
    EXPECT_TRUE(HasRaw16Name("a/B.RAW") && HasRaw16Name("x.r16"));
    EXPECT_FALSE(HasRaw16Name("raw.d/x") || HasRaw16Name("x.hgt"));
}

// stb_image (the build without GDAL) reads the same samples as GDAL: the
// 16-bit PGM in its big-endian order, and grey with alpha 0 as voids.
TEST(StbReader, ReadsWhatGdalReads) {
    for (const char* name : {"olinda16.png", "olinda.pgm", "olinda16.pgm", "olinda_alpha.png"}) {
        SCOPED_TRACE(name);
        const std::string path = (fs::path(IMPORT_FIXTURES) / name).string();
        long long length = 0;
        std::unique_ptr<FILE, int (*)(FILE*)> file(OpenForReading(path, length), std::fclose);
        ASSERT_TRUE(file);
        ASSERT_TRUE(StartsAsPngOrPgm(file.get()));
        const std::vector<float> stb = Delivered(111, [&](ImportTarget& target, std::string& e) {
            return ReadWithStb(file.get(), path, target, e);
        });
        Progress progress;
        const std::vector<float> gdal = Delivered(111, [&](ImportTarget& target, std::string& e) {
            return ReadWithGdal(path, GdalAccess{}, target, progress, e);
        });
        ASSERT_EQ(stb.size(), 111u * 111u);
        EXPECT_TRUE(SameSamples(stb, gdal));
        const bool voids =
            std::any_of(stb.begin(), stb.end(), [](float v) { return std::isnan(v); });
        EXPECT_EQ(voids, std::string(name) == "olinda_alpha.png");
    }
    ImportTarget target(true, 111);
    std::string error;
    long long length = 0;
    const std::string rgb = (fs::path(IMPORT_FIXTURES) / "olinda_rgb.png").string();
    std::unique_ptr<FILE, int (*)(FILE*)> colour(OpenForReading(rgb, length), std::fclose);
    EXPECT_FALSE(ReadWithStb(colour.get(), rgb, target, error));
    EXPECT_NE(error.find("has 3 channels"), std::string::npos) << error;
    const std::string tif = (fs::path(IMPORT_FIXTURES) / "olinda.tif").string();
    std::unique_ptr<FILE, int (*)(FILE*)> other(OpenForReading(tif, length), std::fclose);
    EXPECT_FALSE(StartsAsPngOrPgm(other.get()));
}

}  // namespace
