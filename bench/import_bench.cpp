// import_terrain against gdal_translate making an 8-bit 1024 x 1024 image of
// the same input with the same range in the same run (-of ENVI -ot Byte
// -scale LOW HIGH 0 255 -r average -outsize 1024 1024): a 3601 x 3601 SRTM
// tile, generated 10000² and 20000² Int16 GeoTIFFs, a 10000² COG with its
// overviews, and a small GeoTIFF. Both are whole processes, as a user runs
// them, each with its peak resident memory (the median, in MiB). The start
// of the tool alone (--help: the process with GDAL's libraries loaded,
// nothing read) against a process that loads nothing (/bin/true) gives what
// loading the libraries costs.
//   import_bench --benchmark_...   (the fixtures of tests/import/make_fixtures.sh;
//   the large rasters are made beside the output on the first run, 1.2 GB)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/against_floor.h"

namespace {

const std::string kFixtures = IMPORT_FIXTURES;
const std::string kOutput = IMPORT_BENCH_OUTPUT;

// Runs a program with its output discarded and gives its peak resident
// memory in MiB; ends the run on a failure.
double RunProcess(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    const bool ran = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ran) {
        std::fprintf(stderr, "import_bench: %s failed\n", arguments[0].c_str());
        std::exit(1);
    }
    return usage.ru_maxrss / 1024.0;
}

struct Input {
    std::string path;
    std::string low;
    std::string high;
};

// The large rasters: olinda enlarged, heights in decimetres as Int16.
std::string Generated(const std::string& name, int side, bool cog) {
    const std::string path = kOutput + "_" + name;
    struct stat status;
    if (stat(path.c_str(), &status) == 0)
        return path;
    const std::string made = path + ".part";
    RunProcess({"gdal_translate",
                "-q",
                "-ot",
                "Int16",
                "-scale",
                "-1",
                "88",
                "-10",
                "880",
                "-r",
                "bilinear",
                "-outsize",
                std::to_string(side),
                std::to_string(side),
                "-of",
                cog ? "COG" : "GTiff",
                "-co",
                cog ? "BLOCKSIZE=512" : "TILED=NO",
                kFixtures + "/olinda.tif",
                made});
    std::rename(made.c_str(), path.c_str());
    return path;
}

void BM_ImportAgainstGdalTranslate(benchmark::State& state, Input (*input)()) {
    const Input in = input();
    std::vector<double> tool;
    std::vector<double> gdal;
    RunAgainstFloor(
        state,
        [&] {
            gdal.push_back(RunProcess({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Byte",
                                       "-scale", in.low, in.high, "0", "255", "-r", "average",
                                       "-outsize", "1024", "1024", in.path, kOutput + ".envi"}));
        },
        [&] {
            tool.push_back(RunProcess({IMPORT_TERRAIN_PATH, "--force", "--range", in.low, in.high,
                                       in.path, kOutput + ".raw"}));
        });
    state.counters["import_MiB"] = Median(tool);
    state.counters["gdal_MiB"] = Median(gdal);
}

Input Srtm() { return {kFixtures + "/N36W085.hgt", "0", "90"}; }
Input Raster10000() { return {Generated("10000.tif", 10000, false), "0", "90"}; }
Input Raster20000() { return {Generated("20000.tif", 20000, false), "0", "90"}; }
Input Cog10000() { return {Generated("10000_cog.tif", 10000, true), "0", "90"}; }
Input Small() { return {kFixtures + "/olinda.tif", "0", "90"}; }

BENCHMARK_CAPTURE(BM_ImportAgainstGdalTranslate, srtm_3601, Srtm)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportAgainstGdalTranslate, geotiff_10000, Raster10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportAgainstGdalTranslate, geotiff_20000, Raster20000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportAgainstGdalTranslate, cog_10000, Cog10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportAgainstGdalTranslate, geotiff_111, Small)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ToolStartAgainstEmptyProcess(benchmark::State& state) {
    RunAgainstFloor(
        state, [] { RunProcess({"/bin/true"}); },
        [] {
            RunProcess({IMPORT_TERRAIN_PATH, "--help"});
        });
}
BENCHMARK(BM_ToolStartAgainstEmptyProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
