// import_terrain against gdal_translate making an 8-bit 1024 x 1024 image of
// the same input in the same run (-of ENVI -ot Byte -scale -r average
// -outsize 1024 1024): a 3601 x 3601 SRTM tile and a small GeoTIFF. Both are
// whole processes, as a user runs them. The start of the tool alone (--help:
// the process with GDAL's libraries loaded, nothing read) against a process
// that loads nothing (/bin/true) gives what loading the libraries costs.
//   import_bench --benchmark_...   (the fixtures of tests/import/make_fixtures.sh)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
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

// Runs a program with its output discarded; ends the run on a failure.
void RunProcess(const std::vector<std::string>& arguments) {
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
    const bool ran = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ran) {
        std::fprintf(stderr, "import_bench: %s failed\n", arguments[0].c_str());
        std::exit(1);
    }
}

void Import(const std::string& input) {
    RunProcess({IMPORT_TERRAIN_PATH, "--force", kFixtures + "/" + input, kOutput + ".raw"});
}

void Translate(const std::string& input) {
    RunProcess({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Byte", "-scale", "-r", "average",
                "-outsize", "1024", "1024", kFixtures + "/" + input, kOutput + ".envi"});
}

void BM_ImportAgainstGdalTranslate(benchmark::State& state, const char* input) {
    RunAgainstFloor(
        state, [input] { Translate(input); }, [input] { Import(input); });
}
BENCHMARK_CAPTURE(BM_ImportAgainstGdalTranslate, srtm_3601, "N36W085.hgt")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportAgainstGdalTranslate, geotiff_111, "olinda.tif")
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
