// WinMain and its frame loop on the scriptable twin: scripted messages and
// counter readings, real GL drawing into the headless context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/twin/win32_twin.h"
#include "scene/frame_composition.h"
#include "shell/frame_loop.h"
#include "shell/gl_window.h"
#include "shell/window_events.h"
#include "terrain/height_map.h"
#include "terrain/terrain_renderer.h"
#include "terrain/viewer_state.h"
#include "tests/test_support.h"
#include "timing/frame_timer.h"

namespace {

// Status WinMain returns when a script runs out, taken from its closing quit message. Escape and
// WM_CLOSE end with 0 instead, so this value shows that the loop played the script to its end.
constexpr int kScriptEnd = static_cast<int>(headless::kScriptEndCode);
// What a pass sees of the scale step while the counter moves by its
// default step: 0.001 x speedFactor.
constexpr double kDefaultStepChange = 0.001 * 16667.0 / (1e6 / 60.0);

// Nothing is masked, so low must fit in 16 bits or it spills into the high word. WM_SIZE wants
// width low and height high; WM_ACTIVATE wants the activation state low and the minimised flag
// high. Pack(640, 480) gives 0x01E00280.
WPARAM Pack(unsigned low, unsigned high) { return static_cast<WPARAM>(low | (high << 16)); }

using twin::Text;

// Needs a current context. Rows come bottom first, as OpenGL delivers them, with no padding
// between them, so two frames can be compared byte for byte.
std::vector<unsigned char> ReadFrame() {
    std::vector<unsigned char> pixels(kWindowWidth * kWindowHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// One letter for each pass of the frame loop, read off the twin's log and
// the pixels of the current context:
//   'm' took a message and dispatched it, drawing and presenting nothing;
//   'q' took the quit message, drawing and presenting nothing;
//   'P' an idle pass that drew a frame and presented it;
//   'd' drew a frame and did not present it;
//   's' presented without drawing;
//   '-' an idle pass that did neither;
//   '!' took a message and still drew or presented.
// A frame counts as drawn when the marker colour painted into the buffer at
// the start of the pass is gone by its end, or by the time its context is
// released (Escape, F1).
class PassTrace {
  public:
    // PeekMessageA opens every pass, so its hook closes the pass before it. The hooks capture
    // this, so the trace has to outlive the WinMain run it watches.
    void Start() {
        twin::OnCall("PeekMessageA", [this] { EndPass(); });
        twin::OnCall("wglMakeCurrent", [this] {
            // The call is already in the log when its hook runs, so back() is this very call; a
            // NULL second argument is a release. The pixels are read here because they go with the
            // context. Only the first release in a pass counts; later ones would overwrite the
            // result.
            if (!released_ && twin::Calls().back().args.at(1) == "NULL") {
                released_ = true;
                drawnAtRelease_ = MarkerGone();
            }
        });
    }

    // No PeekMessageA follows the last pass, so it is closed here. Call this once, after WinMain
    // has returned; a second call would append another letter.
    std::string Finish() {
        EndPass();
        return letters_;
    }

  private:
    // One corner pixel is enough because drawing a frame replaces the whole buffer. Without a
    // current context there is nothing to read, and the pass counts as not drawn.
    static bool MarkerGone() {
        if (!twin::ContextCurrent()) {
            return false;
        }
        unsigned char pixel[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return !(pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255);
    }

    // Fills the buffer with magenta, the colour MarkerGone looks for. The clear colour is read
    // first and put back afterwards, since it is context state that the program's own drawing may
    // rely on.
    static void PaintMarker() {
        if (!twin::ContextCurrent()) {
            return;
        }
        GLfloat clearColor[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    }

    // Compares the call counts with those stored when the pass began, picks its letter, then
    // stores new counts and repaints the marker for the next pass.
    void EndPass() {
        const int dispatches = twin::CountCalls("DispatchMessageA");
        const int ticks = twin::CountCalls("QueryPerformanceCounter");
        const int swaps = twin::CountCalls("SwapBuffers");
        // The first PeekMessageA has no pass before it. That call only takes the starting counts,
        // which leaves the timer's start-up reading out of the first pass.
        if (started_) {
            // After a release the marker can no longer be read from the old context, and a rebuild
            // may already have made a new one current, so the result saved at the release is used.
            const bool drawn = released_ ? drawnAtRelease_ : MarkerGone();
            const bool swapped = swaps > swaps_;
            char letter;
            // An idle pass reads the counter once, so a pass without a reading took a message. If
            // nothing was dispatched either, that message was the quit message, which leaves the
            // loop before dispatch.
            if (dispatches > dispatches_ || ticks == ticks_) {
                letter = drawn || swapped ? '!' : dispatches > dispatches_ ? 'm' : 'q';
            } else {
                letter = drawn ? (swapped ? 'P' : 'd') : (swapped ? 's' : '-');
            }
            letters_ += letter;
        }
        started_ = true;
        released_ = false;
        dispatches_ = dispatches;
        ticks_ = ticks;
        swaps_ = swaps;
        // Painted last, after the old pixels have been judged. Painting earlier would make every
        // pass look undrawn.
        PaintMarker();
    }

    std::string letters_;
    bool started_ = false;
    bool released_ = false;
    bool drawnAtRelease_ = false;
    int dispatches_ = 0;
    int ticks_ = 0;
    int swaps_ = 0;
};

// State expected after an orderly shutdown. A cursor count of 0 means that hiding and showing the
// cursor balanced out, also after runs that went through fullscreen.
void ExpectNothingHeld() {
    EXPECT_EQ(appInstance, nullptr);
    ExpectWindowReleased();
    EXPECT_EQ(twin::CursorCount(), 0);
}

// Each test queues its whole script first, then calls RunWinMain, which blocks until the program
// ends. Checks on live state therefore sit in scripted actions, which run between passes and take
// no pass of their own.
class FrameLoopTest : public FlatTerrainTest {
  protected:
    void SetUp() override {
        FlatTerrainTest::SetUp();
        trace.Start();
    }

    static int RunWinMain() {
        // WinMain takes a pointer to non-const characters, so it gets a writable array and not a
        // string literal.
        char commandLine[] = "";
        return WinMain(NULL, NULL, commandLine, SW_SHOW);
    }

    PassTrace trace;
};

// ---- The start-up question ------------------------------------------------

struct StartAnswer {
    const char* name;
    int answer;
    bool fullscreen;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const StartAnswer& answer, std::ostream* stream) { *stream << answer.name; }

class StartQuestionTest : public FrameLoopTest,
                          public ::testing::WithParamInterface<StartAnswer> {};

INSTANTIATE_TEST_SUITE_P(Answers, StartQuestionTest,
                         ::testing::Values(StartAnswer{"No", IDNO, false},
                                           StartAnswer{"Yes", IDYES, true}),
                         [](const ::testing::TestParamInfo<StartAnswer>& info) {
                             return info.param.name;
                         });

TEST_P(StartQuestionTest, OpensAWindowOrSwitchesTheDisplayMode) {
    const StartAnswer& start = GetParam();
    // The first box of a run is the fullscreen question, so the first scripted answer chooses the
    // mode.
    headless::ScriptMessageBoxAnswers({start.answer});
    twin::WindowInfo window{};
    bool modeChanged = false;
    std::vector<GLint> viewport(4);
    headless::ScriptIdle();
    // Captured after the first frame, while the window and its context exist. Once WinMain
    // returns, both are gone and the display mode is restored.
    headless::ScriptAction([&] {
        twin::NewestWindow(&window);
        modeChanged = twin::DisplayModeChanged();
        glGetIntegerv(GL_VIEWPORT, viewport.data());
    });

    // The loop ends on the script's quit message and returns its code.
    EXPECT_EQ(RunWinMain(), kScriptEnd);

    EXPECT_EQ(twin::CallsTo("MessageBoxA"),
              (std::vector<twin::Call>{
                  {"MessageBoxA",
                   {"NULL", "Would You Like To Run In Fullscreen Mode? ( it's ugly... )",
                    "Start FullScreen?", Text(MB_YESNO | MB_ICONQUESTION)}}}));
    // Pins the number as well as the names: MB_YESNO is 4 and MB_ICONQUESTION is 32, together 36.
    EXPECT_EQ(twin::CallsTo("MessageBoxA").at(0).args.at(3), "36");
    EXPECT_EQ(trace.Finish(), "Pq");
    EXPECT_EQ(window.title, "Zemt.exe - Debug v0.1");
    EXPECT_EQ(viewport, (std::vector<GLint>{0, 0, 640, 480}));
    EXPECT_EQ(fullscreenMode, start.fullscreen);
    EXPECT_EQ(modeChanged, start.fullscreen);
    if (start.fullscreen) {
        // A popup has no border or caption, so the window is exactly as large as the display mode.
        EXPECT_EQ(window.style, static_cast<DWORD>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
        EXPECT_EQ(window.width, 640);
        EXPECT_EQ(window.height, 480);
        // The first of the calls is the switch to fullscreen; shutdown adds another one to restore
        // the desktop mode.
        EXPECT_EQ(twin::CallsTo("ChangeDisplaySettingsA").at(0),
                  (twin::Call{"ChangeDisplaySettingsA",
                              {"148", Text(DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT), "640",
                               "480", "16", Text(CDS_FULLSCREEN)}}));
    } else {
        EXPECT_EQ(window.style,
                  static_cast<DWORD>(WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
        // Win32's frame: a 4-pixel sizing border and a 19-pixel caption.
        EXPECT_EQ(window.width, 648);
        // The client area stays 640 x 480: 640 + 2 * 4 = 648 wide and 480 + 2 * 4 + 19 = 507 high.
        EXPECT_EQ(window.height, 507);
        EXPECT_EQ(twin::CountCalls("ChangeDisplaySettingsA"), 0);
    }
    ExpectNothingHeld();
}

// ---- Passes -----------------------------------------------------------------

TEST_F(FrameLoopTest, APassThatTakesAMessageDrawsNothing) {
    // Five messages and three idle passes. Two messages in a row take two passes, because the loop
    // handles one message per pass and draws only when it finds none.
    headless::ScriptMessage(WM_KEYDOWN, 'A', 1);
    headless::ScriptMessage(WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001u));
    headless::ScriptIdle();
    headless::ScriptMessage(WM_CHAR, 'a', 1);
    headless::ScriptMessage(WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>(Pack(640, 480)));
    headless::ScriptIdle(2);
    headless::ScriptMessage(WM_KEYDOWN, 'B', 1);

    EXPECT_EQ(RunWinMain(), kScriptEnd);

    EXPECT_EQ(trace.Finish(), "mmPmmPPmq");
    // A null window and a 0, 0 filter accept every message of the thread, including WM_QUIT, which
    // belongs to no window. PM_REMOVE takes the message off the queue; without it the same one
    // would be found again.
    for (const twin::Call& peek : twin::CallsTo("PeekMessageA")) {
        EXPECT_EQ(peek, (twin::Call{"PeekMessageA", {"NULL", "0", "0", Text(PM_REMOVE)}}));
    }
    // Each message is translated, then dispatched.
    const std::vector<std::string> pump = [] {
        std::vector<std::string> names;
        for (const std::string& name : twin::CallNames()) {
            if (name == "TranslateMessage" || name == "DispatchMessageA") {
                names.push_back(name);
            }
        }
        return names;
    }();
    std::vector<std::string> expectedPump;
    // Five pairs for the five scripted messages. The quit message ends the loop without being
    // translated or dispatched, so it adds no sixth pair.
    for (int i = 0; i < 5; ++i) {
        expectedPump.push_back("TranslateMessage");
        expectedPump.push_back("DispatchMessageA");
    }
    EXPECT_EQ(pump, expectedPump);
    // WM_SIZE is the fourth message, index 3. The logged arguments are the message, wParam
    // (SIZE_RESTORED is 0) and lParam.
    EXPECT_EQ(twin::CallsTo("DispatchMessageA").at(3),
              (twin::Call{"DispatchMessageA", {Text(WM_SIZE), "0", Text(Pack(640, 480))}}));
    ExpectNothingHeld();
}

// Escape only marks its key as down; the next idle pass acts on it. That pass draws, skips the
// swap, finishes its remaining work and leaves the loop, so two of the last three scripted idles
// stay unused.
TEST_F(FrameLoopTest, EscapeEndsAtTheNextIdlePassWhoseFrameIsDrawnButNotPresented) {
    headless::ScriptIdle(2);
    headless::ScriptMessage(WM_KEYDOWN, VK_UP, 1);
    headless::ScriptIdle();
    headless::ScriptMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    headless::ScriptIdle(3);

    EXPECT_EQ(RunWinMain(), 0);

    EXPECT_EQ(trace.Finish(), "PPmPmd");
    EXPECT_EQ(twin::CountCalls("PeekMessageA"), 6) << "no pass after the Escape pass";
    EXPECT_EQ(twin::CountCalls("SwapBuffers"), 3);
    // The rest of the Escape pass still runs: the held Up acts, the timer ticks.
    EXPECT_NEAR(terrainScale, 0.15 + 2 * kDefaultStepChange, 1e-6);
    // One reading when the timer starts and one for each of the four idle passes, the Escape pass
    // included.
    EXPECT_EQ(twin::CountCalls("QueryPerformanceCounter"), 1 + 4);
    ExpectNothingHeld();
}

// WM_CLOSE posts a quit message and leaves the window standing. The loop ends when it takes that
// message, ahead of the two idles still in the script.
TEST_F(FrameLoopTest, ClosingTheWindowQuitsWithStatusZeroAfterReleasingEverything) {
    headless::ScriptIdle();
    headless::ScriptMessage(WM_CLOSE);
    headless::ScriptIdle(2);

    EXPECT_EQ(RunWinMain(), 0);

    EXPECT_EQ(trace.Finish(), "Pmq");
    EXPECT_EQ(twin::CallsTo("PostQuitMessage"),
              (std::vector<twin::Call>{{"PostQuitMessage", {"0"}}}));
    // The default handling of WM_CLOSE destroys the window at once, so the message must not reach
    // DefWindowProcA.
    for (const twin::Call& call : twin::CallsTo("DefWindowProcA")) {
        EXPECT_NE(call.args.at(1), Text(WM_CLOSE));
    }
    // The window goes only in the shutdown after the loop.
    const std::vector<std::string> names = twin::CallNames({"DefWindowProcA"});
    // Searching backwards gives the distance from the end of the log to the last PeekMessageA.
    // Stepping back that far from end() leaves just the calls made after it, which are the
    // shutdown.
    const auto lastPeek = std::find(names.rbegin(), names.rend(), "PeekMessageA");
    EXPECT_EQ(std::vector<std::string>(names.end() - (lastPeek - names.rbegin()), names.end()),
              (std::vector<std::string>{"wglMakeCurrent", "wglDeleteContext", "ReleaseDC",
                                        "DestroyWindow", "UnregisterClassA"}));
    ExpectNothingHeld();
}

TEST_F(FrameLoopTest, FirstFrameShowsTheReadoutAtZeroAndTheNextOneTheMeasuredRate) {
    std::vector<std::vector<unsigned char>> frames;
    std::vector<float> fpsAtSwap;
    std::vector<unsigned char> atZero;
    std::vector<unsigned char> atSixty;
    // The hook sees each frame as it is about to be presented. At the second swap it also draws
    // two reference frames in the same scene state, one reading 0 and one reading 60.
    twin::OnCall("SwapBuffers", [&] {
        frames.push_back(ReadFrame());
        fpsAtSwap.push_back(frameTimer.fps);
        if (frames.size() == 2) {
            const float fps = frameTimer.fps;
            frameTimer.fps = 0;
            DrawScene();
            atZero = ReadFrame();
            frameTimer.fps = 60;
            DrawScene();
            atSixty = ReadFrame();
            // Puts the measured rate back, so the rest of the run continues with the timer's own
            // value.
            frameTimer.fps = fps;
        }
    });
    headless::ScriptIdle(2);

    RunWinMain();

    ASSERT_EQ(frames.size(), 2u);
    // The tick comes after the swap, so the first frame is drawn before any rate has been
    // measured.
    EXPECT_EQ(fpsAtSwap[0], 0.0f);
    EXPECT_NEAR(fpsAtSwap[1], 60.0, 0.01);
    EXPECT_TRUE(frames[0] == atZero);
    // The measured rate is 60 / 1.00002 = 59.9988. It has to give the same pixels as a readout of
    // exactly 60.
    EXPECT_TRUE(frames[1] == atSixty);
    EXPECT_FALSE(frames[0] == frames[1]) << "the readout is drawn";
}

// ---- Up and Down --------------------------------------------------------

struct Hold {
    const char* name;
    int fps;
    std::vector<WPARAM> keys;
    int seconds;
    bool autoRepeat;
    double expected;
    double tolerance;
};

void PrintTo(const Hold& hold, std::ostream* stream) { *stream << hold.name; }

class HoldTest : public FrameLoopTest, public ::testing::WithParamInterface<Hold> {};

INSTANTIATE_TEST_SUITE_P(
    Keys, HoldTest,
    ::testing::Values(Hold{"Up30", 30, {VK_UP}, 1, false, 0.21, 0.0021},
                      Hold{"Up60", 60, {VK_UP}, 1, false, 0.21, 0.0021},
                      Hold{"Up144", 144, {VK_UP}, 1, false, 0.21, 0.0021},
                      Hold{"Down30", 30, {VK_DOWN}, 1, false, 0.09, 0.0009},
                      Hold{"Down60", 60, {VK_DOWN}, 1, false, 0.09, 0.0009},
                      Hold{"Down144", 144, {VK_DOWN}, 1, false, 0.09, 0.0009},
                      Hold{"UpAndDown60", 60, {VK_UP, VK_DOWN}, 1, false, 0.15, 1e-5},
                      Hold{"UpAutoRepeat60", 60, {VK_UP}, 1, true, 0.21, 0.0021},
                      // No lower bound: through 0 and below.
                      Hold{"DownThreeSeconds60", 60, {VK_DOWN}, 3, false, -0.03, 0.0003}),
    [](const ::testing::TestParamInfo<Hold>& info) { return info.param.name; });

// The speed factor shrinks as the frame rate grows, so the sum over one second stays the same. At
// 144 fps a step is 6944 counts, the factor about 0.41664, and 144 passes add 0.059996.
TEST_P(HoldTest, ChangesTheScaleAtTheSameSpeedAtAnyFrameRate) {
    const Hold& hold = GetParam();
    // Counts per frame at a million counts per second, rounded to a whole number. That rounding is
    // part of what the tolerance has to cover.
    headless::SetCounterStep(std::llround(1e6 / hold.fps));
    // A few passes first, so that the speed factor measures the frame rate.
    headless::ScriptIdle(3);
    for (WPARAM key : hold.keys) {
        headless::ScriptMessage(WM_KEYDOWN, key, 1);
    }
    // The script holds one idle pass for each frame of the hold: 30, 60 or 144 for one second, 180
    // for three seconds at 60 fps.
    for (int pass = 0; pass < hold.fps * hold.seconds; ++pass) {
        headless::ScriptIdle();
        // In 0x40000001 bit 30 says the key was already down. Repeats cost message passes, which
        // do not scale, so they must leave the result unchanged.
        if (hold.autoRepeat) {
            headless::ScriptMessage(WM_KEYDOWN, hold.keys[0], 0x40000001);
        }
    }
    for (WPARAM key : hold.keys) {
        headless::ScriptMessage(WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    }
    float afterRelease = 0;
    // Runs after the last release has been dispatched. The five idle passes that follow would
    // expose a key still marked as down.
    headless::ScriptAction([&] { afterRelease = terrainScale; });
    headless::ScriptIdle(5);

    EXPECT_EQ(RunWinMain(), kScriptEnd);

    EXPECT_NEAR(afterRelease, hold.expected, hold.tolerance);
    EXPECT_EQ(terrainScale, afterRelease) << "released keys change nothing";
}

// ---- F1 -------------------------------------------------------------------

const std::vector<std::string> kSceneSetUp = {"CreateFontA", "SelectObject", "wglUseFontBitmapsA",
                                              "SelectObject", "DeleteObject"};
// Each release comes before that of the thing it depends on: the context is unbound before it is
// deleted, the device context goes before its window, and the class goes last because it cannot be
// unregistered while a window uses it.
const std::vector<std::string> kReleases = {"wglMakeCurrent", "wglDeleteContext", "ReleaseDC",
                                            "DestroyWindow", "UnregisterClassA"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Goes from window to fullscreen and back in one run. An F1 message only sets the key entry; the
// following idle pass draws and presents its frame, rebuilds, and then ticks.
TEST_F(FrameLoopTest, F1RebuildsInTheOtherModeKeepingScaleRenderModeAndTimer) {
    headless::ScriptIdle();
    // Q stays down for two drawn frames but advances the render mode once, from 0 to 1.
    headless::ScriptKeyPress('Q', 2);
    headless::ScriptMessage(WM_KEYDOWN, VK_UP, 1);
    headless::ScriptIdle(3);
    headless::ScriptMessage(WM_KEYUP, VK_UP, static_cast<LPARAM>(0xC0000001u));

    float scaleBefore = 0;
    std::size_t mark = 0;
    headless::ScriptAction([&] {
        EXPECT_EQ(renderMode, 1);
        EXPECT_GT(terrainScale, 0.15f);
        scaleBefore = terrainScale;
        // The rebuild reads the height file again.
        scratch.WriteTerrain(std::vector<unsigned char>(kMapBytes, 50));
    });
    headless::ScriptMessage(WM_KEYDOWN, VK_F1, 1);
    // Position in the call log just before the rebuilding pass. CallNames then lists only what
    // that pass did, up to the PeekMessageA that opens the next one.
    headless::ScriptAction([&] { mark = twin::Calls().size(); });
    headless::ScriptIdle();
    headless::ScriptAction([&] {
        EXPECT_FALSE(keyDown[VK_F1]);
        EXPECT_TRUE(fullscreenMode);
        EXPECT_TRUE(twin::DisplayModeChanged());
        twin::WindowInfo window;
        ASSERT_TRUE(twin::NewestWindow(&window));
        EXPECT_EQ(window.style, static_cast<DWORD>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
        EXPECT_EQ(twin::LiveWindowCount(), 1);
        EXPECT_EQ(twin::LiveContextCount(), 1);
        EXPECT_EQ(heightData[0], 50);
        EXPECT_EQ(terrainScale, scaleBefore);
        EXPECT_EQ(renderMode, 1);
        // Entering fullscreen releases everything first, then switches the mode and hides the
        // cursor before the new window is created. The one counter reading at the end is the
        // pass's tick; the timer's frequency is not asked for again.
        EXPECT_EQ(twin::CallNames({"DefWindowProcA", "LoadIconA", "LoadCursorA"}, mark),
                  Concat({{"SwapBuffers"},
                          kReleases,
                          {"GetModuleHandleA", "RegisterClassA", "ChangeDisplaySettingsA",
                           "ShowCursor", "AdjustWindowRectEx", "CreateWindowExA", "GetDC",
                           "ChoosePixelFormat", "SetPixelFormat", "wglCreateContext",
                           "wglMakeCurrent", "ShowWindow", "SetForegroundWindow", "SetFocus"},
                          kSceneSetUp,
                          {"QueryPerformanceCounter", "PeekMessageA"}}));
    });
    // F1 is still held: its entry was cleared, so no rebuild until it repeats.
    headless::ScriptIdle();
    headless::ScriptAction([&] {
        GLint polygonMode[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        // A new context starts with GL_FILL, so the kept render mode has to be applied to it again
        // when the scene is drawn.
        EXPECT_EQ(polygonMode[0], GL_LINE) << "the new context draws in wireframe";
        EXPECT_EQ(twin::CountCalls("CreateWindowExA"), 2);
    });
    // The repeat marks F1 as down again, which is enough for another rebuild although the key was
    // not released in between.
    headless::ScriptMessage(WM_KEYDOWN, VK_F1, 0x40000001);
    headless::ScriptAction([&] { mark = twin::Calls().size(); });
    headless::ScriptIdle();
    headless::ScriptAction([&] {
        EXPECT_FALSE(fullscreenMode);
        EXPECT_FALSE(twin::DisplayModeChanged());
        EXPECT_EQ(twin::CursorCount(), 0);
        twin::WindowInfo window;
        ASSERT_TRUE(twin::NewestWindow(&window));
        EXPECT_EQ(window.style,
                  static_cast<DWORD>(WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
        // Leaving fullscreen restores the display mode and the cursor before the old window is
        // released, the reverse of the order on the way in.
        EXPECT_EQ(
            twin::CallNames({"DefWindowProcA", "LoadIconA", "LoadCursorA"}, mark),
            Concat({{"SwapBuffers", "ChangeDisplaySettingsA", "ShowCursor"},
                    kReleases,
                    {"GetModuleHandleA", "RegisterClassA", "AdjustWindowRectEx", "CreateWindowExA",
                     "GetDC", "ChoosePixelFormat", "SetPixelFormat", "wglCreateContext",
                     "wglMakeCurrent", "ShowWindow", "SetForegroundWindow", "SetFocus"},
                    kSceneSetUp,
                    {"QueryPerformanceCounter", "PeekMessageA"}}));
    });
    headless::ScriptMessage(WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC0000001u));

    EXPECT_EQ(RunWinMain(), kScriptEnd);

    // Each of the two rebuilds shows as an ordinary P, because its frame is drawn and presented
    // before the old context goes.
    EXPECT_EQ(trace.Finish(), "PmPPmmPPPmmPPmPmq");
    EXPECT_EQ(twin::CountCalls("CreateWindowExA"), 3);
    EXPECT_EQ(twin::CountCalls("QueryPerformanceFrequency"), 1) << "the timer is not restarted";
    EXPECT_EQ(renderMode, 1);
    ExpectNothingHeld();
}

// Key table and Q latch are not reset by a rebuild: Up held across F1 keeps
// scaling, and Q held across F1 is not counted a second time.
TEST_F(FrameLoopTest, KeysHeldThroughAnF1RebuildKeepActing) {
    headless::ScriptIdle(3);
    headless::ScriptMessage(WM_KEYDOWN, VK_UP, 1);
    headless::ScriptMessage(WM_KEYDOWN, 'Q', 1);
    headless::ScriptIdle(2);
    float scaleBefore = 0;
    headless::ScriptAction([&] {
        EXPECT_EQ(renderMode, 1);
        scaleBefore = terrainScale;
    });
    headless::ScriptMessage(WM_KEYDOWN, VK_F1, 1);
    headless::ScriptIdle();
    headless::ScriptMessage(WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC0000001u));
    headless::ScriptIdle(2);
    headless::ScriptAction([&] {
        EXPECT_EQ(twin::CountCalls("CreateWindowExA"), 2) << "rebuilt once";
        EXPECT_TRUE(keyDown[VK_UP]);
        // Scaling comes after the rebuild within a pass, so the rebuilding pass counts too: 3 *
        // 0.00100002 is about 0.003.
        EXPECT_NEAR(terrainScale, scaleBefore + 3 * kDefaultStepChange, 1e-6)
            << "Up acts in the rebuild's pass and the two after it";
        EXPECT_EQ(renderMode, 1) << "the held Q is not counted again";
        GLint polygonMode[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        EXPECT_EQ(polygonMode[0], GL_LINE);
    });

    EXPECT_EQ(RunWinMain(), kScriptEnd);
}

// Up scales by the speed factor of the previous pass's tick: the scale step
// of a pass follows the counter step of the pass before it.
TEST_F(FrameLoopTest, ScaleStepUsesThePreviousPassesSpeedFactor) {
    headless::SetCounterFrequency(1000000);
    headless::ScriptIdle(2);
    headless::ScriptMessage(WM_KEYDOWN, VK_UP, 1);
    float scaleBefore = 0;
    float afterSlowTick = 0;
    headless::ScriptAction([&] {
        scaleBefore = terrainScale;
        // This pass's tick measures a pass four times the target's length.
        headless::SetCounterStep(4 * 16667);
    });
    headless::ScriptIdle();
    headless::ScriptAction([&] {
        afterSlowTick = terrainScale;
        // Back to the normal step, so the large change in the next pass can only come from the
        // stored factor.
        headless::SetCounterStep(16667);
    });
    headless::ScriptIdle();

    EXPECT_EQ(RunWinMain(), kScriptEnd);

    EXPECT_NEAR(afterSlowTick - scaleBefore, kDefaultStepChange, 1e-6)
        << "the pass that measured the slow pass scaled by the factor before it";
    EXPECT_NEAR(terrainScale - afterSlowTick, 4 * kDefaultStepChange, 1e-6)
        << "the next pass scales by the slow pass's factor";
}

// One way for an F1 rebuild to fail: the call that fails, how many calls to it succeed first, the
// box answers in order, the text of the last box, and whether the window class stays registered.
struct FailedRebuild {
    const char* name;
    const char* failingCall;
    int successes;
    std::vector<int> answers;
    const char* lastMessage;
    bool classLeftRegistered;
};

void PrintTo(const FailedRebuild& rebuild, std::ostream* stream) { *stream << rebuild.name; }

class FailedRebuildTest : public FrameLoopTest,
                          public ::testing::WithParamInterface<FailedRebuild> {};

// Window creation succeeds once for the start-up window and fails in the rebuild. The mode change
// needs no success first, since a windowed start does not call it; its second IDNO declines to
// continue in a window.
INSTANTIATE_TEST_SUITE_P(
    Causes, FailedRebuildTest,
    ::testing::Values(
        FailedRebuild{
            "WindowCreation", "CreateWindowExA", 1, {IDNO}, "Window Creation Error.", false},
        FailedRebuild{"ModeRefusedThenWindowRefused",
                      "ChangeDisplaySettingsA",
                      0,
                      {IDNO, IDNO},
                      "Program Will Now Close.",
                      true}),
    [](const ::testing::TestParamInfo<FailedRebuild>& info) { return info.param.name; });

TEST_P(FailedRebuildTest, EndsTheProgramAtOnceWithTheFailureStatus) {
    const FailedRebuild& rebuild = GetParam();
    twin::Fail(rebuild.failingCall, rebuild.successes);
    for (int answer : rebuild.answers) {
        // Answers given in separate calls queue up behind one another.
        headless::ScriptMessageBoxAnswers({answer});
    }
    headless::ScriptIdle(2);
    headless::ScriptMessage(WM_KEYDOWN, VK_UP, 1);
    headless::ScriptMessage(WM_KEYDOWN, VK_F1, 1);
    headless::ScriptIdle(3);

    EXPECT_EQ(RunWinMain(), kBringUpFailedStatus);

    EXPECT_EQ(twin::Calls().back().name, "MessageBoxA");
    EXPECT_EQ(twin::Calls().back().args.at(1), rebuild.lastMessage);
    // Two idle passes, two messages and the F1 pass make five; the two remaining idles are not
    // reached.
    EXPECT_EQ(twin::CountCalls("PeekMessageA"), 5) << "no pass after the failed rebuild";
    EXPECT_EQ(twin::CountCalls("SwapBuffers"), 3);
    EXPECT_EQ(twin::CountCalls("QueryPerformanceCounter"), 1 + 2) << "no tick in the F1 pass";
    // An exact comparison holds because Up goes down after the first two idle passes, and the only
    // idle pass after that fails before it scales.
    EXPECT_EQ(terrainScale, 0.15f) << "the held Up did not act after the failure";
    EXPECT_EQ(twin::ClassRegistered("OpenGL"), rebuild.classLeftRegistered);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(renderContext, nullptr);
    EXPECT_EQ(twin::LiveWindowCount(), 0);
    EXPECT_EQ(twin::LiveContextCount(), 0);
}

// ---- Minimised ------------------------------------------------------------

TEST_F(FrameLoopTest, MinimisedDrawsNothingButSwapsTicksAndKeepsActingOnHeldKeys) {
    float scaleAtMinimise = 0;
    int ticksAtMinimise = 0;
    headless::ScriptIdle();
    headless::ScriptMessage(WM_KEYDOWN, VK_UP, 1);
    headless::ScriptIdle();
    // The nonzero high word marks the window as minimised, and that clears windowActive. The later
    // WM_ACTIVATE with a zero high word sets it again.
    headless::ScriptMessage(WM_ACTIVATE, Pack(WA_INACTIVE, 1));
    headless::ScriptAction([&] {
        EXPECT_FALSE(windowActive);
        scaleAtMinimise = terrainScale;
        ticksAtMinimise = twin::CountCalls("QueryPerformanceCounter");
    });
    // Q is pressed while nothing is drawn and held until the window is back, so the first drawn
    // frame counts it.
    headless::ScriptMessage(WM_KEYDOWN, 'Q', 1);
    headless::ScriptIdle(3);
    headless::ScriptAction([&] {
        EXPECT_EQ(renderMode, 0) << "Q is seen only by a drawn frame";
        EXPECT_NEAR(terrainScale, scaleAtMinimise + 3 * kDefaultStepChange, 1e-6);
        EXPECT_EQ(twin::CountCalls("QueryPerformanceCounter"), ticksAtMinimise + 3);
    });
    headless::ScriptMessage(WM_ACTIVATE, Pack(WA_ACTIVE, 0));
    headless::ScriptIdle();
    headless::ScriptAction([&] { EXPECT_EQ(renderMode, 1); });
    headless::ScriptMessage(WM_KEYUP, 'Q', static_cast<LPARAM>(0xC0000001u));
    headless::ScriptMessage(WM_KEYUP, VK_UP, static_cast<LPARAM>(0xC0000001u));

    EXPECT_EQ(RunWinMain(), kScriptEnd);

    EXPECT_EQ(trace.Finish(), "PmPmmsssmPmmq");
    ExpectNothingHeld();
}

// ---- A refused display mode at start --------------------------------------

TEST_F(FrameLoopTest, RefusedModeAtStartAnsweredYesRunsInAWindow) {
    twin::Fail("ChangeDisplaySettingsA", 0, 1);
    // The first Yes asks for fullscreen; the second accepts a window after the mode was refused.
    headless::ScriptMessageBoxAnswers({IDYES, IDYES});
    headless::ScriptIdle(2);

    EXPECT_EQ(RunWinMain(), kScriptEnd);

    EXPECT_EQ(trace.Finish(), "PPq");
    const std::vector<twin::Call> boxes = twin::CallsTo("MessageBoxA");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].args.at(2), "Vaxi GL");
    EXPECT_FALSE(fullscreenMode);
    // Argument 3 of CreateWindowExA is the style. It has to be the windowed one although
    // fullscreen was asked for.
    EXPECT_EQ(twin::CallsTo("CreateWindowExA").at(0).args.at(3),
              Text(WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    EXPECT_EQ(twin::CountCalls("ChangeDisplaySettingsA"), 1) << "shutdown restores nothing";
    EXPECT_EQ(twin::CountCalls("ShowCursor"), 0);
    ExpectNothingHeld();
}

TEST_F(FrameLoopTest, RefusedModeAtStartAnsweredNoEndsBeforeTheLoop) {
    twin::Fail("ChangeDisplaySettingsA", 0, 1);
    headless::ScriptMessageBoxAnswers({IDYES, IDNO});
    headless::ScriptIdle(2);

    EXPECT_EQ(RunWinMain(), kBringUpFailedStatus);

    // Three boxes appear: the question, the offer to run in a window, and the closing notice.
    // Start-up ends after the class is registered and before a window exists, so there are no
    // release calls.
    EXPECT_EQ(twin::CallNames({"DefWindowProcA", "LoadIconA", "LoadCursorA"}),
              (std::vector<std::string>{"MessageBoxA", "GetModuleHandleA", "RegisterClassA",
                                        "ChangeDisplaySettingsA", "MessageBoxA", "MessageBoxA"}));
    EXPECT_EQ(twin::Calls().back().args.at(1), "Program Will Now Close.");
    EXPECT_TRUE(twin::ClassRegistered("OpenGL"));
    EXPECT_EQ(twin::LiveWindowCount(), 0);
}

// ---- A failed bring-up at start -------------------------------------------

class FailedStartTest : public FrameLoopTest, public ::testing::WithParamInterface<const char*> {};

// The bring-up calls in the order they are made. ChangeDisplaySettingsA is absent because these
// runs answer No to fullscreen and do not reach it.
INSTANTIATE_TEST_SUITE_P(Steps, FailedStartTest,
                         ::testing::Values("RegisterClassA", "CreateWindowExA", "GetDC",
                                           "ChoosePixelFormat", "SetPixelFormat",
                                           "wglCreateContext", "wglMakeCurrent"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST_P(FailedStartTest, EndsWithTheFailureStatusAfterItsBoxBeforeAnyFrame) {
    twin::Fail(GetParam());
    headless::ScriptMessageBoxAnswers({IDNO});
    headless::ScriptIdle(2);

    EXPECT_EQ(RunWinMain(), kBringUpFailedStatus);

    EXPECT_EQ(twin::Calls().back().name, "MessageBoxA");
    EXPECT_EQ(twin::Calls().back().args.at(2), "ERROR");
    // WinMain returns before its first PeekMessageA, so the scripted idle passes stay untouched.
    EXPECT_EQ(twin::CountCalls("PeekMessageA"), 0);
    EXPECT_EQ(twin::CountCalls("SwapBuffers"), 0);
    EXPECT_EQ(twin::LiveWindowCount(), 0);
}

}  // namespace
