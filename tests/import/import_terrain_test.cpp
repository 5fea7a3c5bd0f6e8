// import_terrain as a real process on the real DEMs of Debian's R packages
// and the fixtures made from them (make_fixtures.sh), checked against
// GDAL's own resampling and reprojection of the same data.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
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
    // The shell runs before first (a ulimit, a umask).
    ToolRun Import(const std::string& arguments, const std::string& before = "") const {
        const fs::path out = path_.string() + ".out";
        const fs::path err = path_.string() + ".err";
        const std::string command = "cd '" + kFixtures.string() + "' && " + before + " '" +
                                    IMPORT_TERRAIN_PATH "' " + arguments + " >'" + out.string() +
                                    "' 2>'" + err.string() + "'";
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
        // ENVI's .raw has its header beside it: GDAL's, not headerless raw.
        {"olinda_envi.raw", "111 x 111 samples (Int16), CRS UTM"},
        {"olinda16.pgm", "111 x 111 samples (UInt16)"},
        {"olinda_ft.vrt", "111 x 111 samples (Float32)"},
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
    // The same voids marked three ways: a nodata value, -FLT_MAX under a
    // nodata tag of six digits (GDAL's mask knows it), and alpha 0.
    for (const char* input : {"holes.tif", "flt_max.tif", "olinda_alpha.png"}) {
        SCOPED_TRACE(input);
        const ToolRun holes = scratch.Import(std::string("--force ") + input + " " + Quoted(map));
        ASSERT_EQ(holes.exitCode, 0) << holes.err;
        EXPECT_NE(holes.out.find(" left at the lowest height"), std::string::npos);
        EXPECT_EQ(holes.out.find(" 0 samples filled"), std::string::npos) << holes.out;
        EXPECT_NE(holes.out.find(", 0 left at the lowest height"), std::string::npos) << holes.out;
        const std::vector<unsigned char> filled = ReadBytes(map);
        ASSERT_EQ(filled.size(), kMapLength);
        EXPECT_GE(Correlation(filled, reference), 0.98);
        EXPECT_LT(RmsLevels(filled, reference), 8.0);
    }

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
        {"--range 5 5 olinda.tif", "--range needs two heights LOW HIGH with LOW below HIGH"},
        {"--outside sideways olinda.tif", "--outside needs lowest, highest or a height"},
        {"south_up.vrt", "has a raw band (VRTRawRasterBand)"},
        {"rotated.vrt", "make it north-up first with: gdalwarp rotated.vrt north_up.tif"},
        {"truncated.tif", "truncated.tif is damaged or cut short"},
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
// map as the north-up original it was made from, of an odd and an even
// number of rows (the middle row of an even one is no row to keep).
TEST(ImportTerrain, SouthUpDataIsFlippedNorthUp) {
    struct Case {
        const char* southUp;
        const char* northUp;
    };
    for (const Case& c : {Case{"--allow-raw-bands south_up.vrt", "olinda.tif"},
                          Case{"south_up_even.tif", "olinda110.tif"}}) {
        SCOPED_TRACE(c.southUp);
        Scratch scratch;
        const fs::path northUp = scratch.path() / "north.raw";
        const fs::path southUp = scratch.path() / "south.raw";
        ASSERT_EQ(scratch.Import(std::string(c.northUp) + " " + Quoted(northUp)).exitCode, 0);
        const ToolRun run = scratch.Import(std::string(c.southUp) + " " + Quoted(southUp));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<unsigned char> expected = ReadBytes(northUp);
        ASSERT_EQ(expected.size(), kMapLength);
        EXPECT_TRUE(ReadBytes(southUp) == expected);
    }
}

// --range is in metres: a band in feet takes it in feet, and the summary
// gives both; no unit at all on a grid in feet is taken as feet, and said.
TEST(ImportTerrain, RangeIsInMetresWhateverTheBandsUnit) {
    Scratch scratch;
    const fs::path feet = scratch.path() / "feet.raw";
    const fs::path metres = scratch.path() / "metres.raw";
    const ToolRun run = scratch.Import("--range 0 20 olinda_ft.vrt " + Quoted(feet));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("heights: 0 to 65.6168 ft (0 to 20 m) as 0..255"), std::string::npos)
        << run.out;
    // The same numbers as heights of a file in metres give the same map
    // (to the rounding of 65.6168).
    ASSERT_EQ(scratch.Import("--range 0 65.6168 olinda.tif " + Quoted(metres)).exitCode, 0);
    const std::vector<unsigned char> a = ReadBytes(feet), b = ReadBytes(metres);
    ASSERT_EQ(a.size(), kMapLength);
    ASSERT_EQ(b.size(), kMapLength);
    for (size_t i = 0; i < kMapLength; ++i)
        ASSERT_LE(std::abs(a[i] - b[i]), 1) << i;

    const ToolRun grid = scratch.Import("olinda_ftgrid.tif " + Quoted(scratch.path() / "g.raw"));
    ASSERT_EQ(grid.exitCode, 0) << grid.err;
    EXPECT_NE(grid.out.find("height unit: none in the file; taken as ft, the unit of its grid"),
              std::string::npos)
        << grid.out;
    // 90 ft samples over 1024 and 0.347 ft steps: the ratio of feet to feet.
    EXPECT_NE(grid.out.find("shows the relief 28.1 times"), std::string::npos) << grid.out;
}

// The summary's numbers are written out, never in exponent form.
TEST(ImportTerrain, SummaryNumbersArePlain) {
    Scratch scratch;
    const ToolRun run = scratch.Import("--range -1000000 2500 olinda.tif " +
                                       Quoted(scratch.path() / "Terrain.raw"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("heights: -1,000,000 to 2,500 m"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("e+"), std::string::npos) << run.out;
}

// Voids on the border (land around a sea, nodata around a country): the
// choice of what they become, said in the summary.
TEST(ImportTerrain, OutsideSetsTheBorderVoids) {
    struct Case {
        const char* option;
        int level;
        const char* summary;
    };
    // elev.tif's heights are 144..526.717 m here: 300 m is level 104.
    const Case cases[] = {{"--outside lowest", 0, "left at the lowest height"},
                          {"--outside highest", 255, "left at the highest height"},
                          {"--outside 300", 104, "left at 300 m"}};
    Scratch scratch;
    const fs::path map = scratch.path() / "Terrain.raw";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const ToolRun run =
            scratch.Import(std::string("--force ") + c.option + " elev.tif " + Quoted(map));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("of them touch the border, kept as outside"), std::string::npos);
        const std::vector<unsigned char> bytes = ReadBytes(map);
        ASSERT_EQ(bytes.size(), kMapLength);
        // The corners are outside the country.
        EXPECT_EQ(bytes[0], c.level);
        EXPECT_EQ(bytes[kMapLength - 1], c.level);
    }
}

// A map with no relief to show says so on one line, and is still written.
TEST(ImportTerrain, DegenerateInputsWarn) {
    const ErrorCase cases[] = {
        {"flat.tif", "warning: every height in flat.tif is 5; the map is flat"},
        {"zero.tif", "warning: every height in zero.tif is 0; the map is flat"},
        {"one.tif", "warning: one.tif is only 1 x 1 samples"},
        {"column.tif", "warning: column.tif is only 1 x 50 samples"},
        {"row.tif", "warning: row.tif is only 50 x 1 samples"},
    };
    Scratch scratch;
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = scratch.Import(std::string("--force ") + c.arguments + " " +
                                           Quoted(scratch.path() / "Terrain.raw"));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(ReadBytes(scratch.path() / "Terrain.raw").size(), kMapLength);
    }
}

// An output that can be no map file: its own line, nothing touched.
TEST(ImportTerrain, OddOutputsAreNamed) {
    Scratch scratch;
    fs::create_directory(scratch.path() / "maps");
    const ErrorCase cases[] = {
        {"maps", "maps is a folder; give the map's file name, such as "},
        {"new/", "new/ ends in a slash; give the map's file name, such as "},
        {"''", "the output path is empty"},
    };
    for (const ErrorCase& c : cases) {
        for (const char* force : {"", "--force "}) {
            SCOPED_TRACE(std::string(force) + c.arguments);
            const ToolRun run = scratch.Import(
                std::string(force) + "olinda.tif " +
                (c.arguments[0] == '\'' ? c.arguments : Quoted(scratch.path() / c.arguments)));
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"maps"});
        }
    }
}

// A new map has a new file's permissions (0644 under umask 022), replacing
// one or not.
TEST(ImportTerrain, MapHasTheUsualPermissions) {
    Scratch scratch;
    const fs::path map = scratch.path() / "Terrain.raw";
    for (const char* force : {"", "--force "}) {
        SCOPED_TRACE(force);
        const ToolRun run =
            scratch.Import(std::string(force) + "olinda.tif " + Quoted(map), "umask 022;");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        struct stat status;
        ASSERT_EQ(stat(map.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0644u);
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"Terrain.raw"});
    }
}

// A write cut short by the file size limit (SIGXFSZ's case) is one line,
// and neither the temporary nor the folders made for it stay.
TEST(ImportTerrain, FileSizeLimitLeavesNothing) {
    Scratch scratch;
    const ToolRun run =
        scratch.Import("olinda.tif " + Quoted(scratch.path() / "new" / "deeper" / "Terrain.raw"),
                       "ulimit -f 100;");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{});
}

// The tool as a child with its output discarded, the ending signals at
// their defaults unless ignored is given, no core file.
pid_t StartTool(const std::vector<std::string>& arguments, int ignored = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(signal, signal == ignored ? SIG_IGN : SIG_DFL);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv{const_cast<char*>(IMPORT_TERRAIN_PATH)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits until the process holds a file below folder open (its temporary,
// named or not); false when it does not within the time.
bool HoldsFileBelow(pid_t pid, const fs::path& folder) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::string prefix = folder.string() + "/";
    while (std::chrono::steady_clock::now() < end) {
        std::error_code error;
        for (const auto& entry :
             fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            std::error_code linkError;
            const std::string target = fs::read_symlink(entry.path(), linkError).string();
            if (target.rfind(prefix, 0) == 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int WaitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Ended by a signal while its output is claimed (folders made, temporary
// open) and it waits for its input: nothing is left, and the signal ends it
// as it would have; a signal ignored at the start stays ignored.
TEST(ImportTerrain, EndingSignalsLeaveNothing) {
    Scratch inputs;
    const fs::path fifo = inputs.path() / "heights.r16";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        int signal;
        const char* output;  // below the scratch folder
    };
    const Case cases[] = {{SIGINT, "new/deeper/Terrain.raw"},
                          {SIGTERM, "new/deeper/Terrain.raw"},
                          {SIGHUP, "new/deeper/Terrain.raw"},
                          {SIGQUIT, "new/Terrain.raw"},
                          {SIGKILL, "Terrain.raw"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        Scratch scratch;
        const fs::path output = scratch.path() / c.output;
        const pid_t pid = StartTool({"--raw16", "4x4", fifo.string(), output.string()});
        const bool held = HoldsFileBelow(pid, output.parent_path());
        kill(pid, c.signal);
        const int status = WaitFor(pid);
        ASSERT_TRUE(held);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>{});
    }
    // SIGHUP ignored by the parent (nohup): the tool lives on, gets its
    // input and writes the map.
    Scratch scratch;
    const fs::path output = scratch.path() / "new" / "Terrain.raw";
    const pid_t pid = StartTool({"--raw16", "4x4", fifo.string(), output.string()}, SIGHUP);
    const bool held = HoldsFileBelow(pid, output.parent_path());
    kill(pid, SIGHUP);
    {
        std::ofstream writer(fifo, std::ios::binary);
        writer << std::string(32, '\x01');
    }
    const int status = WaitFor(pid);
    ASSERT_TRUE(held);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadBytes(output).size(), kMapLength);
}

// A map that appears while the tool reads is not replaced without --force
// (the move checks again), and is with it.
TEST(ImportTerrain, ForceHoldsAtTheMoveToo) {
    Scratch inputs;
    const fs::path fifo = inputs.path() / "heights.r16";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        Scratch scratch;
        const fs::path output = scratch.path() / "Terrain.raw";
        std::vector<std::string> arguments{"--raw16", "4x4", fifo.string(), output.string()};
        if (force)
            arguments.insert(arguments.begin(), "--force");
        const pid_t pid = StartTool(arguments);
        const bool held = HoldsFileBelow(pid, scratch.path());
        WriteBytes(output, {'m', 'i', 'n', 'e'});
        {
            std::ofstream writer(fifo, std::ios::binary);
            writer << std::string(32, '\x01');
        }
        const int status = WaitFor(pid);
        ASSERT_TRUE(held);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), force ? 0 : 1);
        EXPECT_EQ(ReadBytes(output).size(), force ? kMapLength : 4u);
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"Terrain.raw"});
    }
}

// The virtual memory a waiting tool has (its libraries loaded, its output
// claimed), in KiB.
long WaitingToolMemory() {
    Scratch inputs;
    const fs::path fifo = inputs.path() / "heights.r16";
    if (mkfifo(fifo.c_str(), 0600) != 0)
        return 0;
    const pid_t pid = StartTool({"--raw16", "4x4", fifo.string(), (inputs.path() / "m").string()});
    long peak = 0;
    if (HoldsFileBelow(pid, inputs.path())) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmPeak:", 0) == 0)
                peak = std::stol(line.substr(7));
        }
    }
    kill(pid, SIGKILL);
    WaitFor(pid);
    return peak;
}

// Headerless raw is read in bounded pieces: a sparse 256 MiB file goes
// through with 64 MiB to spare; an allocation refused is one line, status 1.
TEST(ImportTerrain, RawReadsInBoundedMemory) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow memory takes no virtual memory limit";
#endif
    const long base = WaitingToolMemory();
    ASSERT_GT(base, 0);
    Scratch scratch;
    const fs::path big = scratch.path() / "big.r16";
    { std::ofstream(big, std::ios::binary); }
    fs::resize_file(big, 16384ull * 8192 * 2);
    const fs::path map = scratch.path() / "Terrain.raw";
    const ToolRun run = scratch.Import("--raw16 16384x8192 " + Quoted(big) + " " + Quoted(map),
                                       "ulimit -v " + std::to_string(base + 65536) + ";");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(map), std::vector<unsigned char>(kMapLength, 0));

    const fs::path small = scratch.path() / "small.r16";
    WriteBytes(small, std::vector<unsigned char>(128, 1));
    const ToolRun starved =
        scratch.Import("--raw16 8x8 " + Quoted(small) + " " + Quoted(scratch.path() / "s.raw"),
                       "ulimit -v " + std::to_string(base + 2048) + ";");
    EXPECT_EQ(starved.exitCode, 1);
    EXPECT_NE(starved.err.find("not enough memory"), std::string::npos) << starved.err;
    EXPECT_EQ(std::count(starved.err.begin(), starved.err.end(), '\n'), 1) << starved.err;
}

// A listener on 127.0.0.1 that counts the connections it gets and closes each.
class Listener {
  public:
    Listener() {
        socket_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(socket_, 16);
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = accept(socket_, nullptr, nullptr);
                if (client < 0 || stop_)
                    break;
                ++connections_;
                close(client);
            }
        });
    }
    ~Listener() {
        stop_ = true;
        shutdown(socket_, SHUT_RDWR);
        thread_.join();
        close(socket_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/dem.tif"; }
    int Connections() const { return connections_; }

  private:
    int socket_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

std::string VrtOf(const std::string& source, bool relative = false) {
    return "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\"><VRTRasterBand dataType=\"Float32\" "
           "band=\"1\"><SimpleSource><SourceFilename relativeToVRT=\"" +
           std::string(relative ? "1" : "0") + "\">" + source +
           "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand>"
           "</VRTDataset>\n";
}

// No network unless asked: a VRT's source on a server, a nested one, the
// input itself; with --allow-network the server is asked.
TEST(ImportTerrain, NetworkOnlyWhenAsked) {
    Listener listener;
    Scratch scratch;
    std::ofstream(scratch.path() / "remote.vrt") << VrtOf("/vsicurl/" + listener.Url());
    std::ofstream(scratch.path() / "plain.vrt") << VrtOf(listener.Url());
    std::ofstream(scratch.path() / "outer.vrt") << VrtOf("remote.vrt", true);
    const fs::path map = scratch.path() / "Terrain.raw";
    for (const std::string& input :
         {Quoted(scratch.path() / "remote.vrt"), Quoted(scratch.path() / "plain.vrt"),
          Quoted(scratch.path() / "outer.vrt"), "/vsicurl/" + listener.Url()}) {
        SCOPED_TRACE(input);
        const ToolRun run = scratch.Import(input + " " + Quoted(map));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("asks for data on the network; import_terrain reads only local "
                               "files unless given --allow-network"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(listener.Connections(), 0);
    const ToolRun asked =
        scratch.Import("--allow-network /vsicurl/" + listener.Url() + " " + Quoted(map));
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_GE(listener.Connections(), 1);
    EXPECT_EQ(scratch.Entries(),
              (std::vector<std::string>{"outer.vrt", "plain.vrt", "remote.vrt"}));
}

}  // namespace
