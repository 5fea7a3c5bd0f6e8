// The real Win32 layer on a private 1024 x 768 Xvfb, where it takes X, SDL
// or signals: windows as SDL makes them, GL contexts drawing for real, glyph
// lists, SDL events as messages, termination signals, display modes and
// message boxes answered with real key presses. The Win32 rules that hold on
// any driver are the contract table's (contract/win32_contract_test.cpp).
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/win32_core.h"
#include "platform/sdl/sdl_driver.h"
#include "platform/sdl/signal_watcher.h"
#include "platform/win32.h"
#include "tests/recorded_messages.h"
#include "tests/win32_requests.h"
#include "tests/xvfb_server.h"

namespace {

constexpr const char* kClassName = "OpenGL";
constexpr int kClientWidth = 640;
constexpr int kClientHeight = 480;

bool contextCurrentDuringSize = true;

LRESULT CALLBACK RecordMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Record(window, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: return 0;
    case WM_SIZE:
        // As the viewer does while no context is current: must be harmless.
        contextCurrentDuringSize = SDL_GL_GetCurrentContext() != nullptr;
        glViewport(0, 0, LOWORD(lParam), HIWORD(lParam));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 4.0 / 3.0, 0.1, 500.0);
        return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

class LayerOnX : public testing::Test {
  protected:
    void SetUp() override {
        received.clear();
        WNDCLASSA windowClass;
        std::memset(&windowClass, 0, sizeof windowClass);
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = RecordMessage;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = kClassName;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }

    void TearDown() override {
        if (context_) {
            wglMakeCurrent(NULL, NULL);
            wglDeleteContext(context_);
        }
        if (window_) {
            DestroyWindow(window_);
        }
        ChangeDisplaySettingsA(NULL, 0);
        UnregisterClassA(kClassName, GetModuleHandleA(NULL));
    }

    // A window the viewer's way: outer size from AdjustWindowRectEx.
    HWND CreateViewerWindow(DWORD style, DWORD exStyle) {
        RECT rect = {0, 0, kClientWidth, kClientHeight};
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
        window_ =
            CreateWindowExA(exStyle, kClassName, "Zemt.exe - Debug v0.1",
                            style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, rect.right - rect.left,
                            rect.bottom - rect.top, NULL, NULL, GetModuleHandleA(NULL), NULL);
        return window_;
    }

    HWND CreateWindowedViewer() {
        return CreateViewerWindow(WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE);
    }

    // Window, pixel format and a current context, as OpenGlWindow brings
    // them up.
    void BringUpContext() {
        ASSERT_NE(CreateWindowedViewer(), nullptr);
        dc_ = GetDC(window_);
        ASSERT_NE(dc_, nullptr);
        const PIXELFORMATDESCRIPTOR request = ViewerRequest();
        const int format = ChoosePixelFormat(dc_, &request);
        ASSERT_NE(format, 0);
        ASSERT_TRUE(SetPixelFormat(dc_, format, &request));
        context_ = wglCreateContext(dc_);
        ASSERT_NE(context_, nullptr);
        ASSERT_TRUE(wglMakeCurrent(dc_, context_));
    }

    SDL_Window* SdlWindow() { return core::WindowFromHandle(window_)->driverWindow->sdlWindow; }

    // The SDL window has the viewer's client size and its corner at x, y.
    void ExpectClientPlacedAt(int expectedX, int expectedY) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(SdlWindow(), &width, &height);
        EXPECT_EQ(width, kClientWidth);
        EXPECT_EQ(height, kClientHeight);
        int x = -1;
        int y = -1;
        SDL_GetWindowPosition(SdlWindow(), &x, &y);
        EXPECT_EQ(x, expectedX);
        EXPECT_EQ(y, expectedY);
    }

    // Takes every message the layer has for now.
    std::vector<MSG> Drain() {
        std::vector<MSG> messages;
        MSG message;
        while (messages.size() < 1000 && PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            messages.push_back(message);
        }
        return messages;
    }

    HWND window_ = NULL;
    HDC dc_ = NULL;
    HGLRC context_ = NULL;
};

// ---- Windows ---------------------------------------------------------------

TEST_F(LayerOnX, WindowedViewerHasAClientOf640x480BelowItsFrame) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    ExpectClientPlacedAt(4, 23);
    const Uint32 flags = SDL_GetWindowFlags(SdlWindow());
    EXPECT_FALSE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_STREQ(SDL_GetWindowTitle(SdlWindow()), "Zemt.exe - Debug v0.1");
}

// The size at creation comes before any context is made: the procedure's GL
// calls then have none current and must be harmless.
TEST_F(LayerOnX, CreationSendsTheClientSizeWithNoContextCurrent) {
    contextCurrentDuringSize = true;
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    ASSERT_EQ(MessagesReceived(), (std::vector<UINT>{WM_CREATE, WM_SIZE}));
    EXPECT_FALSE(contextCurrentDuringSize);
}

TEST_F(LayerOnX, PopupWithoutModeSwitchIsBorderlessAtTheCorner) {
    ASSERT_NE(CreateViewerWindow(WS_POPUP, WS_EX_APPWINDOW), nullptr);
    ExpectClientPlacedAt(0, 0);
    const Uint32 flags = SDL_GetWindowFlags(SdlWindow());
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
}

TEST_F(LayerOnX, ShowingAndHidingMapAndUnmapTheWindow) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    EXPECT_FALSE(ShowWindow(window_, SW_SHOW));
    EXPECT_FALSE(SDL_GetWindowFlags(SdlWindow()) & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(ShowWindow(window_, SW_HIDE));
    EXPECT_TRUE(SDL_GetWindowFlags(SdlWindow()) & SDL_WINDOW_HIDDEN);
}

// ---- Pixel formats and contexts -----------------------------------------------

// The driver reads what a window got through the first context made for
// it; asking must leave none current.
TEST_F(LayerOnX, ChoosingAPixelFormatLeavesNoContextCurrent) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    const PIXELFORMATDESCRIPTOR request = ViewerRequest();
    EXPECT_EQ(ChoosePixelFormat(GetDC(window_), &request), 1);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr) << "the probe left a context current";
}

TEST_F(LayerOnX, ContextIsCurrentOnlyThroughMakeCurrent) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    dc_ = GetDC(window_);
    const PIXELFORMATDESCRIPTOR request = ViewerRequest();
    ASSERT_TRUE(SetPixelFormat(dc_, ChoosePixelFormat(dc_, &request), &request));
    context_ = wglCreateContext(dc_);
    ASSERT_NE(context_, nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);

    ASSERT_TRUE(wglMakeCurrent(dc_, context_));
    ASSERT_NE(glGetString(GL_VERSION), nullptr);

    // A second context leaves the first current.
    HGLRC second = wglCreateContext(dc_);
    ASSERT_NE(second, nullptr);
    const SDL_GLContext current = SDL_GL_GetCurrentContext();
    EXPECT_NE(current, nullptr);
    EXPECT_TRUE(wglMakeCurrent(dc_, second));
    EXPECT_NE(SDL_GL_GetCurrentContext(), current);
    EXPECT_TRUE(wglMakeCurrent(dc_, context_));
    EXPECT_TRUE(wglDeleteContext(second));
    EXPECT_FALSE(wglDeleteContext(second));
    EXPECT_EQ(SDL_GL_GetCurrentContext(), current);

    EXPECT_TRUE(wglMakeCurrent(NULL, NULL));
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
    EXPECT_TRUE(wglMakeCurrent(NULL, NULL));
    EXPECT_FALSE(wglMakeCurrent(dc_, reinterpret_cast<HGLRC>(dc_)));
}

// What the viewer draws with: legacy immediate mode, a double buffer and at
// least 16 depth bits.
TEST_F(LayerOnX, ContextDrawsImmediateModeAndSwaps) {
    BringUpContext();
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    GLboolean doubleBuffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_TRUE(doubleBuffered);

    glViewport(0, 0, kClientWidth, kClientHeight);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3ub(255, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(-0.5f, 0.5f);
    glEnd();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    unsigned char centre[3] = {};
    unsigned char corner[3] = {};
    glReadPixels(kClientWidth / 2, kClientHeight / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, centre);
    glReadPixels(2, 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, corner);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[2], 255);
    EXPECT_TRUE(SwapBuffers(dc_));
}

TEST_F(LayerOnX, SwapNeedsTheWindowsContextCurrent) {
    BringUpContext();
    EXPECT_TRUE(SwapBuffers(dc_));
    wglMakeCurrent(NULL, NULL);
    EXPECT_FALSE(SwapBuffers(dc_));
    EXPECT_FALSE(SwapBuffers(NULL));
}

// ---- Fonts -------------------------------------------------------------------

HFONT ViewerFont() {
    return CreateFontA(-14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_DONTCARE | DEFAULT_PITCH,
                       "Eurostile");
}

TEST_F(LayerOnX, SelectedFontBecomesGlyphLists) {
    BringUpContext();
    HFONT font = ViewerFont();
    ASSERT_NE(font, nullptr);
    HGDIOBJ original = SelectObject(dc_, font);
    ASSERT_NE(original, nullptr);
    EXPECT_FALSE(DeleteObject(font)) << "a selected font must not be deleted";

    const GLuint base = glGenLists(96);
    ASSERT_TRUE(wglUseFontBitmapsA(dc_, 32, 96, base));
    for (GLuint list = base; list < base + 96; ++list) {
        EXPECT_TRUE(glIsList(list)) << list;
    }
    // 'M' moves the raster position by its advance.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kClientWidth, 0, kClientHeight, -1, 1);
    glRasterPos2i(10, 10);
    glCallList(base + ('M' - 32));
    GLfloat position[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    EXPECT_GT(position[0], 15.0f);
    EXPECT_LT(position[0], 40.0f);

    EXPECT_EQ(SelectObject(dc_, original), font);
    EXPECT_TRUE(DeleteObject(font));
    // The stock font stays, whatever is done to it.
    EXPECT_TRUE(DeleteObject(original));
    EXPECT_EQ(SelectObject(dc_, original), original);
    glDeleteLists(base, 96);
}

// ---- Events as messages ---------------------------------------------------------

SDL_Event KeyEvent(Uint32 type, SDL_Keycode sym, Uint32 windowId) {
    SDL_Event event{};
    event.key.type = type;
    event.key.windowID = windowId;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    return event;
}

SDL_Event WindowEvent(SDL_WindowEventID id, Uint32 windowId, int data1 = 0, int data2 = 0) {
    SDL_Event event{};
    event.window.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = static_cast<Uint8>(id);
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

// The window stays hidden, so that X sends nothing of its own in between.
TEST_F(LayerOnX, PendingEventsBecomeMessagesForTheirWindow) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    Drain();
    const Uint32 id = SDL_GetWindowID(SdlWindow());
    SDL_Event mouse{};
    mouse.motion.type = SDL_MOUSEMOTION;
    mouse.motion.windowID = id;
    SDL_Event events[] = {
        mouse,
        KeyEvent(SDL_KEYDOWN, SDLK_AUDIOPLAY, id),
        KeyEvent(SDL_KEYDOWN, SDLK_UP, id + 1000),
        KeyEvent(SDL_KEYDOWN, SDLK_UP, id),
        KeyEvent(SDL_KEYUP, SDLK_UP, id),
        WindowEvent(SDL_WINDOWEVENT_EXPOSED, id),
        WindowEvent(SDL_WINDOWEVENT_MINIMIZED, id),
        WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, id, 800, 600),
        WindowEvent(SDL_WINDOWEVENT_RESTORED, id),
        WindowEvent(SDL_WINDOWEVENT_CLOSE, id),
    };
    for (SDL_Event& event : events) {
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    const std::vector<MSG> messages = Drain();
    ASSERT_EQ(messages.size(), 7u);
    for (const MSG& message : messages) {
        EXPECT_EQ(message.hwnd, window_);
    }
    EXPECT_EQ(messages[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(VK_UP));
    EXPECT_EQ(messages[1].message, static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(messages[2].message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(messages[2].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    EXPECT_EQ(messages[3].message, static_cast<UINT>(WM_ACTIVATE));
    EXPECT_NE(HIWORD(messages[3].wParam), 0);
    EXPECT_EQ(messages[4].message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(LOWORD(messages[4].lParam), 800);
    EXPECT_EQ(HIWORD(messages[4].lParam), 600);
    EXPECT_EQ(messages[5].message, static_cast<UINT>(WM_ACTIVATE));
    EXPECT_EQ(HIWORD(messages[5].wParam), 0);
    EXPECT_EQ(messages[6].message, static_cast<UINT>(WM_CLOSE));
}

// Before the window system has told SDL where the focus is, key events name
// no window: they go to the window SetFocus chose, or nowhere.
TEST_F(LayerOnX, KeysNamingNoWindowGoToTheFocusWindow) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    Drain();
    SDL_Event unfocused = KeyEvent(SDL_KEYDOWN, SDLK_F1, 0);
    ASSERT_EQ(SDL_PushEvent(&unfocused), 1);
    EXPECT_TRUE(Drain().empty());

    SetFocus(window_);
    Drain();
    SDL_Event focused = KeyEvent(SDL_KEYDOWN, SDLK_F1, 0);
    ASSERT_EQ(SDL_PushEvent(&focused), 1);
    const std::vector<MSG> messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].hwnd, window_);
    EXPECT_EQ(messages[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(VK_F1));
}

TEST_F(LayerOnX, PeekWithoutRemoveLeavesTheMessage) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    Drain();
    SDL_Event event = KeyEvent(SDL_KEYDOWN, SDLK_q, SDL_GetWindowID(SdlWindow()));
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    MSG first;
    MSG second;
    ASSERT_TRUE(PeekMessageA(&first, NULL, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&second, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(first.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(second.message, first.message);
    EXPECT_EQ(second.wParam, static_cast<WPARAM>('Q'));
    EXPECT_FALSE(PeekMessageA(&second, NULL, 0, 0, PM_REMOVE));
}

TEST_F(LayerOnX, QuitEventIsACloseRequest) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    Drain();
    SDL_Event quit{};
    quit.quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    const std::vector<MSG> messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(messages[0].hwnd, window_);
}

// ---- Termination signals -------------------------------------------------------

// A close request is in hand for a while after its take; a case that took
// one lets it lapse, so that the next one starts without it.
void LetTheRequestLapse() {
    std::this_thread::sleep_for(std::chrono::milliseconds(sdl::kCloseRequestMilliseconds + 100));
}

TEST_F(LayerOnX, TerminationSignalIsACloseRequest) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    Drain();
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        raise(signalNumber);
        const std::vector<MSG> messages = Drain();
        ASSERT_EQ(messages.size(), 1u) << signalNumber;
        EXPECT_EQ(messages[0].message, static_cast<UINT>(WM_CLOSE));
        EXPECT_EQ(messages[0].hwnd, window_);
        LetTheRequestLapse();
    }
}

// Between the two windows of a rebuild, with the mode switched, the request
// waits for the new window.
TEST_F(LayerOnX, CloseRequestWithoutAWindowWaitsForTheNext) {
    ASSERT_TRUE(driver::StartVideo());
    sdl::SetDisplayModeChanged(true);
    raise(SIGTERM);
    EXPECT_TRUE(Drain().empty());
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    const std::vector<MSG> messages = Drain();
    sdl::SetDisplayModeChanged(false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(messages[0].hwnd, window_);
    LetTheRequestLapse();
}

// The cases below need the signal watcher, which a forked child lacks: each
// runs in a fresh copy of the test program.

// A program that does not take its request in time is stuck: a second
// signal ends it, also with the display mode switched (which is restored
// first).
TEST_F(LayerOnX, SecondSignalEndsAStuckProgram) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool modeSwitched : {false, true}) {
        EXPECT_EXIT(
            {
                sdl::SetDisplayModeChanged(modeSwitched);
                raise(SIGTERM);
                raise(SIGTERM);
                for (;;) {
                    pause();
                }
            },
            testing::KilledBySignal(SIGTERM), "")
            << "mode switched: " << modeSwitched;
    }
}

// As a logout sends them: SIGTERM and SIGHUP at once, one request. Signals
// while the program carries it out (its window gone) are that request too.
TEST_F(LayerOnX, SignalsWhileTheRequestIsInHandAreTheSameRequest) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sdl::SetDisplayModeChanged(true);
            raise(SIGTERM);
            raise(SIGHUP);
            const std::vector<MSG> messages = Drain();
            const bool oneClose = messages.size() == 1 && messages[0].message == WM_CLOSE;
            raise(SIGHUP);
            DestroyWindow(window_);
            sdl::SetDisplayModeChanged(false);
            raise(SIGTERM);
            std::this_thread::sleep_for(
                std::chrono::milliseconds(2 * sdl::kCloseRequestMilliseconds));
            _exit(oneClose ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// Signals that ask for no close end the program at once, window or not.
TEST_F(LayerOnX, OtherFatalSignalsEndTheProgramAtOnce) {
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signalNumber : {SIGUSR1, SIGALRM, SIGABRT}) {
        EXPECT_EXIT(
            {
                raise(signalNumber);
                _exit(0);
            },
            testing::KilledBySignal(signalNumber), "")
            << signalNumber;
    }
}

// Nothing to close (the start-up question, say): the signal ends the program.
TEST_F(LayerOnX, SignalWithoutAWindowEndsTheProgram) {
    ASSERT_TRUE(driver::StartVideo());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            raise(SIGINT);
            _exit(0);
        },
        testing::KilledBySignal(SIGINT), "");
}

// ---- Display modes --------------------------------------------------------------

TEST_F(LayerOnX, OnlyTheDisplaysOwnSizeIsOffered) {
    DEVMODEA small = ModeRequest(640, 480, 16);
    EXPECT_EQ(ChangeDisplaySettingsA(&small, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
    DEVMODEA incomplete = ModeRequest(1024, 768, 24, DM_PELSWIDTH);
    EXPECT_EQ(ChangeDisplaySettingsA(&incomplete, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
    // Colour depth is only a preference: the screen is 24-bit.
    DEVMODEA own = ModeRequest(1024, 768, 16);
    EXPECT_EQ(ChangeDisplaySettingsA(&own, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(ChangeDisplaySettingsA(NULL, 0), DISP_CHANGE_SUCCESSFUL);
}

TEST_F(LayerOnX, PopupAfterASwitchCoversTheMode) {
    DEVMODEA own = ModeRequest(1024, 768, 16);
    ASSERT_EQ(ChangeDisplaySettingsA(&own, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    RECT rect = {0, 0, 1024, 768};
    AdjustWindowRectEx(&rect, WS_POPUP, FALSE, WS_EX_APPWINDOW);
    window_ =
        CreateWindowExA(WS_EX_APPWINDOW, kClassName, "Zemt.exe - Debug v0.1",
                        WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, rect.right - rect.left,
                        rect.bottom - rect.top, NULL, NULL, GetModuleHandleA(NULL), NULL);
    ASSERT_NE(window_, nullptr);
    ShowWindow(window_, SW_SHOW);
    EXPECT_TRUE(SDL_GetWindowFlags(SdlWindow()) & SDL_WINDOW_FULLSCREEN);
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetWindowDisplayMode(SdlWindow(), &mode), 0);
    EXPECT_EQ(mode.w, 1024);
    EXPECT_EQ(mode.h, 768);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(SdlWindow(), &width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);

    EXPECT_EQ(ChangeDisplaySettingsA(NULL, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_FALSE(SDL_GetWindowFlags(SdlWindow()) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(LayerOnX, WindowedStyleStaysAWindowAfterASwitch) {
    DEVMODEA own = ModeRequest(1024, 768, 16);
    ASSERT_EQ(ChangeDisplaySettingsA(&own, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    ASSERT_NE(CreateWindowedViewer(), nullptr);
    EXPECT_FALSE(SDL_GetWindowFlags(SdlWindow()) & SDL_WINDOW_FULLSCREEN);
}

// ---- Message boxes ---------------------------------------------------------------

struct BoxCase {
    const char* name;
    UINT type;
    const char* key;
    int expected;
};

const BoxCase kBoxCases[] = {
    {"YesNoReturn", MB_YESNO | MB_ICONQUESTION, "Return", IDYES},
    {"YesNoEscape", MB_YESNO | MB_ICONEXCLAMATION, "Escape", IDNO},
    {"OkReturn", MB_OK | MB_ICONSTOP, "Return", IDOK},
    {"OkEscape", MB_OK | MB_ICONINFORMATION, "Escape", IDOK},
    {"PlainOkReturn", MB_OK, "Return", IDOK},
};

TEST_F(LayerOnX, MessageBoxAnswersWithTheKeys) {
    for (const BoxCase& box : kBoxCases) {
        const std::string caption = std::string("Box ") + box.name;
        const pid_t answer = AnswerBox(caption, box.key);
        ASSERT_GT(answer, 0);
        const int result = MessageBoxA(NULL, "First line\nSecond line", caption.c_str(), box.type);
        EXPECT_EQ(FinishAnswer(answer), 0) << box.name << ": the box was not found";
        EXPECT_EQ(result, box.expected) << box.name;
    }
}

// The viewer asks before it has a window; the window that follows works.
TEST_F(LayerOnX, BoxBeforeTheFirstWindowLeavesWindowsWorking) {
    const pid_t answer = AnswerBox("Start FullScreen?", "Escape");
    EXPECT_EQ(MessageBoxA(NULL, "Would You Like To Run In Fullscreen Mode? ( it's ugly... )",
                          "Start FullScreen?", MB_YESNO | MB_ICONQUESTION),
              IDNO);
    EXPECT_EQ(FinishAnswer(answer), 0);
    BringUpContext();
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[3] = {};
    glReadPixels(1, 1, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
}

const testing::Environment* const kXvfb =
    testing::AddGlobalTestEnvironment(new XvfbEnvironment("1024x768x24"));

}  // namespace
