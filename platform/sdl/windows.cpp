// The SDL driver's windows: SDL2 windows with an OpenGL drawable, at the
// client rectangle the core asks for, hidden until shown; borderless
// without a caption, resizable with a sizing frame, full screen in the
// chosen display mode when asked.
// On Wayland a destroyed window's SDL window is kept, hidden once the
// events are read or a box is shown, and the next window made is that SDL
// window again: SDL 2.26 destroying a window whose decorations libdecor
// draws (where the compositor draws none, as mutter and weston) leaves
// libdecor a freed window that it uses at the next event, even once hidden.
// The events still queued for it go with it.
// Limits: at most 4 windows; the cursor is shown or hidden for all of them;
// on Wayland a window made in place of one just destroyed is shown at once.
// Depends on SDL2 and x11_focus.
#include <cstring>

#include "platform/sdl/sdl_driver.h"
#include "platform/sdl/x11_focus.h"

namespace sdl {
namespace {

driver::Window windows[kMaxWindows];
// On Wayland, the SDL window of the window destroyed since the events were
// last read, still shown, and those hidden before. Every SDL window is in
// use or one of these, and a new window takes one of them first, so no
// more are hidden than can be in use.
SDL_Window* lingering = nullptr;
SDL_Window* hiddenWindows[kMaxWindows];
int hiddenCount = 0;
bool cursorShown = true;

bool OnWayland() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "wayland") == 0;
}

int KeepUnlessFor(void* id, SDL_Event* event) {
    Uint32 windowId = 0;
    if (event->type == SDL_WINDOWEVENT) {
        windowId = event->window.windowID;
    } else if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) {
        windowId = event->key.windowID;
    }
    return windowId != *static_cast<Uint32*>(id);
}

void DropEventsFor(SDL_Window* sdlWindow) {
    Uint32 id = SDL_GetWindowID(sdlWindow);
    SDL_PumpEvents();
    SDL_FilterEvents(KeepUnlessFor, &id);
}

void ReleaseSdlWindow(SDL_Window* sdlWindow) {
    if (!OnWayland()) {
        SDL_DestroyWindow(sdlWindow);
        return;
    }
    HideReleasedWindow();
    lingering = sdlWindow;
}

// A kept SDL window made over as the request asks; null when none is kept.
// The one still shown goes first: a window made at once in place of another
// (F1) is that one changed while shown, as SDL changes windows best (weston
// keeps a full-screen window's black backdrop for one that left full screen
// and was hidden before drawing again).
SDL_Window* ReuseKeptWindow(Uint32 flags, const driver::WindowRequest& request, int width,
                            int height) {
    SDL_Window* sdlWindow = lingering;
    if (sdlWindow) {
        lingering = nullptr;
    } else if (hiddenCount > 0) {
        sdlWindow = hiddenWindows[--hiddenCount];
    } else {
        return nullptr;
    }
    DropEventsFor(sdlWindow);
    const bool fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    if (!fullscreen) {
        SDL_SetWindowFullscreen(sdlWindow, 0);
    }
    SDL_SetWindowTitle(sdlWindow, request.title);
    SDL_SetWindowBordered(sdlWindow, (flags & SDL_WINDOW_BORDERLESS) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(sdlWindow, (flags & SDL_WINDOW_RESIZABLE) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowSize(sdlWindow, width, height);
    SDL_SetWindowPosition(sdlWindow, request.client.left, request.client.top);
    if (fullscreen) {
        SDL_SetWindowDisplayMode(sdlWindow, &ChosenMode());
        SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN);
    }
    return sdlWindow;
}

}  // namespace

driver::Window* WindowFromSdlId(Uint32 id) {
    return FindInUse(windows, [&](driver::Window& window) { return window.sdlId == id; });
}

driver::Window* WindowFromX11Id(unsigned long id) {
    return FindInUse(windows,
                     [&](driver::Window& window) { return IsX11Window(window.sdlWindow, id); });
}

void FollowSystemFocus() {
    for (driver::Window& window : windows) {
        if (window.inUse && window.systemFocusChanged) {
            window.systemFocusChanged = false;
            FollowFocus(window, window.systemFocus);
        }
    }
}

bool AnyWindowOpen() {
    return FindInUse(windows, [](driver::Window&) { return true; }) != nullptr;
}

void HideReleasedWindow() {
    if (lingering) {
        SDL_HideWindow(lingering);
        DropEventsFor(lingering);
        hiddenWindows[hiddenCount++] = lingering;
        lingering = nullptr;
    }
}

void ApplyCursorVisibility() {
    if (VideoReady()) {
        SDL_ShowCursor(cursorShown ? SDL_ENABLE : SDL_DISABLE);
    }
}

}  // namespace sdl

namespace driver {

using namespace sdl;

Window* CreateWindow(const WindowRequest& request) {
    Window* window = FreeSlot(windows);
    if (!window) {
        return nullptr;
    }
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN |
                         (request.caption ? 0 : SDL_WINDOW_BORDERLESS) |
                         (request.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                         (request.fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
    ApplyGlAttributes();
    const RECT& client = request.client;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    SDL_Window* sdlWindow = ReuseKeptWindow(flags, request, width, height);
    if (!sdlWindow) {
        sdlWindow = SDL_CreateWindow(request.title, client.left, client.top, width, height, flags);
    }
    if (!sdlWindow) {
        Report("cannot create a window: %s", SDL_GetError());
        return nullptr;
    }
    if (request.fullscreen && SDL_SetWindowDisplayMode(sdlWindow, &ChosenMode()) != 0) {
        Report("cannot set the full-screen mode: %s", SDL_GetError());
        ReleaseSdlWindow(sdlWindow);
        return nullptr;
    }
    *window = Window{
        true,  sdlWindow, SDL_GetWindowID(sdlWindow), {false, false, width, height}, nullptr, false,
        false, false};
    SetWindowsOpen(true);
    return window;
}

void DestroyWindow(Window* window) {
    if (window->spareContext) {
        SDL_GL_DeleteContext(window->spareContext);
    }
    ReleaseSdlWindow(window->sdlWindow);
    *window = Window{};
    SetWindowsOpen(AnyWindowOpen());
}

void ShowWindow(Window* window, bool shown) {
    if (shown) {
        SDL_ShowWindow(window->sdlWindow);
    } else {
        SDL_HideWindow(window->sdlWindow);
    }
}

void RaiseWindow(Window* window) { SDL_RaiseWindow(window->sdlWindow); }

void FocusWindow(Window* window) {
    if (!FocusX11Window(window->sdlWindow)) {
        SDL_SetWindowInputFocus(window->sdlWindow);
    }
}

void ShowCursor(bool shown) {
    cursorShown = shown;
    ApplyCursorVisibility();
}

}  // namespace driver
