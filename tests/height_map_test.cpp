/*
 * Tests LoadHeightFile, which reads a raw height file into a caller's buffer, and SampleHeight,
 * which reads one byte of such a map by coordinates. The load tests put a file, a directory or
 * nothing at Data/Terrain.raw, call the loader and then check both the buffer and the calls
 * recorded by the twin of the Windows API, where message boxes show up as data. The sampling tests
 * load a known random file first and compare single samples with its bytes. The fixtures share the
 * global viewer state, so it is reset around each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/twin/win32_twin.h"
#include "terrain/height_map.h"
#include "terrain/viewer_state.h"
#include "tests/test_support.h"

namespace {

// Not zero, so a loader that clears the rest of the buffer is caught as well as one that writes
// too far.
constexpr unsigned char kUntouched = 0xA5;
// Bytes past the map's end that a loader must never write.
constexpr int kGuardBytes = 4096;

// The same seed gives the same bytes on every run, so a failure can be repeated.
std::vector<unsigned char> RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<unsigned char> bytes(count);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(generator() & 0xff);
    }
    return bytes;
}

// The recorded arguments are compared as text, so the numeric MB_OK is turned into decimal digits.
twin::Call HeightFileMessage(const char* text) {
    return twin::Call{"MessageBoxA", {"NULL", text, "Error", std::to_string(MB_OK)}};
}

class HeightMapTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetViewerState(); }
    void TearDown() override { ResetViewerState(); }

    // The map followed by its guard, all in the untouched pattern.
    std::vector<unsigned char> PatternBuffer() const {
        return std::vector<unsigned char>(kMapBytes + kGuardBytes, kUntouched);
    }

    ScratchDirectory scratch_;
};

struct FileSizeCase {
    const char* name;
    std::size_t fileBytes;
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const FileSizeCase& c, std::ostream* stream) { *stream << c.name; }

class HeightFileSizeTest : public HeightMapTest,
                           public ::testing::WithParamInterface<FileSizeCase> {};

TEST_P(HeightFileSizeTest, FillsTheStartOfTheMapUpToItsSizeAndLeavesTheRest) {
    const std::size_t fileBytes = GetParam().fileBytes;
    const std::vector<unsigned char> file = RandomBytes(fileBytes, 7);
    if (file.empty()) {
        // WriteTerrain hands fwrite the null data() of an empty vector.
        std::FILE* empty = std::fopen("Data/Terrain.raw", "wb");
        ASSERT_NE(empty, nullptr);
        std::fclose(empty);
    } else {
        scratch_.WriteTerrain(file);
    }
    std::vector<unsigned char> buffer = PatternBuffer();

    // The size passed is the map's, not the file's, so the Longer case must stop at kMapBytes with
    // the guard intact.
    LoadHeightFile("Data/Terrain.raw", kMapBytes, buffer.data());

    std::vector<unsigned char> expected = PatternBuffer();
    std::copy(file.begin(), file.begin() + std::min<std::size_t>(fileBytes, kMapBytes),
              expected.begin());
    // Compared as whole buffers, a mismatch would print megabytes: count it.
    std::size_t firstDifference = buffer.size();
    // Stops at the first mismatch; buffer.size() stands for none found.
    for (std::size_t i = 0; i < buffer.size() && firstDifference == buffer.size(); ++i) {
        if (buffer[i] != expected[i]) {
            firstDifference = i;
        }
    }
    EXPECT_EQ(firstDifference, buffer.size()) << "first wrong byte";
    EXPECT_EQ(twin::CountCalls("MessageBoxA"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HeightFileSizeTest,
    ::testing::Values(FileSizeCase{"FullSize", kMapBytes}, FileSizeCase{"Longer", kMapBytes + 5000},
                      FileSizeCase{"ThousandBytes", 1000}, FileSizeCase{"Empty", 0}),
    [](const ::testing::TestParamInfo<FileSizeCase>& info) { return info.param.name; });

TEST_F(HeightMapTest, MissingFileShowsOneMessageAndLeavesTheBuffer) {
    std::vector<unsigned char> buffer = PatternBuffer();
    LoadHeightFile("Data/Terrain.raw", kMapBytes, buffer.data());
    // The whole call list is compared, so a second message or another recorded call fails too.
    EXPECT_EQ(twin::Calls(),
              std::vector<twin::Call>{HeightFileMessage("Height map couldn't be found")});
    EXPECT_EQ(buffer, PatternBuffer());
}

TEST_F(HeightMapTest, UnreadablePathShowsOneReadMessage) {
    // A directory opens on Linux, and reading it sets the error indicator.
    ASSERT_EQ(mkdir("Data/Terrain.raw", 0700), 0);
    std::vector<unsigned char> buffer = PatternBuffer();
    LoadHeightFile("Data/Terrain.raw", kMapBytes, buffer.data());
    EXPECT_EQ(twin::Calls(),
              std::vector<twin::Call>{HeightFileMessage("Data failed to be reached")});
    EXPECT_EQ(buffer, PatternBuffer());
}

TEST_F(HeightMapTest, FailedLoadKeepsWhatAnEarlierLoadRead) {
    const std::vector<unsigned char> file = RandomBytes(kMapBytes, 11);
    scratch_.WriteTerrain(file);
    LoadHeightFile("Data/Terrain.raw", kMapBytes, heightData);
    // Sends the second load down the missing-file path while heightData still holds the first
    // load's bytes.
    ASSERT_EQ(std::remove("Data/Terrain.raw"), 0);
    LoadHeightFile("Data/Terrain.raw", kMapBytes, heightData);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), heightData));
    EXPECT_EQ(twin::CountCalls("MessageBoxA"), 1);
}

struct SampleCase {
    int x;
    int z;
    int index;  // byte of the file the sample must return
};

void PrintTo(const SampleCase& c, std::ostream* stream) {
    *stream << "(" << c.x << ", " << c.z << ")";
}

class SampleHeightTest : public HeightMapTest, public ::testing::WithParamInterface<SampleCase> {
  protected:
    // Runs once before the suite's first case, so the cases share one file's bytes and must not
    // change them.
    static void SetUpTestSuite() { file_ = RandomBytes(kMapBytes, 5); }
    static std::vector<unsigned char> file_;
};

std::vector<unsigned char> SampleHeightTest::file_;

TEST_P(SampleHeightTest, ReturnsTheWrappedByteOfTheLoadedFile) {
    const SampleCase c = GetParam();
    scratch_.WriteTerrain(file_);
    LoadHeightFile("Data/Terrain.raw", kMapBytes, heightData);
    EXPECT_EQ(SampleHeight(heightData, c.x, c.z), file_[c.index]) << c.x << ", " << c.z;
}

// The index is x + z * 1024 after each coordinate is wrapped by itself: (5, 2) gives 2053 and
// (-1025, 0) gives 1023. Wrapping only the combined index would turn (1040, 0) into byte 1040, the
// start of row 1 plus 16, instead of 16.
INSTANTIATE_TEST_SUITE_P(
    Coordinates, SampleHeightTest,
    ::testing::Values(SampleCase{0, 0, 0}, SampleCase{5, 2, 5 + 2 * 1024},
                      SampleCase{1024, 1024, 0}, SampleCase{1024, 3, 3 * 1024},
                      SampleCase{1023, 1023, kMapBytes - 1}, SampleCase{1040, 0, 16},
                      SampleCase{0, 1040, 16 * 1024}, SampleCase{2048 + 7, 4096 + 9, 7 + 9 * 1024},
                      // Negative coordinates wrap into 0..1023 like non-negative ones.
                      SampleCase{-1, 0, 1023}, SampleCase{0, -1, 1023 * 1024},
                      SampleCase{-1, -1, kMapBytes - 1}, SampleCase{-1024, 5, 5 * 1024},
                      SampleCase{-1025, 0, 1023}));

// Needs no fixture, as neither a file nor viewer state is used; coordinates outside the map must
// give 0 as well.
TEST(SampleHeightNullTest, NullMapReadsZeroEverywhere) {
    for (const auto& xz : std::vector<std::pair<int, int>>{
             {0, 0}, {5, 2}, {1023, 1023}, {1024, 1024}, {-1, -1}, {100000, 3}}) {
        EXPECT_EQ(SampleHeight(nullptr, xz.first, xz.second), 0) << xz.first << ", " << xz.second;
    }
}

}  // namespace
