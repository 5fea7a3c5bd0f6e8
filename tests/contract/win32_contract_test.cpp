// The Win32 rules the program relies on, as one table of cases run on each
// driver of the Win32 core: SDL on a private Xvfb and headless in-process.
// A case passes on both or the drivers disagree about a rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/contract/contract_harness.h"
#include "tests/recorded_messages.h"
#include "tests/win32_requests.h"

namespace {

constexpr const char* kClassName = "Contract";
// Classes are looked up by name and instance, so registering, creating and unregistering all have
// to use this one value.
const HINSTANCE kInstance = GetModuleHandleA(NULL);

// Records before handing on, so messages that the default procedure sends from inside its own call
// come after the one that caused them, such as WM_DESTROY after WM_CLOSE.
LRESULT CALLBACK RecordMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Record(window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// Empties the record as it returns it, so parameters in received have to be checked before this is
// called.
std::vector<UINT> TakeMessages() {
    const std::vector<UINT> messages = MessagesReceived();
    received.clear();
    return messages;
}

// Returns 0 when the class is refused. Fields not set here stay zero.
ATOM Register(const char* name, WNDPROC procedure) {
    WNDCLASSA windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = kInstance;
    windowClass.lpszClassName = name;
    return RegisterClassA(&windowClass);
}

// Width and height are those of the whole window, frame included: a framed window of 648 x 507 has
// a client area of 640 x 480.
HWND Create(DWORD style, int width, int height, const char* className = kClassName) {
    return CreateWindowExA(WS_EX_APPWINDOW, className, "Zemt.exe - Debug v0.1", style, 0, 0, width,
                           height, NULL, NULL, kInstance, NULL);
}

// The outer rectangle needed around a 640 x 480 client area.
RECT Adjusted(DWORD style, DWORD exStyle) {
    RECT rect = {0, 0, 640, 480};
    EXPECT_TRUE(AdjustWindowRectEx(&rect, style, FALSE, exStyle));
    return rect;
}

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kPopupStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// Declared early because ContractCase takes a Contract&, while Contract's base class needs
// ContractCase to be complete.
class Contract;

// One rule. run is a plain function pointer, so the lambdas in the table cannot capture and get
// all they need through test.
struct ContractCase {
    const char* name;
    void (*run)(Contract& test);
};

void PrintTo(const ContractCase& contractCase, std::ostream* stream) {
    *stream << contractCase.name;
}

// Gives each case a registered class and an empty message record, and cleans up whatever the case
// left. Window and windows are public because the cases are lambdas outside the class.
class Contract : public testing::TestWithParam<ContractCase> {
  protected:
    void SetUp() override {
        // The record is global and still holds the messages of the case before.
        received.clear();
        ASSERT_NE(Register(kClassName, RecordMessage), 0);
    }

    // The windows go first, since a class with a living window cannot be unregistered. Cases may
    // already have destroyed a window or unregistered the class; those calls then return FALSE,
    // which is ignored.
    void TearDown() override {
        for (HWND window : windows) {
            DestroyWindow(window);
        }
        ChangeDisplaySettingsA(NULL, 0);
        UnregisterClassA(kClassName, kInstance);
    }

  public:
    // Makes a window that TearDown destroys. A failure is reported without ending the case, so the
    // handle returned may be null.
    HWND Window(DWORD style, int width, int height) {
        const HWND window = Create(style, width, height);
        EXPECT_NE(window, nullptr);
        windows.push_back(window);
        return window;
    }

    std::vector<HWND> windows;
};

const ContractCase kCases[] = {
    {"FrameIsAddedToTheViewersWindowAndNotToItsPopup",
     [](Contract&) {
         // The frame adds 4 at the left, right and bottom and 23 at the top: 640 + 4 + 4 = 648 and
         // 480 + 23 + 4 = 507. The client area stays at 0, 0, so left and top turn negative.
         const RECT window = Adjusted(WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE);
         EXPECT_EQ(window.right - window.left, 648);
         EXPECT_EQ(window.bottom - window.top, 507);
         EXPECT_EQ(window.left, -4);
         EXPECT_EQ(window.top, -23);
         const RECT popup = Adjusted(WS_POPUP, WS_EX_APPWINDOW);
         EXPECT_EQ(popup.right - popup.left, 640);
         EXPECT_EQ(popup.bottom - popup.top, 480);
     }},
    {"FrameIsTakenOffAgainAtCreation",
     [](Contract& test) {
         const HWND window = test.Window(kWindowStyle, 648, 507);
         // Asserted, as the lines below index both messages.
         ASSERT_EQ(received.size(), 2u);
         EXPECT_EQ(received[0].window, window);
         // WM_CREATE carries the size asked for, frame included, while WM_SIZE carries the client
         // area, with the width in the low word and the height in the high one.
         EXPECT_EQ(createSeen.cx, 648);
         EXPECT_EQ(createSeen.cy, 507);
         EXPECT_EQ(createSeen.x, 0);
         EXPECT_EQ(createSeen.y, 0);
         EXPECT_STREQ(createSeen.lpszClass, kClassName);
         EXPECT_EQ(received[1].message, static_cast<UINT>(WM_SIZE));
         EXPECT_EQ(received[1].wParam, static_cast<WPARAM>(SIZE_RESTORED));
         EXPECT_EQ(received[1].lParam, 640 | (480 << 16));
         received.clear();
         // Without a frame the client area is the whole window, so 640 x 480 goes in and comes
         // out.
         test.Window(kPopupStyle, 640, 480);
         ASSERT_EQ(received.size(), 2u);
         EXPECT_EQ(received[1].lParam, 640 | (480 << 16));
     }},
    {"CreateShowHideAndDestroySendTheirMessagesInOrder",
     [](Contract& test) {
         const HWND window = test.Window(kWindowStyle, 648, 507);
         EXPECT_EQ(TakeMessages(), (std::vector<UINT>{WM_CREATE, WM_SIZE}));
         // ShowWindow returns whether the window was visible before, not whether the call worked:
         // FALSE here, TRUE when repeated below.
         EXPECT_FALSE(ShowWindow(window, SW_SHOW));
         ASSERT_EQ(received.size(), 3u);
         EXPECT_EQ(received[0].wParam, static_cast<WPARAM>(TRUE));
         EXPECT_EQ(received[1].wParam, static_cast<WPARAM>(WA_ACTIVE));
         EXPECT_EQ(TakeMessages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS}));
         EXPECT_TRUE(ShowWindow(window, SW_SHOW));
         EXPECT_TRUE(SetForegroundWindow(window));
         EXPECT_EQ(SetFocus(window), window);
         EXPECT_TRUE(TakeMessages().empty()) << "only a hidden window is shown, focused once";
         EXPECT_TRUE(ShowWindow(window, SW_HIDE));
         EXPECT_EQ(TakeMessages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATE, WM_KILLFOCUS}));
         EXPECT_TRUE(DestroyWindow(window));
         EXPECT_FALSE(DestroyWindow(window));
         // Hiding already sent the deactivation and the loss of focus, so only WM_DESTROY is left.
         EXPECT_EQ(TakeMessages(), (std::vector<UINT>{WM_DESTROY}));
         EXPECT_EQ(GetDC(window), nullptr);
     }},
    {"VisibleStyleShowsTheWindowAtCreation",
     [](Contract& test) {
         // The messages of creation followed by those of the first show, all sent before
         // CreateWindowExA returns.
         test.Window(kWindowStyle | WS_VISIBLE, 648, 507);
         EXPECT_EQ(TakeMessages(), (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_SHOWWINDOW,
                                                      WM_ACTIVATE, WM_SETFOCUS}));
     }},
    {"WindowRefusedAtCreationIsDestroyed",
     [](Contract&) {
         // Not the fixture's class, so the case has to unregister it itself.
         ASSERT_NE(Register("Refusing", RefuseCreation), 0);
         EXPECT_EQ(Create(WS_POPUP, 10, 10, "Refusing"), nullptr);
         // No WM_SIZE comes between: the refusal ends creation at WM_CREATE.
         EXPECT_EQ(TakeMessages(), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
         // This succeeds only if no window of the class is left alive.
         EXPECT_TRUE(UnregisterClassA("Refusing", kInstance));
     }},
    {"ChildWindowsMenusAndUnknownClassesAreNotMade",
     [](Contract& test) {
         const HWND parent = test.Window(kWindowStyle, 648, 507);
         // A parent, a menu and an unregistered class are each refused with null. The window's
         // handle passes for a menu only to be a value other than null.
         EXPECT_EQ(CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 10, 10, parent, NULL,
                                   kInstance, NULL),
                   nullptr);
         EXPECT_EQ(CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 10, 10, NULL,
                                   reinterpret_cast<HMENU>(parent), kInstance, NULL),
                   nullptr);
         EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL,
                                   kInstance, NULL),
                   nullptr);
     }},
    {"SetFocusReturnsTheWindowThatHadTheFocus",
     [](Contract& test) {
         const HWND first = test.Window(kWindowStyle, 648, 507);
         const HWND second = test.Window(kWindowStyle, 648, 507);
         received.clear();
         // Neither window has been shown, so nothing has the focus yet.
         EXPECT_EQ(SetFocus(first), nullptr);
         EXPECT_EQ(SetFocus(second), first);
         // The first is WM_SETFOCUS for first. Then the loser is told before the winner, whose
         // wParam names the loser.
         ASSERT_EQ(received.size(), 3u);
         EXPECT_EQ(received[1].window, first);
         EXPECT_EQ(received[1].message, static_cast<UINT>(WM_KILLFOCUS));
         EXPECT_EQ(received[2].window, second);
         EXPECT_EQ(received[2].message, static_cast<UINT>(WM_SETFOCUS));
         EXPECT_EQ(received[2].wParam, reinterpret_cast<WPARAM>(first));
         EXPECT_EQ(SetFocus(second), second);
         // NULL takes the focus away from every window and still returns the one that had it.
         EXPECT_EQ(SetFocus(NULL), second);
         // The address of the record is no window handle, so the call is refused.
         EXPECT_EQ(SetFocus(reinterpret_cast<HWND>(&received)), nullptr);
         ShowWindow(first, SW_SHOW);
         EXPECT_EQ(SetFocus(first), first) << "showing gave it the focus";
     }},
    {"ClassIsKnownByNameAndInstanceAndStaysWhileItHasAWindow",
     [](Contract& test) {
         EXPECT_EQ(Register("CONTRACT", RecordMessage), 0) << "names ignore case";
         EXPECT_FALSE(UnregisterClassA(kClassName, NULL)) << "another instance";
         const HWND window = test.Window(WS_POPUP, 8, 8);
         EXPECT_FALSE(UnregisterClassA(kClassName, kInstance)) << "a window of the class is alive";
         // Once its last window is gone the class can be unregistered, here by its name in another
         // case.
         DestroyWindow(window);
         EXPECT_TRUE(UnregisterClassA("contract", kInstance));
         EXPECT_FALSE(UnregisterClassA(kClassName, kInstance));
     }},
    {"WindowHasOneDeviceContext",
     [](Contract& test) {
         const HWND window = test.Window(kWindowStyle, 648, 507);
         const HDC dc = GetDC(window);
         ASSERT_NE(dc, nullptr);
         EXPECT_EQ(GetDC(window), dc);
         EXPECT_EQ(ReleaseDC(window, dc), 1);
         // Releasing does not end the context: the next GetDC returns the same one.
         EXPECT_EQ(GetDC(window), dc);
         // A handle that is not the window's device context is refused with 0.
         EXPECT_EQ(ReleaseDC(window, reinterpret_cast<HDC>(window)), 0);
         EXPECT_EQ(GetDC(NULL), nullptr);
     }},
    {"ChoosePixelFormatFitsTheRequestOrRefusesIt",
     [](Contract& test) {
         const HDC dc = GetDC(test.Window(kWindowStyle, 648, 507));
         struct Change {
             const char* name;
             void (*change)(PIXELFORMATDESCRIPTOR&);
             int expected;
         };
         // Each entry alters one thing in the viewer's request, so a refusal can be put down to
         // that alone. 1 is the number of the format found, 0 means none fits.
         const Change changes[] = {
             {"ViewerRequest", [](PIXELFORMATDESCRIPTOR&) {}, 1},
             {"TrueColour", [](PIXELFORMATDESCRIPTOR& request) { request.cColorBits = 24; }, 1},
             {"Depth24", [](PIXELFORMATDESCRIPTOR& request) { request.cDepthBits = 24; }, 1},
             {"SingleBuffered",
              [](PIXELFORMATDESCRIPTOR& request) { request.dwFlags &= ~PFD_DOUBLEBUFFER; }, 1},
             {"MoreColour", [](PIXELFORMATDESCRIPTOR& request) { request.cColorBits = 48; }, 0},
             {"MoreDepth", [](PIXELFORMATDESCRIPTOR& request) { request.cDepthBits = 64; }, 0},
             {"ColourIndex", [](PIXELFORMATDESCRIPTOR& request) { request.iPixelType = 1; }, 0},
             {"Accumulation", [](PIXELFORMATDESCRIPTOR& request) { request.cAccumBits = 32; }, 0},
             {"Auxiliary", [](PIXELFORMATDESCRIPTOR& request) { request.cAuxBuffers = 1; }, 0},
             {"Stencil", [](PIXELFORMATDESCRIPTOR& request) { request.cStencilBits = 8; }, 0},
         };
         for (const Change& change : changes) {
             // Built afresh on each pass, so that no change carries over to the next.
             PIXELFORMATDESCRIPTOR request = ViewerRequest();
             change.change(request);
             EXPECT_EQ(ChoosePixelFormat(dc, &request), change.expected) << change.name;
         }
         EXPECT_EQ(ChoosePixelFormat(NULL, nullptr), 0);
     }},
    {"PixelFormatIsTheChosenOneSetOnceAndNeededForAContext",
     [](Contract& test) {
         const HDC dc = GetDC(test.Window(kWindowStyle, 648, 507));
         const PIXELFORMATDESCRIPTOR request = ViewerRequest();
         // A context cannot be made before the pixel format is set.
         EXPECT_EQ(wglCreateContext(dc), nullptr);
         const int format = ChoosePixelFormat(dc, &request);
         // Only the number ChoosePixelFormat returned is taken; the refused attempt leaves the
         // format unset, so the next call still succeeds.
         EXPECT_FALSE(SetPixelFormat(dc, format + 1, &request));
         EXPECT_TRUE(SetPixelFormat(dc, format, &request));
         // The format can be set once per window, so even the same number is refused now.
         EXPECT_FALSE(SetPixelFormat(dc, format, &request));
         const HGLRC context = wglCreateContext(dc);
         ASSERT_NE(context, nullptr);
         EXPECT_FALSE(wglUseFontBitmapsA(dc, 32, 96, 1)) << "no context current";
         EXPECT_TRUE(wglMakeCurrent(dc, context));
         EXPECT_TRUE(SwapBuffers(dc));
         // Released before it is deleted, the order a normal shutdown follows.
         EXPECT_TRUE(wglMakeCurrent(NULL, NULL));
         EXPECT_FALSE(wglUseFontBitmapsA(dc, 32, 96, 1)) << "its context released";
         EXPECT_FALSE(SwapBuffers(NULL));
         EXPECT_TRUE(wglDeleteContext(context));
         EXPECT_FALSE(wglDeleteContext(context));
     }},
    {"QuitComesFirstAndCloseDestroysByDefault",
     [](Contract& test) {
         const HWND window = test.Window(kWindowStyle, 648, 507);
         // Empties the queue of what the window system sent at creation, so that the close and the
         // quit are all that follows.
         harness::Settle();
         harness::QueueClose(window);
         // Posted after the close request, yet the first peek has to return it.
         PostQuitMessage(5);
         MSG message;
         ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
         EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
         EXPECT_EQ(message.wParam, 5u);
         // PM_NOREMOVE leaves the close in the queue, so the next peek finds it again.
         ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE));
         ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
         ASSERT_EQ(message.message, static_cast<UINT>(WM_CLOSE));
         EXPECT_EQ(message.hwnd, window);
         EXPECT_FALSE(TranslateMessage(&message)) << "not a key message";
         received.clear();
         // Dispatching reaches RecordMessage, whose call of DefWindowProcA destroys the window.
         DispatchMessageA(&message);
         EXPECT_EQ(TakeMessages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
         EXPECT_EQ(GetDC(window), nullptr);
     }},
    {"LastQuitCodeWins",
     [](Contract&) {
         PostQuitMessage(1);
         // The later call replaces the code of the pending quit, so 0 is read and not 1.
         PostQuitMessage(0);
         MSG message;
         ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
         EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
         EXPECT_EQ(message.wParam, 0u);
         // A quit belongs to the thread and not to a window.
         EXPECT_EQ(message.hwnd, nullptr);
     }},
    {"DisplayModeOfTheScreensSizeIsTakenAndRestored",
     [](Contract&) {
         // The screen's own size is accepted although 16 bits are asked for.
         DEVMODEA own = ModeRequest(1024, 768, 16);
         EXPECT_EQ(ChangeDisplaySettingsA(&own, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
         // Only the width is marked as given, so the request is refused although 1024 x 768 itself
         // is available.
         DEVMODEA incomplete = ModeRequest(1024, 768, 24, DM_PELSWIDTH);
         EXPECT_EQ(ChangeDisplaySettingsA(&incomplete, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
         DEVMODEA odd = ModeRequest(333, 222, 16);
         EXPECT_EQ(ChangeDisplaySettingsA(&odd, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
         EXPECT_EQ(ChangeDisplaySettingsA(NULL, 0), DISP_CHANGE_SUCCESSFUL);
         // Restoring succeeds even when there is no changed mode to restore.
         EXPECT_EQ(ChangeDisplaySettingsA(NULL, 0), DISP_CHANGE_SUCCESSFUL);
     }},
    {"BoxesAnsweredWithEscapeSayNoOrOk",
     [](Contract&) {
         const struct {
             UINT type;
             int expected;
         } boxes[] = {{MB_YESNO | MB_ICONQUESTION, IDNO}, {MB_OK | MB_ICONSTOP, IDOK}};
         for (const auto& box : boxes) {
             // Arranged before the box opens, because MessageBoxA does not return until it is
             // answered.
             harness::AnswerWithEscape("Contract box");
             EXPECT_EQ(MessageBoxA(NULL, "Text", "Contract box", box.type), box.expected);
             // Called once per box, so that each answer is finished before the next is arranged.
             EXPECT_TRUE(harness::AnswerFinished()) << "the box was not found";
         }
     }},
    {"AltF4ClosesTheWindowThroughTheDefaultProcedure",
     [](Contract& test) {
         const HWND window = test.Window(kWindowStyle | WS_VISIBLE, 648, 507);
         // Settling and clearing drop what creation and showing produced, so the record starts
         // with the key.
         harness::Settle();
         received.clear();
         MSG message;
         harness::QueueF4Press(window, false);
         ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
         EXPECT_EQ(message.message, static_cast<UINT>(WM_KEYDOWN));
         DispatchMessageA(&message);
         EXPECT_EQ(TakeMessages(), (std::vector<UINT>{WM_KEYDOWN})) << "F4 alone closes nothing";
         // Whatever the window system sent meanwhile must not come before the next key press.
         harness::Settle();
         // With Alt held the key arrives as WM_SYSKEYDOWN. The default procedure turns that into
         // WM_SYSCOMMAND with SC_CLOSE, that into WM_CLOSE, and that into the window's
         // destruction, all within the one dispatch.
         harness::QueueF4Press(window, true);
         ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_REMOVE));
         ASSERT_EQ(message.message, static_cast<UINT>(WM_SYSKEYDOWN));
         EXPECT_EQ(message.wParam, static_cast<WPARAM>(VK_F4));
         DispatchMessageA(&message);
         // Read without clearing, since the next check still needs received[1].
         ASSERT_EQ(MessagesReceived(),
                   (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
         EXPECT_EQ(received[1].wParam, static_cast<WPARAM>(SC_CLOSE));
         EXPECT_EQ(GetDC(window), nullptr);
     }},
};

// A failed ASSERT inside a case returns from its lambda only; TearDown still runs afterwards.
TEST_P(Contract, HoldsOnThisDriver) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Rules, Contract, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ContractCase>& info) {
                             // The case's name is used as it stands, so names in the table must be
                             // unique and free of spaces and punctuation.
                             return std::string(info.param.name);
                         });

}  // namespace
