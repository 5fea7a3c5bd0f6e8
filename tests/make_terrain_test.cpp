// Runs the sample terrain generator as a real process on a temporary directory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "terrain/map_format.h"
#include "tests/file_bytes.h"

namespace {

// Drives the generator as its users do, through a command line, and judges it by exit code, error
// text and the files it leaves. TempDir gives a run a fresh directory and deletes it afterwards.
// The GeneratedMap tests share one generated map, checked for its exact bytes and for broader
// properties such as height range, wrapping and relief. The MakeTerrain tests cover refusals and
// failures, each in a directory of its own, where the entry list shows that nothing extra was left
// behind.
constexpr size_t kMapLength = kMapBytes;

namespace fs = std::filesystem;

// FNV-1a (64-bit) of the whole map: any change to the generator changes it.
constexpr uint64_t kPinnedChecksum = 0x770595a5ff2790c4u;

struct RunResult {
    int exitCode;
    std::string errorOutput;
};

// Owns one directory for its lifetime. Copying is deleted because the first copy destroyed would
// remove the directory while the other still used it.
class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and afterwards it holds the real path.
        std::string pattern = (fs::temp_directory_path() / "make_terrain_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() { fs::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }

    // Runs the tool inside the directory with the given argument line (already quoted),
    // its standard error captured.
    RunResult Run(const std::string& arguments) const {
        const fs::path errorFile = path_ / "stderr.txt";
        // The && keeps the tool from running in the wrong directory if cd fails. The error file is
        // given by its full path and lies inside the directory.
        const std::string command = "cd '" + path_.string() + "' && '" MAKE_TERRAIN_PATH "' " +
                                    arguments + " 2>'" + errorFile.string() + "'";
        const int status = std::system(command.c_str());
        const std::vector<unsigned char> error = ReadBytes(errorFile);
        // Removed before returning, so that Entries lists just what the test and the tool left
        // there.
        fs::remove(errorFile);
        // The status is that of the shell, which passes on the tool's exit code; -1 stands for a
        // shell that did not exit normally.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(error.begin(), error.end())};
    }

    // Bare file names in whatever order the directory yields them. Comparing against a list of
    // several names would need a sort first.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

  private:
    fs::path path_;
};

// One generated map shared by the content tests: a run takes about a second.
class GeneratedMap : public ::testing::Test {
  protected:
    // A failed ASSERT returns from this function at once, which leaves map_ empty for the tests
    // that follow.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const RunResult result = dir_->Run(Quoted(dir_->path() / "Terrain.raw"));
        ASSERT_EQ(result.exitCode, 0) << result.errorOutput;
        map_ = ReadBytes(dir_->path() / "Terrain.raw");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // The map is stored row by row, z choosing the row. There is no bounds check: x and z must lie
    // in 0 to kMapSize - 1 and map_ must be loaded. Returning int lets callers subtract two
    // heights and get a negative result.
    static int At(int x, int z) { return map_[x + z * kMapSize]; }

    // Mean absolute height difference between column a and column b (rows if byRow).
    static double MeanStep(int a, int b, bool byRow) {
        double sum = 0;
        for (int i = 0; i < kMapSize; ++i) {
            sum += byRow ? std::abs(At(i, a) - At(i, b)) : std::abs(At(a, i) - At(b, i));
        }
        return sum / kMapSize;
    }

    static TempDir* dir_;
    static std::vector<unsigned char> map_;
};

TempDir* GeneratedMap::dir_ = nullptr;
std::vector<unsigned char> GeneratedMap::map_;

TEST_F(GeneratedMap, IsExactlyOneMapLongAndLeavesNoTemporaryBehind) {
    EXPECT_EQ(map_.size(), kMapLength);
    EXPECT_EQ(dir_->Entries(), std::vector<std::string>{"Terrain.raw"});
}

TEST_F(GeneratedMap, MatchesThePinnedChecksum) {
    // FNV-1a starts from this offset basis and, for each byte, XORs before it multiplies; swapping
    // the two steps gives a different hash. The product wraps modulo 2^64, as unsigned arithmetic
    // does.
    uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char byte : map_)
        hash = (hash ^ byte) * 0x100000001b3u;
    EXPECT_EQ(hash, kPinnedChecksum);
}

TEST_F(GeneratedMap, SecondRunWritesIdenticalBytes) {
    TempDir other;
    // A different directory and file name, so the comparison also shows that the bytes do not
    // depend on the output path.
    ASSERT_EQ(other.Run(Quoted(other.path() / "again.raw")).exitCode, 0);
    EXPECT_TRUE(ReadBytes(other.path() / "again.raw") == map_);
}

TEST_F(GeneratedMap, SpansTheFullHeightRange) {
    // On an empty map min_element returns end(), which must not be dereferenced, so the test stops
    // here instead.
    ASSERT_FALSE(map_.empty());
    EXPECT_EQ(*std::min_element(map_.begin(), map_.end()), 0);
    EXPECT_EQ(*std::max_element(map_.begin(), map_.end()), 255);
}

TEST_F(GeneratedMap, WrapsWithoutASeam) {
    for (bool byRow : {false, true}) {
        double interior = 0;
        for (int i = 0; i + 1 < kMapSize; ++i)
            interior += MeanStep(i, i + 1, byRow);
        interior /= kMapSize - 1;
        // The step from the last line back to the first has to look like an ordinary step. With an
        // interior mean of 2.0 the seam must lie between 1.0 and 4.0. The lower bound catches a
        // last line that merely copies the first, whose seam would be 0.
        const double seam = MeanStep(kMapSize - 1, 0, byRow);
        EXPECT_LT(seam, 2 * interior) << (byRow ? "rows" : "columns");
        EXPECT_GT(seam, interior / 2) << (byRow ? "rows" : "columns");
    }
}

TEST_F(GeneratedMap, HasReliefThatIsNeitherFlatNorNoise) {
    double mean = 0;
    for (unsigned char byte : map_)
        mean += byte;
    mean /= map_.size();
    double variance = 0;
    for (unsigned char byte : map_)
        variance += (byte - mean) * (byte - mean);
    // Standard deviation in height units. A map that is half 100 and half 160 has exactly 30 and
    // would just fail. For the limits below, independent uniform noise over 0 to 255 would give a
    // mean step of about 85.
    EXPECT_GT(std::sqrt(variance / map_.size()), 30.0);
    // Neighbours differ by a few steps at most on average: slopes, not static.
    EXPECT_LT(MeanStep(500, 501, false), 5.0);
    EXPECT_LT(MeanStep(500, 501, true), 5.0);
}

TEST(MakeTerrain, RefusesToOverwriteAnExistingFile) {
    TempDir dir;
    const fs::path mine = dir.path() / "Terrain.raw";
    const std::vector<unsigned char> ownMap = {1, 2, 3, 4, 5};
    WriteBytes(mine, ownMap);
    const RunResult result = dir.Run(Quoted(mine));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errorOutput.find("already exists"), std::string::npos) << result.errorOutput;
    EXPECT_EQ(ReadBytes(mine), ownMap);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Terrain.raw"});
}

// A file named like the temporary a careless writer would use is someone's file.
TEST(MakeTerrain, LeavesAFileNamedLikeItsTemporaryAlone) {
    TempDir dir;
    const std::vector<unsigned char> other = {9, 8, 7};
    WriteBytes(dir.path() / "Terrain.raw.tmp", other);
    const RunResult result = dir.Run(Quoted(dir.path() / "Terrain.raw"));
    ASSERT_EQ(result.exitCode, 0) << result.errorOutput;
    EXPECT_EQ(ReadBytes(dir.path() / "Terrain.raw.tmp"), other);
    EXPECT_EQ(ReadBytes(dir.path() / "Terrain.raw").size(), kMapLength);
}

// Whether the process holds a file below folder open (a temporary, named
// or not).
bool HoldsFileBelow(pid_t pid, const fs::path& folder) {
    std::error_code error;
    // With the error_code overload, a process that has gone or cannot be read gives an empty
    // range, and so false, instead of an exception.
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code linkError;
        // rfind with position 0 is a starts-with test. The added slash keeps /tmp/ab/x from
        // counting as below /tmp/a, and leaves out a descriptor of the folder itself. A link that
        // cannot be read gives an empty path, which does not match.
        if (fs::read_symlink(entry.path(), linkError).string().rfind(folder.string() + "/", 0) == 0)
            return true;
    }
    return false;
}

// A map made at the path while the generator works (its temporary already
// open, unnamed where the file system allows) is kept, and the generator
// says so.
TEST(MakeTerrain, KeepsAMapThatAppearsWhileItWorks) {
    TempDir dir;
    const fs::path target = dir.path() / "Terrain.raw";
    const std::string program = MAKE_TERRAIN_PATH;
    const std::string targetText = target.string();
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(targetText.c_str()),
                         nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Beside the directory rather than in it: inside, the child's own standard error would satisfy
    // HoldsFileBelow straight away and would also show up in Entries.
    const fs::path errorFile = dir.path().parent_path() / (dir.path().filename().string() + ".err");
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Bounds the wait, so a generator that never opens a file below the directory cannot hang the
    // test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!HoldsFileBelow(pid, dir.path()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<unsigned char> mine = {1, 2, 3, 4, 5};
    // Has to come after the wait: a file present at the start would only repeat the plain
    // overwrite test, not the case of one appearing midway.
    WriteBytes(target, mine);
    int status = 0;
    // Waiting for the exit first means the error text is complete when it is read, and that the
    // generator can no longer touch the target.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::vector<unsigned char> error = ReadBytes(errorFile);
    fs::remove(errorFile);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(std::string(error.begin(), error.end()).find("already exists"), std::string::npos);
    EXPECT_EQ(ReadBytes(target), mine);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Terrain.raw"});
}

struct FailureCase {
    const char* name;
    std::string arguments;  // relative to the temporary directory
    const char* message;
};

TEST(MakeTerrain, FailsWithAMessageAndWritesNothing) {
    TempDir dir;
    // The arguments are pasted into a shell command, so the unquoted a.raw b.raw arrives as two
    // arguments and the empty string as none.
    const FailureCase cases[] = {
        {"no argument", "", "usage: make_terrain PATH"},
        {"two arguments", "a.raw b.raw", "usage: make_terrain PATH"},
        {"missing folder", Quoted(dir.path() / "no_such_dir" / "Terrain.raw"), "cannot create"},
    };
    for (const FailureCase& c : cases) {
        const RunResult result = dir.Run(c.arguments);
        EXPECT_NE(result.exitCode, 0) << c.name;
        EXPECT_NE(result.errorOutput.find(c.message), std::string::npos)
            << c.name << ": " << result.errorOutput;
        // The cases share one directory, so a file left by one would also fail the cases after it.
        EXPECT_TRUE(dir.Entries().empty()) << c.name;
    }
}

}  // namespace
