// import_terrain as a real process on the real DEMs of Debian's R packages
// and the fixtures made from them (make_fixtures.sh), checked against
// GDAL's own resampling and reprojection of the same data.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "terrain/map_format.h"
#include "tests/file_bytes.h"
#include "tests/import/map_statistics.h"

namespace {

constexpr size_t kMapLength = kMapBytes;

namespace fs = std::filesystem;

const fs::path kFixtures = IMPORT_FIXTURES;

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

class Scratch {
  public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "import_terrain_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Scratch() { fs::remove_all(path_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return path_; }

    // Runs the tool in the fixture folder; arguments are quoted already.
    ToolRun Import(const std::string& arguments) const {
        const fs::path out = path_.string() + ".out";
        const fs::path err = path_.string() + ".err";
        const std::string command = "cd '" + kFixtures.string() +
                                    "' && '" IMPORT_TERRAIN_PATH "' " + arguments + " >'" +
                                    out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        const std::vector<unsigned char> outBytes = ReadBytes(out);
        const std::vector<unsigned char> errBytes = ReadBytes(err);
        fs::remove(out);
        fs::remove(err);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(outBytes.begin(), outBytes.end()),
                std::string(errBytes.begin(), errBytes.end())};
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(path_)) {
            names.push_back(fs::relative(entry.path(), path_).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    fs::path path_;
};

// RMS difference in levels after the reference is mapped to 0..255 by its
// own range, over the samples valid in the reference.
double RmsLevels(const std::vector<unsigned char>& map, const std::vector<float>& reference) {
    float low = INFINITY, high = -INFINITY;
    for (float v : reference) {
        if (!std::isnan(v))
            low = std::min(low, v), high = std::max(high, v);
    }
    double sum = 0, n = 0;
    for (size_t i = 0; i < map.size(); ++i) {
        if (std::isnan(reference[i]))
            continue;
        const double level = (reference[i] - low) / (high - low) * 255;
        sum += (map[i] - level) * (map[i] - level);
        n += 1;
    }
    return std::sqrt(sum / n);
}

struct FormatCase {
    const char* input;  // relative to the fixture folder, options first
    const char* summary;
};

// Every reader path gives the map of the same land: olinda, as GDAL resamples it.
TEST(ImportTerrain, EachFormatGivesTheReferenceMapWithTheFullRange) {
    const std::vector<float> reference = ReadFloats(kFixtures / "ref_olinda.f32");
    ASSERT_EQ(reference.size(), kMapLength);
    const FormatCase cases[] = {
        {"olinda.tif", "111 x 111 samples (Float32)"},
        {"olinda.asc", "111 x 111 samples"},
        {"olinda.dem", "111 x 112 samples"},
        {"olinda16.png", "111 x 111 samples (UInt16)"},
        {"olinda.pgm", "111 x 111 samples (Byte)"},
        {"S08W035.hgt", "1201 x 1201 samples (Int16)"},
        {"/vsizip/S08W035.hgt.zip/S08W035.hgt", "1201 x 1201 samples (Int16)"},
        {"N36W085.hgt", "3601 x 3601 samples (Int16)"},
        {"olinda1025.raw", "1025 x 1025 samples (UInt16 raw, little-endian)"},
        {"--raw16 111x111 --byte-order big olinda_be.bin", "(UInt16 raw, big-endian)"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.input);
        Scratch scratch;
        const fs::path map = scratch.path() / "Terrain.raw";
        const ToolRun run = scratch.Import(std::string(c.input) + " " + Quoted(map));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
        const std::vector<unsigned char> bytes = ReadBytes(map);
        ASSERT_EQ(bytes.size(), kMapLength);
        EXPECT_EQ(*std::min_element(bytes.begin(), bytes.end()), 0);
        EXPECT_EQ(*std::max_element(bytes.begin(), bytes.end()), 255);
        // The synthetic 3601 tile is olinda on a degree at 36.5 N: its ground
        // square is a crop of it, so only the plain resamples are compared.
        if (std::string(c.input) != "N36W085.hgt") {
            EXPECT_GE(Correlation(bytes, reference), 0.99);
        }
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"Terrain.raw"});
    }
}

// Degrees are not square on the ground: the crop is corrected by cos(latitude),
// and then matches a true reprojection; a square of samples would not.
TEST(ImportTerrain, GeographicDataIsCroppedSquareOnTheGround) {
    const std::vector<float> reference = ReadFloats(kFixtures / "ref_elev.f32");
    ASSERT_EQ(reference.size(), kMapLength);
    Scratch scratch;
    const fs::path map = scratch.path() / "Terrain.raw";
    const ToolRun run = scratch.Import("elev.tif " + Quoted(map));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("its centre 95.0 x 61.3 samples, square on the ground"),
              std::string::npos)
        << run.out;
    const std::vector<unsigned char> bytes = ReadBytes(map);
    ASSERT_EQ(bytes.size(), kMapLength);
    // Where the reference has land, so must the map; voids are the lowest height.
    std::vector<float> land = reference;
    for (size_t i = 0; i < land.size(); ++i) {
        if (bytes[i] == 0)
            land[i] = NAN;
    }
    EXPECT_GE(Correlation(bytes, land), 0.99);
    EXPECT_LT(RmsLevels(bytes, reference), 8.0);
}

// Voids: small ones filled from their surroundings, the rest at the lowest
// height; nodata never takes part in a height, so no spikes and no range
// stretched by it.
TEST(ImportTerrain, VoidsLeaveNoSpikes) {
    const std::vector<float> reference = ReadFloats(kFixtures / "ref_olinda.f32");
    Scratch scratch;
    const fs::path map = scratch.path() / "Terrain.raw";
    const ToolRun holes = scratch.Import("holes.tif " + Quoted(map));
    ASSERT_EQ(holes.exitCode, 0) << holes.err;
    EXPECT_NE(holes.out.find(" left at the lowest height"), std::string::npos);
    EXPECT_EQ(holes.out.find(" 0 samples filled"), std::string::npos) << holes.out;
    EXPECT_NE(holes.out.find(", 0 left at the lowest height"), std::string::npos) << holes.out;
    const std::vector<unsigned char> filled = ReadBytes(map);
    ASSERT_EQ(filled.size(), kMapLength);
    EXPECT_GE(Correlation(filled, reference), 0.98);
    EXPECT_LT(RmsLevels(filled, reference), 8.0);

    const ToolRun elev = scratch.Import("--force elev.tif " + Quoted(map));
    ASSERT_EQ(elev.exitCode, 0) << elev.err;
    // Heights 141..547 m in the file: a range reaching past them took in nodata.
    double low = 0, high = 0;
    const size_t at = elev.out.find("heights: ");
    ASSERT_NE(at, std::string::npos) << elev.out;
    ASSERT_EQ(std::sscanf(elev.out.c_str() + at, "heights: %lf to %lf", &low, &high), 2)
        << elev.out;
    EXPECT_GE(low, 141);
    EXPECT_LE(high, 547);
    long long left = 0;
    const size_t voids = elev.out.find("filled, ");
    ASSERT_NE(voids, std::string::npos);
    ASSERT_EQ(std::sscanf(elev.out.c_str() + voids, "filled, %lld left", &left), 1);
    const std::vector<unsigned char> bytes = ReadBytes(map);
    EXPECT_GT(left, 100000);
    EXPECT_GE(std::count(bytes.begin(), bytes.end(), 0), left);
}

// --range: a shared fixed range, heights outside it clamped and counted.
TEST(ImportTerrain, FixedRangeClampsAndSaysHowMany) {
    Scratch scratch;
    const fs::path full = scratch.path() / "full.raw";
    const fs::path half = scratch.path() / "half.raw";
    const fs::path wide = scratch.path() / "wide.raw";
    ASSERT_EQ(scratch.Import("olinda.tif " + Quoted(full)).exitCode, 0);
    const ToolRun clamped = scratch.Import("--range 0 40 olinda.tif " + Quoted(half));
    ASSERT_EQ(clamped.exitCode, 0) << clamped.err;
    EXPECT_NE(clamped.out.find("heights: 0 to 40 m"), std::string::npos) << clamped.out;
    EXPECT_NE(clamped.out.find("samples outside the range clamped"), std::string::npos);
    const ToolRun spacious = scratch.Import("--range -100 200 olinda.tif " + Quoted(wide));
    ASSERT_EQ(spacious.exitCode, 0) << spacious.err;
    EXPECT_EQ(spacious.out.find("clamped"), std::string::npos) << spacious.out;
    const std::vector<unsigned char> a = ReadBytes(full), b = ReadBytes(half), c = ReadBytes(wide);
    ASSERT_EQ(b.size(), kMapLength);
    for (size_t i = 0; i < kMapLength; i += 997) {
        const double metres = -0.767895 + a[i] * (87.7102 + 0.767895) / 255;
        EXPECT_NEAR(b[i], std::clamp(metres / 40 * 255, 0.0, 255.0), 2.5) << i;
        EXPECT_NEAR(c[i], (metres + 100) / 300 * 255, 1.5) << i;
    }
}

// The summary says what a step is and what the viewer's equal scaling of the
// three axes makes of it.
TEST(ImportTerrain, SummaryGivesStepAndExaggeration) {
    Scratch scratch;
    const ToolRun run = scratch.Import("olinda.tif " + Quoted(scratch.path() / "Terrain.raw"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 111 samples of 90 m over 1024: 9.76 m a sample; 88.5 m / 255 = 0.347 m a step.
    EXPECT_NE(run.out.find("one step 0.347 m"), std::string::npos) << run.out;
    EXPECT_NE(
        run.out.find("one sample is 9.76 m across, so the viewer shows the relief 28.1 times"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("CRS UTM Zone 25, Southern Hemisphere"), std::string::npos);
    // No progress line when the output is not a terminal.
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

TEST(ImportTerrain, StretchKeepsTheWholeArea) {
    Scratch scratch;
    const ToolRun run =
        scratch.Import("--stretch elev.tif " + Quoted(scratch.path() / "Terrain.raw"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("area: all of it, stretched"), std::string::npos) << run.out;
}

// The default output: Data/Terrain.raw below the working directory, the
// folder made when missing; an existing map replaced only with --force.
TEST(ImportTerrain, WritesDataTerrainRawAndReplacesOnlyWithForce) {
    Scratch scratch;
    const std::string tool = IMPORT_TERRAIN_PATH;
    const std::string input = (kFixtures / "olinda.tif").string();
    const std::string run = "cd " + Quoted(scratch.path()) + " && '" + tool + "' ";
    ASSERT_EQ(std::system((run + Quoted(input) + " >/dev/null").c_str()), 0);
    EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"Data", "Data/Terrain.raw"}));
    const fs::path map = scratch.path() / "Data" / "Terrain.raw";
    const std::vector<unsigned char> mine(kMapLength, 7);
    WriteBytes(map, mine);
    const ToolRun refused = scratch.Import("olinda.tif " + Quoted(map));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("already exists; not replacing it (--force replaces it)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadBytes(map), mine);
    const ToolRun forced = scratch.Import("--force olinda.tif " + Quoted(map));
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(ReadBytes(map), mine);
    EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"Data", "Data/Terrain.raw"}));
}

struct ErrorCase {
    const char* arguments;  // before the output
    const char* message;
};

// Each failure: one line on stderr, a non-zero exit, and the map in place
// untouched even with --force.
TEST(ImportTerrain, ErrorsAreOneLineAndLeaveTheMapAlone) {
    const ErrorCase cases[] = {
        {"olinda.prj", "in no raster format GDAL"},
        {"tile.hgt", "an SRTM tile must keep its name, such as N36W085.hgt"},
        {"no_such_file.tif", "No such file or directory"},
        {"olinda_rgb.png", "has 3 bands (colour, or heights encoded in RGB)"},
        {"empty.tif", "has no valid height"},
        {"--raw16 100x100 olinda_be.bin", "not 100 x 100 16-bit samples"},
        {"--raw16 1x1 olinda_be.bin", "--raw16 needs a size WIDTHxHEIGHT"},
        {"--range 5 1 olinda.tif", "--range needs two heights LOW HIGH with LOW below HIGH"},
        {"--range 5 olinda.tif", "--range needs two heights"},
        {"--byte-order middle olinda.tif", "--byte-order needs little or big"},
        {"--colour olinda.tif", "unknown option --colour"},
        {"olinda.tif olinda.tif", "too many arguments"},
    };
    Scratch scratch;
    const fs::path map = scratch.path() / "Terrain.raw";
    const std::vector<unsigned char> mine = {1, 2, 3};
    WriteBytes(map, mine);
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run =
            scratch.Import(std::string("--force ") + c.arguments + " " + Quoted(map));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadBytes(map), mine);
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"Terrain.raw"});
    }
}

// A raster stored south-up (positive row step) comes out north-up: the same
// map as the north-up original it was made from.
TEST(ImportTerrain, SouthUpDataIsFlippedNorthUp) {
    Scratch scratch;
    const fs::path northUp = scratch.path() / "north.raw";
    const fs::path southUp = scratch.path() / "south.raw";
    ASSERT_EQ(scratch.Import("olinda.tif " + Quoted(northUp)).exitCode, 0);
    const ToolRun run = scratch.Import("south_up.vrt " + Quoted(southUp));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<unsigned char> expected = ReadBytes(northUp);
    ASSERT_EQ(expected.size(), kMapLength);
    EXPECT_TRUE(ReadBytes(southUp) == expected);
}

}  // namespace
