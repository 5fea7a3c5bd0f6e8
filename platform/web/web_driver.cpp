// The web driver of the Win32 core: the program in a browser page, through
// emscripten's HTML5 calls and the page's own script (page.js, the object
// zemtPage), with no window system below. A window is a <canvas> of its
// client size in the page's screen area, hidden until shown; a context is a
// WebGL 1 context on it with the GL subset's state (web_gl); full screen
// puts the canvas into the browser's full screen, which changes no display
// mode (any mode is offered: the canvas keeps its size and is scaled); a
// message box is the page's dialog with the box's buttons. Keys reach the
// program as WM_KEYDOWN / WM_KEYUP with the browser's key codes, which are
// Windows' virtual keys.
// The program's loop runs unchanged under Asyncify: SwapBuffers waits for
// the browser's next animation frame, a box for its answer, and the page
// meanwhile gathers the events.
// Limits: no WM_SYSKEYDOWN (every key comes as WM_KEYDOWN), no WM_CHAR; a
// window has no frame or title bar (its title is the canvas's label); the
// page cannot be closed from the program; the browser leaving full screen
// by itself is not reported; full screen needs the user's gesture of a
// moment before (a key, a click), else the canvas stays in the page.
// Pixel format: 8/8/8 colour, no alpha, 16 depth bits (what WebGL promises
// at least), no stencil, double buffered.
// Depends on emscripten (html5, Asyncify) and web_gl.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>

#include "platform/core/driver.h"
#include "platform/core/tables.h"
#include "platform/web/web_gl.h"

struct driver::Window {
    bool inUse;
    int serial;
    bool fullscreen;
    bool shown;
};

struct driver::Context {
    bool inUse;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle;
    webgl::State* gl;
};

namespace {

constexpr int kQueueLength = 64;
constexpr LONGLONG kCounterFrequency = 1000000;
constexpr LPARAM kKeyDownParam = 1;
constexpr LPARAM kKeyRepeatParam = 0x40000001;
constexpr LPARAM kKeyUpParam = static_cast<LPARAM>(0xC0000001u);

driver::Window windows[kMaxWindows];
driver::Context contexts[kMaxWindows];
int windowsMade;
bool boxShowing;
driver::Event queue[kQueueLength];
int queueHead;
int queueCount;

// clang-format off
EM_JS(void, PageMakeWindow, (int serial, const char* title, int width, int height), {
    zemtPage.makeWindow(serial, UTF8ToString(title), width, height);
});
EM_JS(void, PageDestroyWindow, (int serial), { zemtPage.destroyWindow(serial); });
EM_JS(void, PageShowWindow, (int serial, bool shown), { zemtPage.showWindow(serial, shown); });
EM_JS(void, PageFocusWindow, (int serial), { zemtPage.focusWindow(serial); });
EM_JS(void, PageSetFullscreen, (int serial, bool fullscreen), {
    zemtPage.setFullscreen(serial, fullscreen);
});
EM_JS(void, PageShowCursor, (bool shown), { zemtPage.showCursor(shown); });
EM_ASYNC_JS(int, PageShowBox, (const char* text, const char* caption, bool yesNo), {
    return await zemtPage.showBox(UTF8ToString(text), UTF8ToString(caption), yesNo);
});
EM_ASYNC_JS(void, PageNextFrame, (), { await zemtPage.nextFrame(); });
// clang-format on

void WindowSelector(const driver::Window& window, char (&selector)[32]) {
    std::snprintf(selector, sizeof selector, "#zemt-window-%d", window.serial);
}

void Enqueue(const TranslatedMessage& message) {
    if (queueCount == kQueueLength) {
        return;
    }
    driver::Event& event = queue[(queueHead + queueCount) % kQueueLength];
    event = driver::Event{driver::Target::kFocusWindow,
                          nullptr,
                          static_cast<DWORD>(emscripten_get_now()),
                          1,
                          {message, {}}};
    ++queueCount;
}

// While a box is up the keys are the box's; keys with Ctrl, Alt or the
// system key are left to the browser.
EM_BOOL OnKey(int eventType, const EmscriptenKeyboardEvent* key, void*) {
    if (boxShowing || key->ctrlKey || key->altKey || key->metaKey || key->keyCode == 0 ||
        key->keyCode > 0xFE) {
        return EM_FALSE;
    }
    const bool down = eventType == EMSCRIPTEN_EVENT_KEYDOWN;
    Enqueue({down ? static_cast<UINT>(WM_KEYDOWN) : static_cast<UINT>(WM_KEYUP),
             static_cast<WPARAM>(key->keyCode),
             down ? (key->repeat ? kKeyRepeatParam : kKeyDownParam) : kKeyUpParam});
    return EM_TRUE;
}

}  // namespace

namespace driver {

bool StartVideo() {
    static bool started = false;
    if (!started) {
        started = true;
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
    }
    return true;
}

Window* CreateWindow(const WindowRequest& request) {
    Window* window = FreeSlot(windows);
    if (!window) {
        return nullptr;
    }
    *window = Window{true, ++windowsMade, request.fullscreen, false};
    PageMakeWindow(window->serial, request.title, request.client.right - request.client.left,
                   request.client.bottom - request.client.top);
    return window;
}

void DestroyWindow(Window* window) {
    PageDestroyWindow(window->serial);
    *window = Window{};
}

void ShowWindow(Window* window, bool shown) {
    window->shown = shown;
    PageShowWindow(window->serial, shown);
    if (shown && window->fullscreen) {
        PageSetFullscreen(window->serial, true);
    }
}

void RaiseWindow(Window*) {}

void FocusWindow(Window* window) { PageFocusWindow(window->serial); }

void SetFullscreen(Window* window, bool fullscreen) {
    window->fullscreen = fullscreen;
    if (window->shown) {
        PageSetFullscreen(window->serial, fullscreen);
    }
}

bool ChooseMode(int width, int height, int) { return width > 0 && height > 0; }

void LeaveMode() {}

void ShowCursor(bool shown) { PageShowCursor(shown); }

GrantedFormat DescribeFormat(Window*) { return GrantedFormat{true, 8, 8, 8, 0, 16, 0, true}; }

Context* CreateContext(Window* window) {
    Context* context = FreeSlot(contexts);
    if (!context) {
        return nullptr;
    }
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.majorVersion = 1;
    char selector[32];
    WindowSelector(*window, selector);
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle =
        emscripten_webgl_create_context(selector, &attributes);
    webgl::State* gl = handle > 0 ? webgl::CreateState() : nullptr;
    if (!gl) {
        if (handle > 0) {
            emscripten_webgl_destroy_context(handle);
        }
        return nullptr;
    }
    *context = Context{true, handle, gl};
    return context;
}

bool MakeCurrent(Window*, Context* context) {
    if (!context) {
        webgl::UseState(nullptr);
        emscripten_webgl_make_context_current(0);
        return true;
    }
    if (emscripten_webgl_make_context_current(context->handle) != EMSCRIPTEN_RESULT_SUCCESS) {
        return false;
    }
    webgl::UseState(context->gl);
    return true;
}

void DeleteContext(Context* context) {
    if (emscripten_webgl_get_current_context() == context->handle) {
        MakeCurrent(nullptr, nullptr);
    }
    webgl::DestroyState(context->gl);
    emscripten_webgl_destroy_context(context->handle);
    *context = Context{};
}

bool ContextCurrent() { return emscripten_webgl_get_current_context() != 0; }

bool SwapBuffers(Window*) {
    PageNextFrame();
    return true;
}

bool NextEvent(Event& event) {
    if (queueCount == 0) {
        return false;
    }
    event = queue[queueHead];
    queueHead = (queueHead + 1) % kQueueLength;
    --queueCount;
    return true;
}

int ShowMessageBox(Window*, const char* text, const char* caption, UINT type) {
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    boxShowing = true;
    const int yes = PageShowBox(text, caption, yesNo);
    boxShowing = false;
    if (!yesNo) {
        return IDOK;
    }
    return yes ? IDYES : IDNO;
}

LONGLONG ReadCounter() {
    return static_cast<LONGLONG>(emscripten_get_now() * (kCounterFrequency / 1000));
}

LONGLONG CounterFrequency() { return kCounterFrequency; }

}  // namespace driver
