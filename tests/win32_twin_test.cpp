// The behaviour of the scriptable twin that the shell tests build on: its
// recording, failure injection and hooks, and the headless driver's real
// GL, glyphs and scripts. The Win32 rules themselves are the contract tests'.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/twin/win32_twin.h"
#include "tests/test_support.h"

namespace {

// Asks for nothing the headless driver lacks.
const PIXELFORMATDESCRIPTOR kRequest{};

// Gives each test a registered class, a window and a reset on both sides. The tests need a clean
// start, since one of them compares the entire list of recorded calls, and a hook or scripted
// action that captured a test's locals must not run after that test.
class TwinTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetViewerState(); }
    void TearDown() override { ResetViewerState(); }

    // A non-null handle used only as a value, to see how a handle is recorded; nothing here reads
    // through it.
    static HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(0x400000); }

    // The ASSERT leaves only this helper when registration fails, so the calling test goes on to
    // its own checks.
    static void Register(const char* name, HINSTANCE instance) {
        WNDCLASSA windowClass;
        std::memset(&windowClass, 0, sizeof windowClass);
        // CS_OWNDC gives a window one lasting device context, which is why repeated GetDC calls
        // can be compared.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = name;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }

    // Needs the class "Twin" registered first. The size is the outer one, so a style with a frame
    // leaves a smaller client area.
    static HWND Create(DWORD style, int width, int height) {
        return CreateWindowExA(0, "Twin", "title", style, 0, 0, width, height, NULL, NULL, NULL,
                               NULL);
    }
};

TEST_F(TwinTest, FailLetsTheFirstCallsSucceedThenFailsTheGivenNumberOfTimes) {
    // Lets two calls pass and then fails one, so the third of the five is null and the fourth
    // works again.
    twin::Fail("GetModuleHandleA", 2, 1);
    std::vector<bool> results;
    for (int i = 0; i < 5; ++i) {
        results.push_back(GetModuleHandleA(NULL) != NULL);
    }
    EXPECT_EQ(results, (std::vector<bool>{true, true, false, true, true}));

    // With only a name, failure starts at the next call and is still in force at the one after it.
    twin::Fail("GetModuleHandleA");
    EXPECT_EQ(GetModuleHandleA(NULL), nullptr);
    EXPECT_EQ(GetModuleHandleA(NULL), nullptr);
}

// One formatter per argument type: numbers, texts, resource numbers,
// handles, and the members of the structures the viewer passes.
TEST_F(TwinTest, CallsAreRecordedWithTheirArgumentsAsText) {
    Register("Twin", Instance());
    RECT rect{0, 0, 640, 480};
    AdjustWindowRectEx(&rect, WS_POPUP, FALSE, WS_EX_APPWINDOW);
    LoadIconA(NULL, IDI_WINLOGO);
    ChangeDisplaySettingsA(NULL, 0);
    MSG message;
    PeekMessageA(&message, NULL, 0, 0, PM_REMOVE);
    // The list begins with the registration, so no earlier call may be left in the record. The
    // message pointer of PeekMessageA is not among the recorded arguments, and the icon appears by
    // its resource number.
    const std::vector<twin::Call> expected = {
        {"RegisterClassA",
         {"Twin", twin::Text(CS_OWNDC), twin::HandleText(Instance()), "NULL", "NULL", "NULL",
          "NULL", "0", "0"}},
        {"AdjustWindowRectEx",
         {"0", "0", "640", "480", twin::Text(WS_POPUP), "0", twin::Text(WS_EX_APPWINDOW)}},
        {"LoadIconA", {"NULL", "#32517"}},
        {"ChangeDisplaySettingsA", {"NULL", "0"}},
        {"PeekMessageA", {"NULL", "0", "0", twin::Text(PM_REMOVE)}},
    };
    EXPECT_EQ(twin::Calls(), expected);
}

TEST_F(TwinTest, HooksRunAfterTheCallIsRecordedAndBeforeItActs) {
    Register("Twin", NULL);
    HWND window = Create(WS_POPUP, 32, 32);
    HDC dc = GetDC(window);
    ASSERT_EQ(ChoosePixelFormat(dc, &kRequest), twin::kPixelFormat);
    // The pixel format has to be set before the context is created, and the context made current
    // before the hook can observe its release.
    ASSERT_TRUE(SetPixelFormat(dc, twin::kPixelFormat, &kRequest));
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));

    std::vector<bool> currentAtHook;
    std::vector<std::string> lastCallAtHook;
    // Installed after the first wglMakeCurrent, so it sees only the releasing call. At that moment
    // the call is already on record with a null context, while the old context is still current.
    twin::OnCall("wglMakeCurrent", [&] {
        currentAtHook.push_back(twin::ContextCurrent());
        lastCallAtHook.push_back(twin::Calls().back().args.at(1));
    });
    ASSERT_TRUE(wglMakeCurrent(NULL, NULL));

    EXPECT_EQ(currentAtHook, (std::vector<bool>{true}));
    EXPECT_EQ(lastCallAtHook, (std::vector<std::string>{"NULL"}));
    EXPECT_FALSE(twin::ContextCurrent());
    EXPECT_TRUE(wglDeleteContext(context));
}

TEST_F(TwinTest, ContextIsRealAndAsLargeAsTheClientArea) {
    Register("Twin", NULL);
    // The outer size is 648 by 507; the frame takes 8 across and 27 down, which leaves a client of
    // 640 by 480.
    HWND window = Create(WS_OVERLAPPEDWINDOW, 648, 507);
    HDC dc = GetDC(window);
    EXPECT_EQ(GetDC(window), dc) << "a CS_OWNDC window has one device context";
    EXPECT_EQ(wglCreateContext(dc), nullptr) << "no pixel format yet";
    // A refused format number does not use up the one setting a device context allows, so the next
    // call still succeeds.
    EXPECT_FALSE(SetPixelFormat(dc, twin::kPixelFormat + 1, &kRequest));
    ASSERT_TRUE(SetPixelFormat(dc, twin::kPixelFormat, &kRequest));
    EXPECT_FALSE(SetPixelFormat(dc, twin::kPixelFormat, &kRequest)) << "only once";
    HGLRC context = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, context));

    GLint viewport[4] = {};
    // GL sets the viewport to the surface's size when a context is first made current, so this
    // reads the surface without asking the twin.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // Reads the corner farthest from the origin, column 639 and row 479, which exists only if the
    // surface is the full 640 by 480.
    glReadPixels(639, 479, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_TRUE(SwapBuffers(dc));
}

TEST_F(TwinTest, GlyphListsAreRealForTheSelectedFont) {
    Register("Twin", NULL);
    HWND window = Create(WS_POPUP, 64, 64);
    HDC dc = GetDC(window);
    ASSERT_TRUE(SetPixelFormat(dc, twin::kPixelFormat, &kRequest));
    HGLRC context = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    // List names come from the current context, so this must follow wglMakeCurrent.
    const GLuint base = glGenLists(96);

    HFONT font = CreateFontA(-14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, "Eurostile");
    HGDIOBJ previous = SelectObject(dc, font);
    // Turns the 96 characters from 32 to 127 into the lists base to base + 95, using the font
    // selected at this moment.
    ASSERT_TRUE(wglUseFontBitmapsA(dc, 32, 96, base));
    int lists = 0;
    for (GLuint i = 0; i < 96; ++i) {
        lists += glIsList(base + i) ? 1 : 0;
    }
    EXPECT_EQ(lists, 96);
    // The earlier object goes back first, so the font is no longer selected when it is deleted.
    SelectObject(dc, previous);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));
}

TEST_F(TwinTest, QueueGivesPostedMessagesFirstThenTheScriptThenTheEndCode) {
    Register("Twin", NULL);
    HWND window = Create(WS_POPUP, 8, 8);
    int actions = 0;
    headless::ScriptMessage(WM_KEYDOWN, VK_UP, 1);
    headless::ScriptAction([&] { ++actions; });
    headless::ScriptIdle();
    headless::ScriptKeyPress(VK_DOWN, 1);
    // Posted after the script was written, yet taken first: a posted message goes ahead of
    // scripted ones.
    PostQuitMessage(3);

    std::vector<std::string> taken;
    MSG message;
    // Eight calls cover the script and go two beyond it. The action takes no turn of its own, and
    // the key press spends one idle turn between its down and its up.
    for (int i = 0; i < 8; ++i) {
        if (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            taken.push_back(std::to_string(message.message) + ":" + std::to_string(message.wParam));
            if (message.message == WM_KEYDOWN) {
                EXPECT_EQ(message.hwnd, window) << "for the newest window";
            }
        } else {
            taken.push_back("idle");
        }
    }
    // Once the script has run out, each further call gives a quit message with this code, so a
    // loop that waits for quit still ends.
    const std::string end =
        std::to_string(WM_QUIT) + ":" + std::to_string(headless::kScriptEndCode);
    EXPECT_EQ(taken, (std::vector<std::string>{std::to_string(WM_QUIT) + ":3",
                                               std::to_string(WM_KEYDOWN) + ":38", "idle",
                                               std::to_string(WM_KEYDOWN) + ":40", "idle",
                                               std::to_string(WM_KEYUP) + ":40", end, end}));
    EXPECT_EQ(actions, 1);
}

TEST_F(TwinTest, CounterTakesTheScriptThenSteps) {
    headless::SetCounterFrequency(1000);
    headless::ScriptCounter({100, 250});
    // The step applies when the scripted readings are used up and counts from the last one: 250 +
    // 7 = 257, then 264.
    headless::SetCounterStep(7);
    LARGE_INTEGER value;
    std::vector<LONGLONG> readings;
    for (int i = 0; i < 4; ++i) {
        QueryPerformanceCounter(&value);
        readings.push_back(value.QuadPart);
    }
    EXPECT_EQ(readings, (std::vector<LONGLONG>{100, 250, 257, 264}));
    QueryPerformanceFrequency(&value);
    EXPECT_EQ(value.QuadPart, 1000);
}

TEST_F(TwinTest, MessageBoxesTakeTheScriptedAnswersThenTheirDefault) {
    // One answer is queued, so only the first box gets it. After that a yes-or-no box answers no
    // and a plain box answers OK, whatever icon it has.
    headless::ScriptMessageBoxAnswers({IDYES});
    EXPECT_EQ(MessageBoxA(NULL, "a", "b", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(NULL, "a", "b", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBoxA(NULL, "a", "b", MB_OK | MB_ICONSTOP), IDOK);
}

}  // namespace
