// The real Win32 layer where no display is needed: window frames and their
// inversion, the class table, the cursor count, the counter, the quit
// message, font objects, and how the layer and the viewer behave when there
// is no display at all.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "platform/core/win32_core.h"
#include "tests/win32_requests.h"

// Calls the platform layer directly and checks its answers: pure functions and process-wide tables
// in this process, display failures in child processes. Frame cases feed both the forward
// adjustment and its inversion. The class table, cursor count, quit message and font pool outlive
// a single test, so the tests that change them put them back before they end. The display cases
// run one common exercise in a child with a changed environment, where the exit status carries the
// verdict. The last test spawns the viewer itself and compares its stderr in full.
extern char** environ;

namespace {

// Registration needs a non-null procedure, and this is it. No test here gets as far as a window,
// so its answer of 0 reaches nobody.
LRESULT CALLBACK IgnoreMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Takes edges, not sizes: right and bottom are coordinates, so an outer rectangle around 640 by
// 480 can read -4, -23, 644, 484.
RECT Rect(LONG left, LONG top, LONG right, LONG bottom) {
    RECT rect;
    rect.left = left;
    rect.top = top;
    rect.right = right;
    rect.bottom = bottom;
    return rect;
}

// Compares edge by edge with EXPECT, so one run reports all the edges that differ instead of
// stopping at the first.
void ExpectRect(const RECT& actual, const RECT& expected) {
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

// ---- Window frames --------------------------------------------------------

constexpr DWORD kClip = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// One style combination and the outer rectangle it must give for a 640 by 480 client at the
// origin. The name becomes part of the test's name, so it must be unique and made of letters and
// digits.
struct FrameCase {
    const char* name;
    DWORD style;
    DWORD exStyle;
    BOOL menu;
    RECT expected;
};

class FrameTable : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameTable, AdjustsTheClientRectangleToTheOuterOne) {
    // With the client at the origin, the negated left and top of the result are the frame's
    // thickness: -23 on top is the border of 4 plus the caption of 19.
    RECT rect = Rect(0, 0, 640, 480);
    ASSERT_TRUE(AdjustWindowRectEx(&rect, GetParam().style, GetParam().menu, GetParam().exStyle));
    ExpectRect(rect, GetParam().expected);
}

// The viewer's two styles first: a sizing border of 4 and a caption of 19
// around the window, nothing around the popup.
const FrameCase kFrameCases[] = {
    {"ViewerWindow", WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, FALSE,
     Rect(-4, -23, 644, 484)},
    {"ViewerWindowClipped", WS_OVERLAPPEDWINDOW | kClip, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, FALSE,
     Rect(-4, -23, 644, 484)},
    {"ViewerPopup", WS_POPUP, WS_EX_APPWINDOW, FALSE, Rect(0, 0, 640, 480)},
    {"ViewerPopupClipped", WS_POPUP | kClip, WS_EX_APPWINDOW, FALSE, Rect(0, 0, 640, 480)},
    {"FixedCaption", WS_CAPTION | WS_SYSMENU, 0, FALSE, Rect(-3, -22, 643, 483)},
    {"WindowWithMenu", WS_OVERLAPPEDWINDOW, 0, TRUE, Rect(-4, -42, 644, 484)},
};

// Names each instance after its case, so a failure reads FrameTable with ViewerPopup, say, instead
// of an index.
INSTANTIATE_TEST_SUITE_P(Styles, FrameTable, testing::ValuesIn(kFrameCases),
                         [](const testing::TestParamInfo<FrameCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Frame, NullRectangleFails) {
    EXPECT_FALSE(AdjustWindowRectEx(nullptr, WS_OVERLAPPEDWINDOW, FALSE, 0));
}

// CreateWindowExA gets the outer size from AdjustWindowRectEx and must make
// exactly the asked client of it, with the outer corner where it was asked
// (windows have no menus here).
TEST(Frame, WindowCreationInvertsTheAdjustment) {
    for (const FrameCase& frame : kFrameCases) {
        // ClientRectFromOuter takes no menu argument, so a case whose outer height includes a menu
        // bar could not come back to 480.
        if (frame.menu) {
            continue;
        }
        SCOPED_TRACE(frame.name);
        // The adjustment overwrites its rectangle, so each case must start again from the plain
        // client.
        RECT outer = Rect(0, 0, 640, 480);
        AdjustWindowRectEx(&outer, frame.style, FALSE, frame.exStyle);
        // Passes the outer size at corner 0, 0. For ViewerWindow that is 644 + 4 = 648 by 484 + 23
        // = 507, and the client must come back as 4, 23, 644, 503.
        const RECT client = core::ClientRectFromOuter(
            frame.style, frame.exStyle, 0, 0, outer.right - outer.left, outer.bottom - outer.top);
        EXPECT_EQ(client.right - client.left, 640);
        EXPECT_EQ(client.bottom - client.top, 480);
        // The client's offset from the outer corner equals the thickness the adjustment added on
        // that side, 4 and 23 for ViewerWindow.
        EXPECT_EQ(client.left, -outer.left);
        EXPECT_EQ(client.top, -outer.top);
    }
}

// The frame alone takes 8 across and 27 down, so an outer size of 5 by 5 would leave -3 by -22.
// Both are raised to 1, while the corner still moves by the full frame: 10 + 4 = 14 and 20 + 23 =
// 43.
TEST(Frame, OuterSizeSmallerThanTheFrameGivesAOnePixelClient) {
    const RECT client = core::ClientRectFromOuter(WS_OVERLAPPEDWINDOW, 0, 10, 20, 5, 5);
    EXPECT_EQ(client.left, 14);
    EXPECT_EQ(client.top, 43);
    EXPECT_EQ(client.right - client.left, 1);
    EXPECT_EQ(client.bottom - client.top, 1);
}

// ---- Window classes -----------------------------------------------------------

class ClassTable : public testing::Test {
  protected:
    // The table belongs to the process, so a class left behind would take one of its entries from
    // the next test. Names a test has already unregistered, or registered twice, just fail here,
    // and the result is ignored.
    void TearDown() override {
        for (const std::string& name : registered_) {
            UnregisterClassA(name.c_str(), instance_);
        }
    }

    // Registers under instance_ and returns the atom, 0 on refusal. The other fields stay zero
    // from the memset.
    ATOM Register(const char* name, WNDPROC procedure = IgnoreMessage) {
        WNDCLASSA windowClass;
        std::memset(&windowClass, 0, sizeof windowClass);
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance_;
        windowClass.lpszClassName = name;
        const ATOM atom = RegisterClassA(&windowClass);
        // Only accepted names are remembered. This also keeps a null name, which is refused, from
        // reaching the std::string constructor, where it would be undefined behaviour.
        if (atom) {
            registered_.push_back(name);
        }
        return atom;
    }

    // Unregistering needs the same instance as registering, so both go through this one value.
    HINSTANCE instance_ = GetModuleHandleA(NULL);
    std::vector<std::string> registered_;
};

// Names compare without case in both directions: "OPENGL" collides with "OpenGL", and "opengl"
// removes it. Once removed, the name is free for a new registration.
TEST_F(ClassTable, NameIsRegisteredOnceWhateverItsCase) {
    EXPECT_NE(Register("OpenGL"), 0);
    EXPECT_EQ(Register("OpenGL"), 0);
    EXPECT_EQ(Register("OPENGL"), 0);
    EXPECT_TRUE(UnregisterClassA("opengl", instance_));
    EXPECT_FALSE(UnregisterClassA("OpenGL", instance_));
    EXPECT_NE(Register("OpenGL"), 0);
}

TEST_F(ClassTable, UnknownClassDoesNotUnregister) {
    EXPECT_FALSE(UnregisterClassA("Nothing", instance_));
    EXPECT_FALSE(UnregisterClassA(nullptr, instance_));
    ASSERT_NE(Register("OpenGL"), 0);
    // The name matches but the instance does not, so the class stays registered until TearDown
    // removes it.
    EXPECT_FALSE(UnregisterClassA("OpenGL", NULL));
}

TEST_F(ClassTable, IncompleteClassesAreRefused) {
    EXPECT_EQ(Register(nullptr), 0);
    EXPECT_EQ(Register("NoProcedure", nullptr), 0);
    // A name of 64 characters is too long for the table. The temporary string lives until the
    // whole expression ends, so its pointer stays valid during the call.
    EXPECT_EQ(Register(std::string(64, 'x').c_str()), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);
}

// Counts on an empty table at the start: four names fill it, the fifth is refused, and freeing
// "Two" makes room for that same fifth name.
TEST_F(ClassTable, TableHoldsFourClassesAndReusesFreedEntries) {
    const char* names[] = {"One", "Two", "Three", "Four"};
    std::vector<ATOM> atoms;
    for (const char* name : names) {
        atoms.push_back(Register(name));
        EXPECT_NE(atoms.back(), 0) << name;
    }
    for (std::size_t i = 1; i < atoms.size(); ++i) {
        EXPECT_NE(atoms[i], atoms[i - 1]);
    }
    EXPECT_EQ(Register("Five"), 0);
    EXPECT_TRUE(UnregisterClassA("Two", instance_));
    EXPECT_NE(Register("Five"), 0);
}

// ---- Cursor, counter, module, stock objects ----------------------------------

TEST(ShowCursor, CountsShowsAgainstHides) {
    // The result is the count after the call, starting from 0. Three hides and three shows leave
    // it at 0 again, as this test found it.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_EQ(ShowCursor(FALSE), 0);
}

TEST(PerformanceCounter, CountsNanosecondsOfTheMonotonicClock) {
    LARGE_INTEGER frequency;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // At a billion counts per second one count is one nanosecond, so the readings below compare
    // with clock times without conversion.
    EXPECT_EQ(frequency.QuadPart, 1000000000);

    // The two clock readings enclose both counter readings. This order proves that the counter
    // shares the clock's origin as well as its rate.
    timespec before;
    clock_gettime(CLOCK_MONOTONIC, &before);
    LARGE_INTEGER first;
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    LARGE_INTEGER second;
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    timespec after;
    clock_gettime(CLOCK_MONOTONIC, &after);

    // The long long factor keeps the product in 64 bits. For example, 5 seconds and 250
    // nanoseconds give 5000000250.
    const LONGLONG beforeNs = before.tv_sec * 1000000000LL + before.tv_nsec;
    const LONGLONG afterNs = after.tv_sec * 1000000000LL + after.tv_nsec;
    EXPECT_GE(first.QuadPart, beforeNs);
    EXPECT_LE(second.QuadPart, afterNs);
    // A sleep may last longer than asked but not shorter, so 20 ms gives a lower bound of 20000000
    // counts and no upper one.
    EXPECT_GE(second.QuadPart - first.QuadPart, 20000000);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

TEST(ModuleHandle, OnlyTheProgramItself) {
    EXPECT_NE(GetModuleHandleA(NULL), nullptr);
    EXPECT_EQ(GetModuleHandleA(NULL), GetModuleHandleA(NULL));
    EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
}

TEST(StockObjects, IconAndCursorWithoutInstance) {
    EXPECT_NE(LoadIconA(NULL, IDI_WINLOGO), nullptr);
    EXPECT_NE(LoadIconA(NULL, IDI_APPLICATION), nullptr);
    EXPECT_NE(LoadCursorA(NULL, IDC_ARROW), nullptr);
    // The stock names belong to no module, so the same names asked of the program's own instance
    // find nothing.
    EXPECT_EQ(LoadIconA(GetModuleHandleA(NULL), IDI_WINLOGO), nullptr);
    EXPECT_EQ(LoadCursorA(GetModuleHandleA(NULL), IDC_ARROW), nullptr);
}

// ---- Message queue -----------------------------------------------------------

TEST(MessageQueue, EmptyQueueAnswersAtOnce) {
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
    // A null message pointer is answered with FALSE, like an empty queue.
    EXPECT_FALSE(PeekMessageA(nullptr, NULL, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, QuitMessageCarriesItsCodeAndIsTakenOnce) {
    PostQuitMessage(3);
    MSG message;
    // Looking with PM_NOREMOVE must leave the quit message in place, or the removing call after it
    // would find nothing.
    ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_EQ(message.hwnd, nullptr);
    // A quit message has no window, so dispatching it reaches no procedure and gives 0.
    EXPECT_EQ(DispatchMessageA(&message), 0);
    // Shows that the message was taken, and leaves the queue empty for the tests that follow.
    EXPECT_FALSE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
}

// The quit code is one pending value and not a queue entry: posting 1 and then 0 gives a single
// message with 0.
TEST(MessageQueue, LastQuitCodeWins) {
    PostQuitMessage(1);
    PostQuitMessage(0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_FALSE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, MessagesForNoWindowAreNotDelivered) {
    MSG message{};
    // The message's own address serves as a handle that is not null and yet belongs to no window.
    message.hwnd = reinterpret_cast<HWND>(&message);
    message.message = WM_CLOSE;
    EXPECT_EQ(DispatchMessageA(&message), 0);
    EXPECT_EQ(DefWindowProcA(message.hwnd, WM_KEYDOWN, VK_UP, 0), 0);
}

// ---- Font objects ------------------------------------------------------------

HFONT ViewerFont() {
    // A negative height asks for a character height of 14 instead of a cell height. Each font
    // takes a pool entry until DeleteObject, and the result is null when the pool is full.
    return CreateFontA(-14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_DONTCARE | DEFAULT_PITCH,
                       "Eurostile");
}

TEST(FontObjects, PoolOfEightWithoutHeap) {
    std::vector<HFONT> fonts;
    for (int i = 0; i < 8; ++i) {
        fonts.push_back(ViewerFont());
        ASSERT_NE(fonts.back(), nullptr) << i;
    }
    // Eight fonts are alive at this point, so the ninth is refused.
    EXPECT_EQ(ViewerFont(), nullptr);
    for (HFONT font : fonts) {
        EXPECT_TRUE(DeleteObject(font));
    }
    // The stale handle is tried before another font is made, because a reused entry might make the
    // old handle valid again.
    EXPECT_FALSE(DeleteObject(fonts.front()));
    HFONT again = ViewerFont();
    EXPECT_NE(again, nullptr);
    EXPECT_TRUE(DeleteObject(again));
}

TEST(FontObjects, NothingToSelectIntoWithoutADeviceContext) {
    HFONT font = ViewerFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(SelectObject(NULL, font), nullptr);
    // Without a device context there is no selected font to draw glyphs from, so the call fails.
    EXPECT_FALSE(wglUseFontBitmapsA(NULL, 32, 96, 1));
    EXPECT_FALSE(DeleteObject(nullptr));
    // The failed selection left no hold on the font, so it can still be deleted and its pool entry
    // given back.
    EXPECT_TRUE(DeleteObject(font));
}

// ---- No display ---------------------------------------------------------------

// Video comes up once per process, so each case runs in a fresh copy of the
// test program.
class NoDisplay : public testing::Test {
  protected:
    // Must be set before EXPECT_EXIT runs. The threadsafe style starts the test program anew for
    // the child instead of forking this process with the state it has already built up.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Counts matches that do not overlap, going on after the end of each: "aa" occurs twice in "aaaa".
// The part must not be empty, or the search would stay at the same place forever.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Everything that needs a display fails as Win32 does, after one line that
// says why and the text of each box.
int ExerciseWithoutDisplay(const char* expectedReason) {
    // From here to GetCapturedStderr the layer's lines go to a buffer, so nothing of our own may
    // be printed in between.
    testing::internal::CaptureStderr();
    // A box comes first, so the reason must appear ahead of calls that fail for the same cause,
    // and must not be repeated by them.
    const int first = MessageBoxA(NULL, "Use windowed mode?\nSecond line", "Vaxi GL",
                                  MB_YESNO | MB_ICONEXCLAMATION);
    const int second = MessageBoxA(NULL, "Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP);

    WNDCLASSA windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = IgnoreMessage;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "OpenGL";
    // Registered before the window is asked for, so that its creation cannot fail for want of a
    // class.
    const bool registered = RegisterClassA(&windowClass) != 0;
    const HWND window = CreateWindowExA(0, "OpenGL", "Zemt", WS_OVERLAPPEDWINDOW, 0, 0, 648, 507,
                                        NULL, NULL, GetModuleHandleA(NULL), NULL);
    DEVMODEA mode = ModeRequest(640, 480, 16);
    const LONG switched = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    // A null mode asks for the desktop's own mode. No switch succeeded, so there is nothing to
    // undo and the call still reports success.
    const LONG restored = ChangeDisplaySettingsA(NULL, 0);
    MSG message;
    const BOOL peeked = PeekMessageA(&message, NULL, 0, 0, PM_REMOVE);
    // Ends the capture before the checks, so that their own lines reach the real stderr and show
    // up in the death test's report.
    const std::string output = testing::internal::GetCapturedStderr();

    int failures = 0;
    // The parent sees only this process's exit status, so failures are counted here and turned
    // into one at the end.
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    check(first == 0 && second == 0, "MessageBoxA returns 0");
    check(registered, "RegisterClassA needs no display");
    check(window == NULL, "CreateWindowExA returns NULL");
    check(switched == DISP_CHANGE_FAILED, "ChangeDisplaySettingsA fails");
    check(restored == DISP_CHANGE_SUCCESSFUL, "restoring succeeds");
    check(!peeked, "PeekMessageA finds nothing");
    // Exactly one, over two boxes, a window and two mode changes: the line is printed once per
    // process, not once per failing call.
    check(Count(output, "no display") == 1, "one line says there is no display");
    check(Count(output, expectedReason) == 1, "the line gives the reason");
    // The pattern starts at the colon after the program's name, so it holds whichever program is
    // running. The box's own line break is kept and one more ends the text.
    check(Count(output, ": Vaxi GL: Use windowed mode?\nSecond line\n") == 1,
          "the first box's caption and text");
    check(Count(output, ": ERROR: Program Will Now Close.\n") == 1,
          "the second box's caption and text");
    if (failures) {
        std::fprintf(stderr, "stderr was:\n%s", output.c_str());
    }
    return failures == 0 ? 0 : 1;
}

// An environment variable to set for a run, or to unset when value is null.
struct EnvironmentChange {
    const char* name;
    // An empty string sets the variable to nothing, which is not the same as unsetting it;
    // EmptyDisplayVariables relies on the difference.
    const char* value;
};

// Runs the exercise in a child process with the environment changed in order.
void ExpectExerciseWithout(std::initializer_list<EnvironmentChange> changes,
                           const char* expectedReason) {
    // The block runs in the child, so the changes never touch this process's environment. The
    // empty pattern accepts whatever the child prints, and the verdict rests on status 0 alone.
    EXPECT_EXIT(
        {
            for (const EnvironmentChange& change : changes) {
                if (change.value) {
                    setenv(change.name, change.value, 1);
                } else {
                    unsetenv(change.name);
                }
            }
            std::exit(ExerciseWithoutDisplay(expectedReason));
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(NoDisplay, NoDisplayVariables) {
    ExpectExerciseWithout({{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}},
                          "neither DISPLAY nor WAYLAND_DISPLAY is set");
}

TEST_F(NoDisplay, EmptyDisplayVariables) {
    // Variables that are set but empty count as not set, and the reason is worded the same.
    ExpectExerciseWithout({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                          "neither DISPLAY nor WAYLAND_DISPLAY is set");
}

// SDL would carry on with a driver that shows nothing; the layer does not.
TEST_F(NoDisplay, DummyVideoDriver) {
    // DISPLAY has a value here so that the reason is the driver and not a missing variable.
    ExpectExerciseWithout({{"DISPLAY", ":424242"}, {"SDL_VIDEODRIVER", "dummy"}},
                          "only its dummy video driver");
}

TEST_F(NoDisplay, OffscreenVideoDriver) {
    ExpectExerciseWithout({{"DISPLAY", ":424242"}, {"SDL_VIDEODRIVER", "offscreen"}},
                          "only its offscreen video driver");
}

// The display named, not SDL's fallback to a driver that shows nothing.
TEST_F(NoDisplay, UnreachableDisplay) {
    // WAYLAND_DISPLAY is removed so that a desktop running the suite cannot offer a display after
    // all, and SDL_VIDEODRIVER so that SDL makes its own choice.
    ExpectExerciseWithout(
        {{"DISPLAY", ":424242"}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}},
        "no display: cannot open DISPLAY=\":424242\"");
}

// A driver SDL_VIDEODRIVER forces is that variable's doing, not DISPLAY's.
TEST_F(NoDisplay, ForcedVideoDriver) {
    // The forced driver has no WAYLAND_DISPLAY to connect to. The reason names the forcing
    // variable first and DISPLAY as its setting.
    ExpectExerciseWithout(
        {{"DISPLAY", ":424242"}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", "wayland"}},
        "no display: cannot open SDL_VIDEODRIVER=\"wayland\" with DISPLAY=\":424242\"");
}

// The viewer itself, with no display: it ends through its own failure path
// (the questions answer 0, so full screen is asked for and refused) with
// the failure status, saying first that there is no display, then what it
// would have shown.
TEST(ViewerWithoutDisplay, EndsAtOnceWithItsMessagesOnStderr) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        // The lengths 8 and 16 include the equals sign, so a variable whose name merely begins
        // with DISPLAY is kept. Filtering a copy leaves this process's own environment alone.
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0 &&
            std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0) {
            environment.push_back(*entry);
        }
    }
    // Pointers are taken only once the list is complete, since a growing vector may move its
    // strings and leave earlier pointers dangling.
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment) {
        environmentPointers.push_back(&entry[0]);
    }
    // posix_spawn finds the end of the environment by this null entry.
    environmentPointers.push_back(nullptr);

    int errorPipe[2];
    ASSERT_EQ(pipe(errorPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stderr becomes the pipe's write end, its copy of the read end is closed, and its
    // input is empty so that it cannot wait for a terminal.
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errorPipe[0]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Argument lists take pointers to mutable characters, so the path is copied into an array.
    char program[] = ZEMT_PATH;
    char* arguments[] = {program, nullptr};
    pid_t child = 0;
    ASSERT_EQ(
        posix_spawn(&child, program, &actions, nullptr, arguments, environmentPointers.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // While this process holds the write end, the pipe never reports its end, and the loop below
    // would run until the deadline even after the child has gone.
    close(errorPipe[1]);

    // Bounded, so that a viewer waiting for a display cannot hang the suite.
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[512];
    for (;;) {
        pollfd readable = {errorPipe[0], POLLIN, 0};
        // Waits at most 100 ms at a time, so the deadline is checked even when the child prints
        // nothing. Reading before waitpid also keeps the child from blocking on a full pipe.
        if (poll(&readable, 1, 100) > 0) {
            const ssize_t got = read(errorPipe[0], buffer, sizeof buffer);
            // Zero means that the write end is closed in the child too, normally because it has
            // ended; a read error stops the loop as well.
            if (got <= 0) {
                break;
            }
            output.append(buffer, static_cast<std::size_t>(got));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // A killed child does not count as exited, so the WIFEXITED check below fails and
            // shows the output so far.
            kill(child, SIGKILL);
            break;
        }
    }
    close(errorPipe[0]);
    int status = 0;
    // Collects the child in both cases, ended or killed, so that no zombie is left.
    ASSERT_EQ(waitpid(child, &status, 0), child);

    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    const std::string expected =
        "Zemt: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; the boxes below go "
        "unshown and unanswered\n"
        "Zemt: Start FullScreen?: Would You Like To Run In Fullscreen Mode? ( it's ugly... )\n"
        "Zemt: Vaxi GL: The Requested Fullscreen Mode Is Not Supported By\n"
        "Your Video Card. Use Windowed Mode Instead?\n"
        "Zemt: ERROR: Program Will Now Close.\n";
    // Compares the whole output, so an extra line, a missing one or a different order fails.
    EXPECT_EQ(output, expected);
}

}  // namespace
