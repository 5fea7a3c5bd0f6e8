// HandleWindowMessage: the key table, the minimised state, the quit request,
// size changes and what goes on to DefWindowProcA.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/headless_gl.h"
#include "platform/win32.h"
#include "platform/twin/win32_twin.h"
#include "shell/window_events.h"
#include "terrain/viewer_state.h"
#include "tests/test_support.h"

namespace {

// A result DefWindowProcA would not give by chance.
constexpr LRESULT kDefaultResult = 0x5A5A;
constexpr WPARAM kScMinimize = 0xF020;
constexpr WPARAM kScKeyMenu = 0xF100;
constexpr WPARAM kMonitorOff = 2;
const HWND kWindow = reinterpret_cast<HWND>(0x1234);
// 0x1234 is 4660 in decimal, so kWindow and this text must change together.
const char* const kWindowText = "#4660";  // as the twin writes kWindow

// The low value is not masked, so it must stay below 0x10000 or it spills into the high word.
// Pack(640, 480) gives 0x01E00280.
WPARAM Pack(unsigned low, unsigned high) { return static_cast<WPARAM>(low | (high << 16)); }

using twin::Text;

// Counting the whole table lets a test that checks one entry also notice a write to some other
// entry.
int KeysDown() {
    int count = 0;
    for (bool down : keyDown) {
        count += down ? 1 : 0;
    }
    return count;
}

// keyDown and windowActive are globals, so they are reset on both sides of each test. The tests
// rely on the reset leaving every key up and windowActive true.
class WindowEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetViewerState();
        // The value is not 0, so the result alone tells a message that was passed on from one that
        // was handled, which returns 0.
        twin::SetDefWindowProcResult(kDefaultResult);
    }
    void TearDown() override { ResetViewerState(); }

    // The handle passed here belongs to no created window, so this helper suits messages whose
    // handling needs no real one. The close test creates a window and calls the handler directly.
    static LRESULT Handle(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return HandleWindowMessage(kWindow, message, wParam, lParam);
    }
};

// ---- Activation ------------------------------------------------------------

struct Activation {
    const char* name;
    WPARAM wParam;
    // The value windowActive must hold afterwards, whatever it held before.
    bool active;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the row's name in failures
// instead of its raw bytes.
void PrintTo(const Activation& activation, std::ostream* stream) { *stream << activation.name; }

class ActivationTest : public WindowEventsTest, public ::testing::WithParamInterface<Activation> {};

// The first three rows vary the low word under a zero high word and stay active, even for
// WA_INACTIVE. The last three have a nonzero high word and become inactive. 0x8000 makes the whole
// value 0x80000001, which catches a test of bit 0 alone or a signed "greater than zero"
// comparison.
INSTANTIATE_TEST_SUITE_P(
    WParams, ActivationTest,
    ::testing::Values(Activation{"Deactivated", Pack(WA_INACTIVE, 0), true},
                      Activation{"Activated", Pack(WA_ACTIVE, 0), true},
                      Activation{"ClickActivated", Pack(2, 0), true},
                      Activation{"DeactivatedMinimised", Pack(WA_INACTIVE, 1), false},
                      Activation{"ActivatedMinimised", Pack(WA_ACTIVE, 1), false},
                      Activation{"HighBitOfHighWord", Pack(WA_ACTIVE, 0x8000), false}),
    [](const ::testing::TestParamInfo<Activation>& info) { return info.param.name; });

TEST_P(ActivationTest, HighWordAloneDecidesWhetherTheWindowIsActive) {
    // Each row runs from both starting values, because a handler that never wrote the flag would
    // otherwise pass whenever the old value happened to match.
    for (bool before : {true, false}) {
        windowActive = before;
        EXPECT_EQ(Handle(WM_ACTIVATE, GetParam().wParam), 0);
        EXPECT_EQ(windowActive, GetParam().active) << "starting from " << before;
    }
    EXPECT_EQ(twin::CountCalls("DefWindowProcA"), 0);
}

// ---- Messages that stop here or go on ------------------------------------

struct Passing {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // True when DefWindowProcA must receive the message and supply the result; false when the
    // handler must return 0 without calling it.
    bool passedOn;
};

void PrintTo(const Passing& passing, std::ostream* stream) { *stream << passing.name; }

class PassingTest : public WindowEventsTest, public ::testing::WithParamInterface<Passing> {};

INSTANTIATE_TEST_SUITE_P(
    Messages, PassingTest,
    ::testing::Values(
        Passing{"ScreenSaver", WM_SYSCOMMAND, SC_SCREENSAVE, 0, false},
        Passing{"MonitorPower", WM_SYSCOMMAND, SC_MONITORPOWER, kMonitorOff, false},
        Passing{"Minimise", WM_SYSCOMMAND, kScMinimize, 0, true},
        Passing{"KeyMenu", WM_SYSCOMMAND, kScKeyMenu, 'f', true},
        // The whole wParam is compared: no masking of the low bits.
        Passing{"ScreenSaverWithLowBits", WM_SYSCOMMAND, SC_SCREENSAVE | 2, 0, true},
        Passing{"MonitorPowerWithLowBits", WM_SYSCOMMAND, SC_MONITORPOWER | 1, 0, true},
        Passing{"SystemKeyDown", WM_SYSKEYDOWN, VK_F10, 0x20000001, true},
        Passing{"SystemKeyUp", WM_SYSKEYUP, VK_F10, static_cast<LPARAM>(0xE0000001u), true},
        Passing{"AltUp", WM_SYSKEYDOWN, VK_UP, 0x20000001, true},
        Passing{"Character", WM_CHAR, 'q', 1, true}, Passing{"Create", WM_CREATE, 0, 0, true},
        Passing{"Destroy", WM_DESTROY, 0, 0, true},
        Passing{"ShowWindow", WM_SHOWWINDOW, TRUE, 0, true},
        Passing{"SetFocus", WM_SETFOCUS, 0, 0, true},
        Passing{"KillFocus", WM_KILLFOCUS, 0, 0, true}),
    [](const ::testing::TestParamInfo<Passing>& info) { return info.param.name; });

TEST_P(PassingTest, GoesOnToTheDefaultHandlingWithTheSameArgumentsOrIsSwallowed) {
    const Passing& passing = GetParam();
    // The reset leaves the flag true, so it is cleared first. A message such as WM_SETFOCUS or
    // WM_SHOWWINDOW that wrongly marked the window active would then show.
    windowActive = false;

    const LRESULT result = Handle(passing.message, passing.wParam, passing.lParam);

    if (passing.passedOn) {
        EXPECT_EQ(result, kDefaultResult);
        // Comparing the whole list demands exactly one call, with window, message, wParam and
        // lParam unchanged and in that order.
        EXPECT_EQ(twin::CallsTo("DefWindowProcA"),
                  (std::vector<twin::Call>{
                      {"DefWindowProcA",
                       {kWindowText, Text(passing.message),
                        Text(static_cast<long long>(passing.wParam)), Text(passing.lParam)}}}));
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(twin::CountCalls("DefWindowProcA"), 0);
    }
    EXPECT_EQ(KeysDown(), 0) << "system keys are not recorded";
    EXPECT_FALSE(windowActive);
    EXPECT_EQ(twin::CountCalls("PostQuitMessage"), 0);
}

// ---- Close ----------------------------------------------------------------

TEST_F(WindowEventsTest, CloseAsksToQuitWithCodeZeroAndLeavesTheWindowAlone) {
    // A window is really created here so that destroying it would be visible, both as a
    // DestroyWindow call and in the live window count.
    WNDCLASSA windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = HandleWindowMessage;
    windowClass.lpszClassName = "OpenGL";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "OpenGL", "", WS_POPUP, 0, 0, 64, 64, NULL, NULL, NULL, NULL);
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(HandleWindowMessage(window, WM_CLOSE, 0, 0), 0);

    EXPECT_EQ(twin::CallsTo("PostQuitMessage"),
              (std::vector<twin::Call>{{"PostQuitMessage", {"0"}}}));
    EXPECT_EQ(twin::CountCalls("DestroyWindow"), 0);
    // Creating the window may already have sent other messages through the handler to
    // DefWindowProcA, so the calls are searched for WM_CLOSE rather than expected to be none.
    for (const twin::Call& call : twin::CallsTo("DefWindowProcA")) {
        // Argument 0 is the window and argument 1 the message.
        EXPECT_NE(call.args.at(1), Text(WM_CLOSE));
    }
    EXPECT_EQ(twin::LiveWindowCount(), 1);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    // The exit code given to PostQuitMessage comes back as the wParam of WM_QUIT.
    EXPECT_EQ(message.wParam, 0u);
}

// ---- Keys -----------------------------------------------------------------

class KeyTest : public WindowEventsTest, public ::testing::WithParamInterface<WPARAM> {};

// 0 and 0xFF are the first and last entries of the 256-entry table.
INSTANTIATE_TEST_SUITE_P(Codes, KeyTest,
                         ::testing::Values(VK_ESCAPE, VK_UP, VK_DOWN, 'Q', VK_F1, 0, 0xFF));

TEST_P(KeyTest, DownSetsItsEntryAloneAndUpClearsIt) {
    const WPARAM key = GetParam();
    EXPECT_EQ(Handle(WM_KEYDOWN, key, 1), 0);
    EXPECT_TRUE(keyDown[key]);
    EXPECT_EQ(KeysDown(), 1);

    // Auto-repeat sets it again; one key-up clears it.
    EXPECT_EQ(Handle(WM_KEYDOWN, key, 0x40000001), 0);
    EXPECT_TRUE(keyDown[key]);
    EXPECT_EQ(Handle(WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u)), 0);
    EXPECT_FALSE(keyDown[key]);
    EXPECT_EQ(KeysDown(), 0);
    EXPECT_TRUE(windowActive);
    EXPECT_EQ(twin::CountCalls("DefWindowProcA"), 0);
}

// This happens when a key is pressed in another window and released in this one; the entry must
// not toggle.
TEST_F(WindowEventsTest, KeyUpWithoutKeyDownLeavesTheEntryFalse) {
    EXPECT_EQ(Handle(WM_KEYUP, VK_UP, static_cast<LPARAM>(0xC0000001u)), 0);
    EXPECT_FALSE(keyDown[VK_UP]);
    EXPECT_EQ(KeysDown(), 0);
}

TEST_F(WindowEventsTest, KeysHeldTogetherAreReleasedOneByOne) {
    Handle(WM_KEYDOWN, VK_UP);
    Handle(WM_KEYDOWN, VK_DOWN);
    Handle(WM_KEYUP, VK_UP);
    EXPECT_FALSE(keyDown[VK_UP]);
    EXPECT_TRUE(keyDown[VK_DOWN]);
    EXPECT_EQ(KeysDown(), 1);
}

class OutOfRangeKeyTest : public WindowEventsTest, public ::testing::WithParamInterface<WPARAM> {};

// 256 is the first index past the table. Cut to a byte, these codes would land on real entries:
// 257 on 1, 0x1FF on 0xFF and 0x10000 on 0. The last value is all ones, which as a signed number
// is -1 and would slip past a check for "less than 256" alone.
INSTANTIATE_TEST_SUITE_P(Codes, OutOfRangeKeyTest,
                         ::testing::Values(256, 257, 0x1FF, 0xFFFF, 0x10000, ~WPARAM{0}));

// Out-of-bounds writes would show as an AddressSanitizer report, or as a
// changed windowActive, which may sit right after the table.
TEST_P(OutOfRangeKeyTest, WritesNothingOutsideTheTable) {
    EXPECT_EQ(Handle(WM_KEYDOWN, GetParam()), 0);
    EXPECT_EQ(KeysDown(), 0);
    EXPECT_TRUE(windowActive);

    // Key-up writes false, which would not show in an empty table. With every entry set, one
    // wrongly cleared entry would bring the count down to 255.
    std::memset(keyDown, 1, sizeof keyDown);
    windowActive = false;
    EXPECT_EQ(Handle(WM_KEYUP, GetParam()), 0);
    EXPECT_EQ(KeysDown(), 256);
    EXPECT_FALSE(windowActive);
}

// ---- Size -----------------------------------------------------------------

struct Size {
    int width;
    int height;
    int viewportHeight;  // 0 becomes 1
};

void PrintTo(const Size& size, std::ostream* stream) {
    *stream << size.width << "x" << size.height;
}

// Handling WM_SIZE makes OpenGL calls, so these tests need a current context before they send the
// message.
class SizeTest : public WindowEventsTest, public ::testing::WithParamInterface<Size> {
  protected:
    void SetUp() override {
        // This override replaces the base version, so the state reset and the default result must
        // be requested explicitly.
        WindowEventsTest::SetUp();
        gl = CreateHeadlessGl(64, 64);
        ASSERT_NE(gl, nullptr);
        ASSERT_TRUE(MakeHeadlessGlCurrent(gl));
    }
    void TearDown() override {
        DestroyHeadlessGl(gl);
        WindowEventsTest::TearDown();
    }

    // Owned by the fixture: made in SetUp and destroyed in TearDown, once for each row.
    HeadlessGl* gl = nullptr;
};

// The rows cover wide and tall clients. The zero heights check that the aspect ratio never divides
// by zero: 1024 x 0 is treated as 1024 x 1.
INSTANTIATE_TEST_SUITE_P(Clients, SizeTest,
                         ::testing::Values(Size{640, 480, 480}, Size{800, 600, 600},
                                           Size{300, 200, 200}, Size{200, 300, 300},
                                           Size{1024, 0, 1}, Size{0, 0, 1}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             // Test names must be unique and may not contain punctuation, hence
                             // "640x480". Two rows with the same size would clash.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST_P(SizeTest, SetsViewportAndProjectionFromTheLowAndHighWordsOfLParam) {
    const Size& size = GetParam();
    windowActive = false;
    const LPARAM lParam = static_cast<LPARAM>(Pack(size.width, size.height));

    EXPECT_EQ(Handle(WM_SIZE, SIZE_RESTORED, lParam), 0);

    // No row is 64 x 64, the size of the context, so a viewport left untouched would fail.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4),
              (std::vector<GLint>{0, 0, size.width, size.viewportHeight}));
    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // GLU leaves the matrix alone for an aspect ratio of 0.
    if (size.width > 0) {
        // Elements 0 and 5 scale x and y. For a 45-degree vertical field of view element 5 is 1 /
        // tan(22.5°), about 2.414, whatever the size. Element 0 is that divided by the aspect
        // ratio, so their quotient gives the ratio back: 300 x 200 yields 1.5.
        EXPECT_NEAR(projection[5], 1.0 / std::tan(22.5 * M_PI / 180.0), 1e-5);
        EXPECT_NEAR(projection[5] / projection[0],
                    static_cast<double>(size.width) / size.viewportHeight, 1e-4);
    }
    EXPECT_FALSE(windowActive) << "a size message does not restore the active state";
    EXPECT_EQ(twin::CountCalls("DefWindowProcA"), 0);
}

}  // namespace
