// What the whole program does with a bad height file: WinMain on the
// scriptable twin with real Mesa drawing, started in a window, a few frames,
// then Escape. Each case checks the messages the user is shown, the map the
// frames are drawn from, that the loop kept drawing and presenting, and that
// everything was released at the end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/twin/win32_twin.h"
#include "shell/gl_window.h"
#include "shell/window_events.h"
#include "terrain/height_map.h"
#include "terrain/viewer_state.h"
#include "tests/test_support.h"

namespace {

constexpr const char* kHeightFile = "Data/Terrain.raw";
constexpr const char* kNotFound = "Height map couldn't be found";
constexpr const char* kNotRead = "Data failed to be reached";
constexpr unsigned char kFileHeight = 255;
constexpr int kIdlePasses = 3;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<unsigned char> Heights(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Never 0, so that every byte read from the file differs from the
        // zero map of start-up.
        bytes[i] = static_cast<unsigned char>(1 + i % 251);
    }
    return bytes;
}

// The height-file messages shown, in order.
std::vector<std::string> HeightFileMessages() {
    std::vector<std::string> texts;
    for (const twin::Call& call : twin::CallsTo("MessageBoxA")) {
        if (call.args.at(2) == "Error") {
            EXPECT_EQ(call.args.at(0), "NULL");
            EXPECT_EQ(call.args.at(3), std::to_string(MB_OK));
            texts.push_back(call.args.at(1));
        }
    }
    return texts;
}

// Lit pixels of the current frame outside the readout's corner: the terrain.
int LitTerrainPixels() {
    std::vector<unsigned char> pixels(kWidth * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* pixel = &pixels[(y * kWidth + x) * 4];
            const bool inReadoutCorner = x < 200 && y > 400;
            lit += !inReadoutCorner && (pixel[0] || pixel[1] || pixel[2]) ? 1 : 0;
        }
    }
    return lit;
}

class BadInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetViewerState();
        // Windowed, so that F1 goes to full screen and back.
        headless::ScriptMessageBoxAnswers({IDNO});
    }
    void TearDown() override { ResetViewerState(); }

    static int RunWinMain() {
        char commandLine[] = "";
        return WinMain(NULL, NULL, commandLine, SW_SHOW);
    }

    // Escape, held until the loop has seen it.
    static void ScriptEscape() {
        headless::ScriptMessage(WM_KEYDOWN, VK_ESCAPE, 1);
        headless::ScriptIdle();
    }

    // F1 pressed and released; the rebuild runs in the idle pass between.
    static void ScriptF1() { headless::ScriptKeyPress(VK_F1, 1); }

    // Sets the script to look at the frame the next idle pass draws.
    static void ScriptLookAtFrame(int* litPixels) {
        twin::OnCall("SwapBuffers", [litPixels] {
            if (*litPixels < 0) {
                *litPixels = LitTerrainPixels();
            }
        });
    }

    ScratchDirectory scratch;
};

// ---- The height file at start-up ------------------------------------------

struct FileCase {
    const char* name;
    // Puts the bad file in place; returns the bytes a read would give.
    std::function<std::vector<unsigned char>(const ScratchDirectory&)> make;
    std::vector<std::string> messages;
};

void PrintTo(const FileCase& file, std::ostream* stream) { *stream << file.name; }

std::vector<unsigned char> WriteHeights(const ScratchDirectory& scratch, std::size_t count) {
    const std::vector<unsigned char> bytes = Heights(count);
    scratch.WriteTerrain(bytes);
    return bytes;
}

const FileCase kFileCases[] = {
    {"Missing", [](const ScratchDirectory&) { return std::vector<unsigned char>{}; }, {kNotFound}},
    {"Empty", [](const ScratchDirectory& s) { return WriteHeights(s, 0); }, {}},
    {"OneByte", [](const ScratchDirectory& s) { return WriteHeights(s, 1); }, {}},
    {"ThousandBytes", [](const ScratchDirectory& s) { return WriteHeights(s, 1000); }, {}},
    {"ExactSize", [](const ScratchDirectory& s) { return WriteHeights(s, kMapBytes); }, {}},
    {"TenMebibytes", [](const ScratchDirectory& s) { return WriteHeights(s, 10u << 20); }, {}},
    {"Directory",
     [](const ScratchDirectory&) {
         EXPECT_EQ(mkdir(kHeightFile, 0700), 0);
         return std::vector<unsigned char>{};
     },
     {kNotRead}},
    {"DanglingSymlink",
     [](const ScratchDirectory&) {
         EXPECT_EQ(symlink("Gone.raw", kHeightFile), 0);
         return std::vector<unsigned char>{};
     },
     {kNotFound}},
    {"SymlinkLoop",
     [](const ScratchDirectory&) {
         EXPECT_EQ(symlink("Terrain.raw", kHeightFile), 0);
         return std::vector<unsigned char>{};
     },
     {kNotFound}},
    // Opening it must not wait for a writer: it reads as empty.
    {"FifoWithoutAWriter",
     [](const ScratchDirectory&) {
         EXPECT_EQ(mkfifo(kHeightFile, 0600), 0);
         return std::vector<unsigned char>{};
     },
     {}},
    {"SymlinkToAnEndlessDevice",
     [](const ScratchDirectory&) {
         EXPECT_EQ(symlink("/dev/zero", kHeightFile), 0);
         return std::vector<unsigned char>(kMapBytes, 0);
     },
     {}},
};

class HeightFileCaseTest : public BadInputTest, public ::testing::WithParamInterface<FileCase> {};

INSTANTIATE_TEST_SUITE_P(Files, HeightFileCaseTest, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             return info.param.name;
                         });

TEST_P(HeightFileCaseTest, ShowsItsMessageOnceAndDrawsWhatWasRead) {
    const std::vector<unsigned char> file = GetParam().make(scratch);
    headless::ScriptIdle(kIdlePasses);
    ScriptEscape();

    EXPECT_EQ(RunWinMain(), 0);

    EXPECT_EQ(HeightFileMessages(), GetParam().messages);
    // Escape's pass draws but does not present.
    EXPECT_EQ(twin::CountCalls("SwapBuffers"), kIdlePasses);
    std::vector<unsigned char> expected(kMapBytes, 0);
    std::copy(file.begin(), file.begin() + std::min<std::size_t>(file.size(), kMapBytes),
              expected.begin());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heightData))
        << "the map holds the file's first bytes and zero after them";
    ExpectWindowReleased();
}

// ---- The height file changing between rebuilds ------------------------------

TEST_F(BadInputTest, AFileReplacedBetweenTwoRebuildsShowsItsNewContent) {
    scratch.WriteTerrain(std::vector<unsigned char>(kMapBytes, 0));
    int flatFrame = -1;
    int replacedFrame = -1;
    int goneFrame = -1;

    headless::ScriptIdle();
    ScriptF1();
    headless::ScriptAction([&] {
        ScriptLookAtFrame(&flatFrame);
        // Replaced the way an editor saves: a new file renamed over the old.
        scratch.WriteFile("Data/New.raw", std::vector<unsigned char>(kMapBytes, kFileHeight));
        ASSERT_EQ(rename("Data/New.raw", kHeightFile), 0);
    });
    headless::ScriptIdle();
    ScriptF1();
    headless::ScriptAction([&] {
        EXPECT_TRUE(std::all_of(heightData, heightData + kMapBytes,
                                [](unsigned char h) { return h == kFileHeight; }));
        ScriptLookAtFrame(&replacedFrame);
        ASSERT_EQ(unlink(kHeightFile), 0);
    });
    headless::ScriptIdle();
    ScriptF1();
    headless::ScriptAction([&] { ScriptLookAtFrame(&goneFrame); });
    headless::ScriptIdle();
    ScriptEscape();

    EXPECT_EQ(RunWinMain(), 0);

    EXPECT_EQ(twin::CountCalls("CreateWindowExA"), 4);
    EXPECT_EQ(flatFrame, 0) << "a flat map at height 0 is black";
    EXPECT_GT(replacedFrame, 10000) << "the new file's terrain is lit";
    // Gone at the third rebuild: one message, and the map read before stays.
    EXPECT_EQ(HeightFileMessages(), std::vector<std::string>{kNotFound});
    EXPECT_EQ(goneFrame, replacedFrame);
    EXPECT_EQ(heightData[kMapBytes - 1], kFileHeight);
    ExpectWindowReleased();
}

TEST_F(BadInputTest, AMissingFileIsReportedAgainAtEveryRebuild) {
    headless::ScriptIdle();
    ScriptF1();
    headless::ScriptIdle();
    ScriptF1();
    headless::ScriptIdle();
    ScriptEscape();

    EXPECT_EQ(RunWinMain(), 0);

    EXPECT_EQ(HeightFileMessages(), (std::vector<std::string>{kNotFound, kNotFound, kNotFound}));
    EXPECT_EQ(twin::CountCalls("SwapBuffers"), 5);
    ExpectWindowReleased();
}

}  // namespace
