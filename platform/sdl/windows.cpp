// The SDL driver's windows: SDL2 windows with an OpenGL drawable, at the
// client rectangle the core asks for, hidden until shown; borderless
// without a caption, resizable with a sizing frame, full screen in the
// chosen display mode when asked.
// Limits: at most 4 windows; the cursor is shown or hidden for all of them.
// Depends on SDL2 and x11_focus.
#include "platform/sdl/sdl_driver.h"
#include "platform/sdl/x11_focus.h"

namespace sdl {
namespace {

driver::Window windows[kMaxWindows];
bool cursorShown = true;

}  // namespace

driver::Window* WindowFromSdlId(Uint32 id) {
    return FindInUse(windows, [&](driver::Window& window) { return window.sdlId == id; });
}

bool AnyWindowOpen() {
    return FindInUse(windows, [](driver::Window&) { return true; }) != nullptr;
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
    SDL_Window* sdlWindow =
        SDL_CreateWindow(request.title, client.left, client.top, width, height, flags);
    if (!sdlWindow) {
        Report("cannot create a window: %s", SDL_GetError());
        return nullptr;
    }
    if (request.fullscreen && SDL_SetWindowDisplayMode(sdlWindow, &ChosenMode()) != 0) {
        Report("cannot set the full-screen mode: %s", SDL_GetError());
        SDL_DestroyWindow(sdlWindow);
        return nullptr;
    }
    *window = Window{true,    sdlWindow, SDL_GetWindowID(sdlWindow), {false, false, width, height},
                     nullptr, false};
    SetWindowsOpen(true);
    return window;
}

void DestroyWindow(Window* window) {
    if (window->spareContext) {
        SDL_GL_DeleteContext(window->spareContext);
    }
    SDL_DestroyWindow(window->sdlWindow);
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
