// OpenGlWindow and CloseGlWindow on the scriptable twin, with a real
// headless GL context behind wglCreateContext.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/win32.h"
#include "platform/twin/win32_twin.h"
#include "scene/bitmap_text.h"
#include "shell/frame_loop.h"
#include "shell/gl_window.h"
#include "shell/window_events.h"
#include "terrain/height_map.h"
#include "terrain/viewer_state.h"
#include "tests/test_support.h"

namespace {

// Left out of call sequences: what the window procedure does with the
// messages that window calls send.
constexpr const char* kProcedureCall = "DefWindowProcA";

// The readout's font covers 96 character codes from 32 on, so one display list each for codes 32
// to 127.
constexpr int kGlyphCount = 96;

using twin::HandleText;
using twin::Text;

// What a bring-up should ask of Win32 in one of the two modes. The styles are those given to
// AdjustWindowRectEx; window creation adds the two clipping styles to them.
struct Mode {
    const char* name;
    bool fullscreen;
    DWORD exStyle;
    DWORD style;
    int outerWidth;
    int outerHeight;
};

// The client area is 640 x 480, so the outer size is 648 x 507: 4 pixels on each side, and 4 + 4 +
// 19 in height.
const Mode kWindowed{"Windowed", false, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, WS_OVERLAPPEDWINDOW,
                     // Win32's frame: a 4-pixel sizing border and a 19-pixel caption.
                     kWindowWidth + 8, kWindowHeight + 27};
// A popup has no frame, so the outer size equals the client size.
const Mode kFullScreen{"FullScreen", true, WS_EX_APPWINDOW, WS_POPUP, kWindowWidth, kWindowHeight};

// GoogleTest finds this overload by argument lookup and prints the mode's name in failure messages
// instead of its raw bytes.
void PrintTo(const Mode& mode, std::ostream* stream) { *stream << mode.name; }

std::string ModeName(const ::testing::TestParamInfo<Mode>& info) { return info.param.name; }

bool OpenViewerWindow(bool fullscreen, int bits = kWindowBits) {
    return OpenGlWindow(kWindowTitle, kWindowWidth, kWindowHeight, bits, fullscreen);
}

// The calls of a display-mode restore, made first by a shutdown in full screen.
std::vector<std::string> RestoreCallNames(bool fullscreen) {
    // The mode goes back before the cursor is shown. In a window both steps are absent, so the
    // list is empty and can be joined to any expected sequence.
    return fullscreen ? std::vector<std::string>{"ChangeDisplaySettingsA", "ShowCursor"}
                      : std::vector<std::string>{};
}

// The first list is taken by value, so it can be extended and returned without touching the
// caller's copy.
std::vector<std::string> Concat(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// How many of the 96 glyph lists exist in the current context.
int GlyphListsPresent() {
    // glIsList asks the current context, so the count means something only while one is current.
    // The shutdown test relies on that by counting just before the release.
    int present = 0;
    for (int i = 0; i < kGlyphCount; ++i) {
        present += glIsList(fontListBase + i) ? 1 : 0;
    }
    return present;
}

// GL returns the matrix column by column: element 0 scales x and element 5 scales y.
std::vector<GLfloat> ProjectionMatrix() {
    std::vector<GLfloat> matrix(16);
    glGetFloatv(GL_PROJECTION_MATRIX, matrix.data());
    return matrix;
}

std::vector<GLfloat> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Everything but the module instance, which a bring-up that fails before
// it creates its window keeps.
void ExpectReleasedButInstance() {
    // The cursor count is back at zero only if each hide was matched by a show.
    ExpectWindowReleased();
    EXPECT_FALSE(twin::ContextCurrent());
    EXPECT_EQ(twin::CursorCount(), 0);
}

void ExpectNothingHeld() {
    EXPECT_EQ(appInstance, nullptr);
    ExpectReleasedButInstance();
}

// The terrain fixture supplies the map that InitScene loads, so a bring-up can reach its end
// without a test preparing data.
class GlWindowTest : public FlatTerrainTest {};

// Runs each of its tests once per Mode. Tests that need just one mode use TEST_F on GlWindowTest
// instead.
class GlWindowModeTest : public GlWindowTest, public ::testing::WithParamInterface<Mode> {};

INSTANTIATE_TEST_SUITE_P(Modes, GlWindowModeTest, ::testing::Values(kWindowed, kFullScreen),
                         ModeName);

// Compares the whole recorded call list with an expected one, so a missing, extra, reordered or
// altered call fails the test.
TEST_P(GlWindowModeTest, BringUpMakesEveryCallInOrderWithItsValues) {
    const Mode& mode = GetParam();
    ASSERT_TRUE(OpenViewerWindow(mode.fullscreen));

    // The handles exist only once the bring-up has run, so their text is taken from the globals
    // afterwards and put into the expected calls.
    const std::string instance = HandleText(appInstance);
    const std::string window = HandleText(mainWindow);
    const std::string dc = HandleText(deviceContext);
    const std::string rc = HandleText(renderContext);
    std::vector<twin::Call> expected = {
        {"GetModuleHandleA", {"NULL"}},
        {"RegisterClassA",
         {"OpenGL", Text(CS_HREDRAW | CS_VREDRAW | CS_OWNDC), instance,
          HandleText(twin::StockIcon()), HandleText(twin::StockCursor()), "NULL", "NULL", "0",
          "0"}},
    };
    // The display mode changes after the class is registered and before the window is sized and
    // created. A window skips both calls.
    if (mode.fullscreen) {
        expected.push_back({"ChangeDisplaySettingsA",
                            {"148", Text(DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT), "640",
                             "480", "16", Text(CDS_FULLSCREEN)}});
        expected.push_back({"ShowCursor", {"0"}});
    }
    // From here both modes make the same calls, differing in styles and outer size. The arguments
    // of the font and object calls are copied from the recording, so for those this checks the
    // position and not the values.
    const std::vector<twin::Call> rest = {
        {"AdjustWindowRectEx", {"0", "0", "640", "480", Text(mode.style), "0", Text(mode.exStyle)}},
        {"CreateWindowExA",
         {Text(mode.exStyle), "OpenGL", "Zemt.exe - Debug v0.1",
          Text(mode.style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN), "0", "0", Text(mode.outerWidth),
          Text(mode.outerHeight), "NULL", "NULL", instance, "NULL"}},
        {"GetDC", {window}},
        {"ChoosePixelFormat",
         {dc, "40", "1", Text(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER),
          Text(PFD_TYPE_RGBA), "16", "16", Text(PFD_MAIN_PLANE)}},
        {"SetPixelFormat",
         {dc, Text(twin::kPixelFormat), "40", "1",
          Text(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER), Text(PFD_TYPE_RGBA),
          "16", "16", Text(PFD_MAIN_PLANE)}},
        {"wglCreateContext", {dc}},
        {"wglMakeCurrent", {dc, rc}},
        {"ShowWindow", {window, Text(SW_SHOW)}},
        {"SetForegroundWindow", {window}},
        {"SetFocus", {window}},
        // InitScene: the glyphs of the readout.
        {"CreateFontA", twin::CallsTo("CreateFontA").at(0).args},
        {"SelectObject", twin::CallsTo("SelectObject").at(0).args},
        {"wglUseFontBitmapsA", {dc, "32", "96", Text(fontListBase)}},
        {"SelectObject", twin::CallsTo("SelectObject").at(1).args},
        {"DeleteObject", twin::CallsTo("DeleteObject").at(0).args},
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    // The icon and cursor loads are filtered out because their order relative to the other calls
    // is free. The checks below fix only their arguments and that both come before RegisterClassA.
    EXPECT_EQ(twin::CallsFrom(0, {"LoadIconA", "LoadCursorA", kProcedureCall}), expected);

    // The stock icon and cursor, loaded with no instance for the class.
    EXPECT_EQ(twin::CallsTo("LoadIconA"),
              (std::vector<twin::Call>{{"LoadIconA", {"NULL", HandleText(IDI_WINLOGO)}}}));
    EXPECT_EQ(twin::CallsTo("LoadCursorA"),
              (std::vector<twin::Call>{{"LoadCursorA", {"NULL", HandleText(IDC_ARROW)}}}));
    const std::vector<std::string> names = twin::CallNames();
    // Gives the index of the first call with that name, or the length of the list when there is
    // none, so a missing load also fails the comparisons below.
    const auto position = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(position("LoadIconA"), position("RegisterClassA"));
    EXPECT_LT(position("LoadCursorA"), position("RegisterClassA"));
    EXPECT_EQ(twin::ClassProcedure("OpenGL"), &HandleWindowMessage);
}

TEST_P(GlWindowModeTest, BringUpLeavesAWindowWithACurrentContextAndASetUpScene) {
    const Mode& mode = GetParam();
    ASSERT_TRUE(OpenViewerWindow(mode.fullscreen));

    EXPECT_EQ(fullscreenMode, mode.fullscreen);
    EXPECT_NE(appInstance, nullptr);
    EXPECT_NE(mainWindow, nullptr);
    EXPECT_NE(deviceContext, nullptr);
    EXPECT_NE(renderContext, nullptr);
    EXPECT_TRUE(twin::ContextCurrent());
    EXPECT_EQ(twin::DisplayModeChanged(), mode.fullscreen);
    // ShowCursor keeps a counter and the pointer is visible at zero or above. One hide takes it
    // from 0 to -1.
    EXPECT_EQ(twin::CursorCount(), mode.fullscreen ? -1 : 0);
    EXPECT_EQ(twin::CountCalls("MessageBoxA"), 0);

    twin::WindowInfo info;
    ASSERT_TRUE(twin::NewestWindow(&info));
    EXPECT_EQ(info.className, "OpenGL");
    EXPECT_EQ(info.title, "Zemt.exe - Debug v0.1");
    EXPECT_EQ(info.x, 0);
    EXPECT_EQ(info.y, 0);
    EXPECT_EQ(info.width, mode.outerWidth);
    EXPECT_EQ(info.height, mode.outerHeight);
    EXPECT_TRUE(info.visible);
    if (!mode.fullscreen) {
        // The frame makes the window larger than its 640 x 480 client.
        EXPECT_GT(info.width, 640);
        EXPECT_GT(info.height, 480);
    }

    // The context draws into the 640 x 480 client, set up by ResizeScene and InitScene.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport matches the client area, not the outer window: in windowed mode 640 x 480 and
    // not 648 x 507.
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 640, 480}));
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GlyphListsPresent(), kGlyphCount);
    // The last byte of the map is checked, so a load that stopped short of the end would show.
    EXPECT_EQ(heightData[kMapBytes - 1], kTerrainHeight);

    if (mode.fullscreen) {
        DEVMODEA request;
        ASSERT_TRUE(twin::LastDisplayModeRequest(&request));
        DEVMODEA expected;
        // The comparison below covers raw bytes, so the whole structure is cleared first,
        // including members that are not set here.
        std::memset(&expected, 0, sizeof expected);
        expected.dmSize = 148;
        expected.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        expected.dmPelsWidth = 640;
        expected.dmPelsHeight = 480;
        expected.dmBitsPerPel = 16;
        EXPECT_EQ(std::memcmp(&request, &expected, sizeof expected), 0)
            << "every other byte of the display-mode request is zero";
    }
}

TEST_F(GlWindowTest, PixelFormatRequestHasItsValuesAndEveryOtherMemberZero) {
    ASSERT_TRUE(OpenViewerWindow(false));
    PIXELFORMATDESCRIPTOR expected;
    // Clearing first makes memcmp a check on the unnamed members too: alpha, stencil, accumulation
    // and the rest must be zero.
    std::memset(&expected, 0, sizeof expected);
    expected.nSize = 40;
    expected.nVersion = 1;
    expected.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    expected.iPixelType = PFD_TYPE_RGBA;
    expected.cColorBits = 16;
    expected.cDepthBits = 16;
    expected.iLayerType = PFD_MAIN_PLANE;
    EXPECT_EQ(sizeof pixelFormatRequest, 40u);
    EXPECT_EQ(std::memcmp(&pixelFormatRequest, &expected, sizeof expected), 0);
}

// The pixel format request is filled in by the first bring-up and outlives CloseGlWindow. Opening
// with 16 bits and then 32 therefore asks ChoosePixelFormat for 16 both times, while the display
// mode follows the second call and asks for 32.
TEST_F(GlWindowTest, PixelFormatRequestIsBuiltOnceAndReused) {
    ASSERT_TRUE(OpenViewerWindow(false, 16));
    CloseGlWindow();
    ASSERT_TRUE(OpenViewerWindow(true, 32));

    const std::vector<twin::Call> chosen = twin::CallsTo("ChoosePixelFormat");
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].args.at(5), "16");
    EXPECT_EQ(chosen[1].args.at(5), "16") << "the colour bits of the first call";
    EXPECT_EQ(pixelFormatRequest.cColorBits, 16);
    // The display mode asks for what this call asked for.
    EXPECT_EQ(twin::CallsTo("ChangeDisplaySettingsA").back().args.at(4), "32");
}

// Two hooks copy the projection matrix in the middle of the bring-up, as its final state could not
// tell when it was set. It must still be the identity at SetFocus and be the perspective by
// CreateFontA, the first call recorded from InitScene.
TEST_F(GlWindowTest, ProjectionIsSetAfterTheWindowIsShownAndBeforeTheSceneIsSetUp) {
    std::vector<GLfloat> atFocus;
    std::vector<GLfloat> atSceneSetUp;
    twin::OnCall("SetFocus", [&] { atFocus = ProjectionMatrix(); });
    twin::OnCall("CreateFontA", [&] { atSceneSetUp = ProjectionMatrix(); });
    ASSERT_TRUE(OpenViewerWindow(false));

    // The size message sent during creation found no current context.
    EXPECT_EQ(atFocus, Identity());
    // Stops here if the hook did not run, since the vector would be empty and the indexing below
    // out of range.
    ASSERT_EQ(atSceneSetUp.size(), 16u);
    // A 45 degree vertical field of view gives f = 1 / tan(22.5 degrees), about 2.4142. The x
    // scale divides it by the 4:3 aspect ratio, which gives about 1.8107.
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    EXPECT_NEAR(atSceneSetUp[5], f, 1e-5);
    EXPECT_NEAR(atSceneSetUp[0], f / (640.0 / 480.0), 1e-5);
}

// A failure of one bring-up step.
struct BringUpFailure {
    // The Win32 or WGL function made to fail. It also marks the place in the recorded calls where
    // the releases are expected to begin.
    const char* call;
    int failures;  // -1: every call from the first on
    const char* message;
    // True from CreateWindowExA on, where a failure runs the shutdown before the message. When the
    // class cannot be registered there is nothing to release, and the message follows at once.
    bool fromWindowCreation;
    // Calls between the failing one and the message, in a window.
    std::vector<std::string> releases;
};

void PrintTo(const BringUpFailure& failure, std::ostream* stream) {
    *stream << failure.call << " fails";
}

// The failing call and the mode together keep the names of the combined tests distinct, for
// example GetDCFullScreen.
std::string FailureName(const ::testing::TestParamInfo<std::tuple<BringUpFailure, bool>>& info) {
    return std::string(std::get<0>(info.param).call) +
           (std::get<1>(info.param) ? "FullScreen" : "Windowed");
}

class BringUpFailureTest : public GlWindowTest,
                           public ::testing::WithParamInterface<std::tuple<BringUpFailure, bool>> {
};

// What is released once a device context is held but no rendering context. Three of the failures
// share it directly, and the failed activation adds its two context calls in front.
const std::vector<std::string> kDcReleases = {"ReleaseDC", "DestroyWindow", "UnregisterClassA"};

// Crosses seven failures with both modes, which makes 14 tests. Going down the list, each step
// holds more than the one before or the same, so the releases grow from none to five.
INSTANTIATE_TEST_SUITE_P(
    Steps, BringUpFailureTest,
    ::testing::Combine(
        ::testing::Values(
            BringUpFailure{"RegisterClassA", -1, "Failed To Register The Window Class.", false, {}},
            BringUpFailure{
                "CreateWindowExA", -1, "Window Creation Error.", true, {"UnregisterClassA"}},
            BringUpFailure{"GetDC",
                           -1,
                           "Can't Create A GL Device Context.",
                           true,
                           {"DestroyWindow", "UnregisterClassA"}},
            BringUpFailure{"ChoosePixelFormat", -1, "Can't Find A Suitable PixelFormat.", true,
                           kDcReleases},
            BringUpFailure{"SetPixelFormat", -1, "Can't Set The PixelFormat.", true, kDcReleases},
            BringUpFailure{"wglCreateContext", -1, "Can't Create A GL Rendering Context.", true,
                           kDcReleases},
            // Only the activation fails; the release that follows succeeds.
            BringUpFailure{"wglMakeCurrent", 1, "Can't Activate The GL Rendering Context.", true,
                           Concat({"wglMakeCurrent", "wglDeleteContext"}, kDcReleases)}),
        ::testing::Bool()),
    FailureName);

// The message comes after the releases, so by the time the user sees it the window is gone and the
// desktop mode is back.
TEST_P(BringUpFailureTest, ReleasesWhatWasMadeThenReportsAndReturnsFalse) {
    const BringUpFailure& failure = std::get<0>(GetParam());
    const bool fullscreen = std::get<1>(GetParam());
    twin::Fail(failure.call, 0, failure.failures);

    EXPECT_FALSE(OpenViewerWindow(fullscreen));

    const std::vector<std::string> names =
        twin::CallNames({"LoadIconA", "LoadCursorA", kProcedureCall});
    std::size_t failed = 0;
    // Finds the first call with the failing name. For wglMakeCurrent that is the activation, so
    // the second one, which lets the context go, stays in the part compared below.
    while (failed < names.size() && names[failed] != failure.call) {
        ++failed;
    }
    ASSERT_LT(failed, names.size());
    const std::vector<std::string> after(names.begin() + failed + 1, names.end());
    // With wglMakeCurrent failing in full screen, eight calls are expected: the two of the
    // restore, the five releases and the message box. With RegisterClassA failing, the message box
    // is expected alone in either mode.
    const std::vector<std::string> expected =
        failure.fromWindowCreation
            ? Concat(Concat(RestoreCallNames(fullscreen), failure.releases), {"MessageBoxA"})
            : std::vector<std::string>{"MessageBoxA"};
    EXPECT_EQ(after, expected);

    const std::vector<twin::Call> boxes = twin::CallsTo("MessageBoxA");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (twin::Call{"MessageBoxA", {"NULL", failure.message, "ERROR", "48"}}));

    ExpectReleasedButInstance();
    // The shutdown clears the instance along with the rest, so this holds only for failures that
    // go through it.
    if (failure.fromWindowCreation) {
        EXPECT_EQ(appInstance, nullptr);
        // The global is already cleared, so the instance is asked for again to check that the
        // class was unregistered with the one it was registered with.
        EXPECT_EQ(twin::CallsTo("UnregisterClassA").back(),
                  (twin::Call{"UnregisterClassA", {"OpenGL", HandleText(GetModuleHandleA(NULL))}}));
    }
}

// Results the bring-up does not test: their failure changes nothing.
class UntestedCallTest : public GlWindowTest,
                         public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

// Seven calls in two modes make 14 tests. Each is a step whose result the bring-up ignores, in
// contrast to the failures above, which end it.
INSTANTIATE_TEST_SUITE_P(Calls, UntestedCallTest,
                         ::testing::Combine(::testing::Values("GetModuleHandleA", "LoadIconA",
                                                              "LoadCursorA", "AdjustWindowRectEx",
                                                              "ShowWindow", "SetForegroundWindow",
                                                              "SetFocus"),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, bool>>& info) {
                             return std::string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "FullScreen" : "Windowed");
                         });

TEST_P(UntestedCallTest, FailingDoesNotStopTheBringUp) {
    twin::Fail(std::get<0>(GetParam()));
    // The instance is not checked here, since one of the cases makes GetModuleHandleA itself fail.
    EXPECT_TRUE(OpenViewerWindow(std::get<1>(GetParam())));
    EXPECT_EQ(twin::CountCalls("MessageBoxA"), 0);
    EXPECT_NE(mainWindow, nullptr);
    EXPECT_NE(renderContext, nullptr);
    EXPECT_TRUE(twin::ContextCurrent());
}

// Answering yes turns the request into a windowed bring-up. The flag must change with it, or the
// shutdown would restore a mode that was not switched and show a cursor that was not hidden.
TEST_F(GlWindowTest, RefusedModeAnsweredYesGoesOnInAWindowThatShutdownTreatsAsOne) {
    twin::Fail("ChangeDisplaySettingsA", 0, 1);
    headless::ScriptMessageBoxAnswers({IDYES});

    ASSERT_TRUE(OpenViewerWindow(true));

    EXPECT_EQ(twin::CallsTo("MessageBoxA"),
              (std::vector<twin::Call>{
                  {"MessageBoxA",
                   {"NULL",
                    "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use "
                    "Windowed Mode Instead?",
                    "Vaxi GL", Text(MB_YESNO | MB_ICONEXCLAMATION)}}}));
    EXPECT_FALSE(fullscreenMode);
    EXPECT_EQ(twin::CountCalls("ShowCursor"), 0);
    twin::WindowInfo info;
    ASSERT_TRUE(twin::NewestWindow(&info));
    // The styles and outer size are those of a window, so the answer was taken into account before
    // AdjustWindowRectEx and CreateWindowExA.
    EXPECT_EQ(info.exStyle, kWindowed.exStyle);
    EXPECT_EQ(info.style, kWindowed.style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_EQ(info.width, kWindowed.outerWidth);
    EXPECT_EQ(info.height, kWindowed.outerHeight);

    CloseGlWindow();
    // The count covers the whole test: a restore during shutdown would make it 2.
    EXPECT_EQ(twin::CountCalls("ChangeDisplaySettingsA"), 1) << "only the refused request";
    EXPECT_EQ(twin::CountCalls("ShowCursor"), 0);
    ExpectNothingHeld();
}

// Answering no ends the bring-up before a window exists and without a shutdown. The closing
// message is the last call and the class stays registered, unlike the failures from
// CreateWindowExA on, which unregister it.
TEST_F(GlWindowTest, RefusedModeAnsweredNoClosesWithOnlyTheClassRegistered) {
    twin::Fail("ChangeDisplaySettingsA", 0, 1);
    headless::ScriptMessageBoxAnswers({IDNO});

    EXPECT_FALSE(OpenViewerWindow(true));

    const std::vector<twin::Call> boxes = twin::CallsTo("MessageBoxA");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].args.at(2), "Vaxi GL");
    EXPECT_EQ(
        boxes[1],
        (twin::Call{"MessageBoxA",
                    {"NULL", "Program Will Now Close.", "ERROR", Text(MB_OK | MB_ICONSTOP)}}));
    EXPECT_EQ(boxes[1].args.at(3), "16");
    EXPECT_EQ(twin::CallNames().back(), "MessageBoxA");
    EXPECT_EQ(twin::CountCalls("CreateWindowExA"), 0);
    EXPECT_EQ(twin::CountCalls("ShowCursor"), 0);
    EXPECT_TRUE(twin::ClassRegistered("OpenGL"));
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(renderContext, nullptr);
    EXPECT_EQ(twin::LiveWindowCount(), 0);
    EXPECT_FALSE(twin::DisplayModeChanged());
}

// Display lists belong to a context, so they have to be deleted while it is still current. This
// checks that along with the order of the release calls.
TEST_P(GlWindowModeTest, ShutdownReleasesInOrderAndFreesTheGlyphsWhileTheContextIsCurrent) {
    const Mode& mode = GetParam();
    ASSERT_TRUE(OpenViewerWindow(mode.fullscreen));
    ASSERT_EQ(GlyphListsPresent(), kGlyphCount);
    // The shutdown clears the globals, so the text of the handles is saved first for the
    // comparison afterwards.
    const std::string instance = HandleText(appInstance);
    const std::string window = HandleText(mainWindow);
    const std::string dc = HandleText(deviceContext);
    const std::string rc = HandleText(renderContext);

    // Starts at -1 so that a hook that did not run cannot pass for a count of zero lists.
    int listsAtRelease = -1;
    bool currentAtRelease = false;
    // Set after the bring-up, so it sees the shutdown's call and not the activation. It runs
    // before the call takes effect, while the context can still be queried.
    twin::OnCall("wglMakeCurrent", [&] {
        currentAtRelease = twin::ContextCurrent();
        listsAtRelease = GlyphListsPresent();
    });
    // Marks the end of the bring-up's calls, so that the comparison covers the shutdown alone.
    const std::size_t mark = twin::Calls().size();
    CloseGlWindow();

    std::vector<twin::Call> expected;
    if (mode.fullscreen) {
        // A null mode with no flags brings back the desktop's registered mode. It comes first,
        // before the context and window are released.
        expected.push_back({"ChangeDisplaySettingsA", {"NULL", "0"}});
        expected.push_back({"ShowCursor", {"1"}});
    }
    const std::vector<twin::Call> releases = {
        {"wglMakeCurrent", {"NULL", "NULL"}},
        {"wglDeleteContext", {rc}},
        {"ReleaseDC", {window, dc}},
        {"DestroyWindow", {window}},
        {"UnregisterClassA", {"OpenGL", instance}},
    };
    expected.insert(expected.end(), releases.begin(), releases.end());
    EXPECT_EQ(twin::CallsFrom(mark, {kProcedureCall}), expected);
    EXPECT_TRUE(currentAtRelease);
    EXPECT_EQ(listsAtRelease, 0) << "glyph lists left when the context was released";
    ExpectNothingHeld();
}

// A restore that fails brings no message and does not stop the releases: the class is still
// unregistered at the end.
TEST_F(GlWindowTest, ShutdownDoesNotTestTheDisplayModeRestore) {
    ASSERT_TRUE(OpenViewerWindow(true));
    twin::Fail("ChangeDisplaySettingsA");
    CloseGlWindow();
    EXPECT_EQ(twin::CountCalls("MessageBoxA"), 0);
    EXPECT_EQ(twin::CountCalls("UnregisterClassA"), 1);
}

// The death test's own process skips the fixture's clean-up: its scratch
// directory, the working directory, goes with the last exit handler.
void RemoveTheScratchDirectory() {
    // The overloads that take an error code do not throw, which matters in an exit handler, where
    // an escaping exception would terminate the process.
    std::error_code ignored;
    const std::filesystem::path here = std::filesystem::current_path(ignored);
    // Searching backwards from position 0 matches only at the start of the name. The recursive
    // removal therefore happens only in a directory with the scratch prefix, not wherever the
    // process happens to be.
    if (here.filename().string().rfind("zemt-test-", 0) == 0) {
        std::filesystem::remove_all(here, ignored);
    }
}

void SayWhetherTheDisplayIsBack() {
    // Written to stderr because EXPECT_EXIT matches its pattern against that stream of the child
    // process.
    std::fputs(twin::DisplayModeChanged() ? "still switched\n" : "desktop mode back\n", stderr);
}

// An ending that skips the shutdown (a library's exit() on a lost display
// connection, say) still gives the desktop its mode back, through the layer
// itself. Registered first, the check runs after the layer's exit handler.
TEST_F(GlWindowTest, ExitInFullScreenWithoutShutdownRestoresTheDisplayMode) {
    // In this style the child starts the test program afresh and runs this test up to the
    // statement, instead of going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit handlers run in reverse order of registration: the layer restores the mode, the check
    // prints the result, and the scratch directory goes last.
    EXPECT_EXIT(
        {
            std::atexit(RemoveTheScratchDirectory);
            std::atexit(SayWhetherTheDisplayIsBack);
            OpenViewerWindow(true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "desktop mode back");
}

// A release that fails during shutdown.
struct ReleaseFailure {
    // The release made to fail once the bring-up has succeeded.
    const char* call;
    // Calls of the shutdown after the restore, with the messages in place.
    std::vector<std::string> names;
    // The texts of the boxes in the order they appear. There are two for DestroyWindow, because
    // its failure makes UnregisterClassA fail as well.
    std::vector<std::string> messages;
};

void PrintTo(const ReleaseFailure& failure, std::ostream* stream) {
    *stream << failure.call << " fails";
}

class ReleaseFailureTest : public GlWindowTest,
                           public ::testing::WithParamInterface<std::tuple<ReleaseFailure, bool>> {
};

// Five releases in two modes make ten tests. In each list the message directly follows the call
// that failed and the remaining releases come after it.
INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseFailureTest,
    ::testing::Combine(
        ::testing::Values(
            ReleaseFailure{"wglMakeCurrent",
                           {"wglMakeCurrent", "MessageBoxA", "wglDeleteContext", "ReleaseDC",
                            "DestroyWindow", "UnregisterClassA"},
                           {"Release Of DC And RC Failed."}},
            ReleaseFailure{"wglDeleteContext",
                           {"wglMakeCurrent", "wglDeleteContext", "MessageBoxA", "ReleaseDC",
                            "DestroyWindow", "UnregisterClassA"},
                           {"Release Rendering Context Failed."}},
            ReleaseFailure{"ReleaseDC",
                           {"wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "MessageBoxA",
                            "DestroyWindow", "UnregisterClassA"},
                           {"Release Device Context Failed."}},
            // The class of a window that is still there cannot be unregistered either.
            ReleaseFailure{"DestroyWindow",
                           {"wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "DestroyWindow",
                            "MessageBoxA", "UnregisterClassA", "MessageBoxA"},
                           {"Could Not Release hWnd.", "Could Not Unregister Class."}},
            ReleaseFailure{"UnregisterClassA",
                           {"wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "DestroyWindow",
                            "UnregisterClassA", "MessageBoxA"},
                           {"Could Not Unregister Class."}}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ReleaseFailure, bool>>& info) {
        return std::string(std::get<0>(info.param).call) +
               (std::get<1>(info.param) ? "FullScreen" : "Windowed");
    });

TEST_P(ReleaseFailureTest, IsReportedAndTheShutdownGoesOn) {
    const ReleaseFailure& failure = std::get<0>(GetParam());
    const bool fullscreen = std::get<1>(GetParam());
    ASSERT_TRUE(OpenViewerWindow(fullscreen));
    // Set after the bring-up, which also calls wglMakeCurrent and would otherwise fail itself.
    twin::Fail(failure.call);
    const std::size_t mark = twin::Calls().size();

    CloseGlWindow();

    EXPECT_EQ(twin::CallNames({kProcedureCall}, mark),
              Concat(RestoreCallNames(fullscreen), failure.names));
    std::vector<twin::Call> expectedBoxes;
    // One box is expected for each message, all with the same caption and flags. The bring-up
    // showed none, so the whole recording can be searched.
    for (const std::string& text : failure.messages) {
        expectedBoxes.push_back({"MessageBoxA", {"NULL", text, "SHUTDOWN ERROR", "64"}});
    }
    EXPECT_EQ(twin::CallsTo("MessageBoxA"), expectedBoxes);
    // The globals are cleared even when the release of what they named has failed, so a later
    // shutdown would not try the same handle again.
    EXPECT_EQ(appInstance, nullptr);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(renderContext, nullptr);
    EXPECT_FALSE(twin::DisplayModeChanged());
}

// A shutdown with no window, device context or rendering context held.
struct EmptyShutdown {
    const char* name;
    // Written straight to fullscreenMode, with no display mode actually changed. The shutdown goes
    // by the flag alone and still makes both restore calls.
    bool fullscreenFlag;
    bool classRegistered;
    std::vector<std::string> names;
};

void PrintTo(const EmptyShutdown& state, std::ostream* stream) { *stream << state.name; }

class EmptyShutdownTest : public GlWindowTest,
                          public ::testing::WithParamInterface<EmptyShutdown> {};

// Unregistering the class is attempted in each state, as it depends on no handle. It fails and
// brings a message where no class is registered, which is the first and third case.
INSTANTIATE_TEST_SUITE_P(
    States, EmptyShutdownTest,
    ::testing::Values(
        EmptyShutdown{"NothingRegistered", false, false, {"UnregisterClassA", "MessageBoxA"}},
        EmptyShutdown{"ClassRegistered", false, true, {"UnregisterClassA"}},
        EmptyShutdown{"FullScreenFlagSet",
                      true,
                      false,
                      {"ChangeDisplaySettingsA", "ShowCursor", "UnregisterClassA", "MessageBoxA"}}),
    [](const ::testing::TestParamInfo<EmptyShutdown>& info) { return info.param.name; });

TEST_P(EmptyShutdownTest, OnlyAttemptsWhatTheStateAsksFor) {
    const EmptyShutdown& state = GetParam();
    fullscreenMode = state.fullscreenFlag;
    // Registers the class directly, without a bring-up. Its instance is null because the structure
    // was cleared, which matches the null appInstance that the shutdown passes on.
    if (state.classRegistered) {
        WNDCLASSA windowClass;
        std::memset(&windowClass, 0, sizeof windowClass);
        windowClass.lpfnWndProc = HandleWindowMessage;
        windowClass.lpszClassName = "OpenGL";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }
    // Taken after the registration above, so that call is not counted as part of the shutdown.
    const std::size_t mark = twin::Calls().size();

    CloseGlWindow();

    EXPECT_EQ(twin::CallNames({kProcedureCall}, mark), state.names);
    EXPECT_EQ(twin::CallsTo("UnregisterClassA").at(0),
              (twin::Call{"UnregisterClassA", {"OpenGL", "NULL"}}));
    // The expected names already tell whether a message is due, so its text is checked only in the
    // states that end with one.
    if (state.names.back() == "MessageBoxA") {
        EXPECT_EQ(twin::CallsTo("MessageBoxA").at(0),
                  (twin::Call{"MessageBoxA",
                              {"NULL", "Could Not Unregister Class.", "SHUTDOWN ERROR", "64"}}));
    }
    EXPECT_FALSE(twin::ClassRegistered("OpenGL"));
    EXPECT_EQ(appInstance, nullptr);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(renderContext, nullptr);
}

}  // namespace
