// The SDL driver's display modes, behind ChangeDisplaySettingsA.
//
// A mode is found only when the primary display offers one of exactly the
// asked width and height; the colour depth is a preference among such
// modes, since X11 and Wayland offer 24- or 32-bit modes only. SDL switches
// the display only for a full-screen window, so the chosen mode takes effect
// through the windows the core puts into full screen, which then cover
// exactly that mode. Leaving it goes back, on X11, to the mode the desktop
// had before any viewer switched it (x11_desktop_mode). The signal handler
// is told while the display is away from the desktop's mode; at exit the
// core leaves the mode. A full-screen window that SDL took out of its mode
// when it lost the focus takes it again with the focus; on X11 both follow
// the window system's focus changes as they come, since SDL reports them
// late and misses a focus that came and went at once.
// Limits: the primary display only; the refresh rate is the display's
// choice; the mode list is SDL's (on Xvfb, only the screen's own size).
// Depends on SDL2 and x11_desktop_mode.
#include <cstring>

#include "platform/sdl/sdl_driver.h"
#include "platform/sdl/x11_desktop_mode.h"

namespace {

using namespace sdl;

constexpr int kPrimaryDisplay = 0;

SDL_DisplayMode chosenMode;

// The display's mode of the asked size, preferring the asked depth; SDL lists
// the deepest and fastest modes first.
bool FindMode(int width, int height, int bits, SDL_DisplayMode& found) {
    bool any = false;
    const int count = SDL_GetNumDisplayModes(kPrimaryDisplay);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(kPrimaryDisplay, i, &mode) != 0 || mode.w != width ||
            mode.h != height) {
            continue;
        }
        const bool depthMatches =
            bits != 0 && static_cast<int>(SDL_BITSPERPIXEL(mode.format)) == bits;
        if (!any || depthMatches) {
            found = mode;
            any = true;
        }
        if (depthMatches) {
            return true;
        }
    }
    return any;
}

bool OnX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

bool IsDesktopMode(const SDL_DisplayMode& mode) {
    SDL_DisplayMode desktop;
    return SDL_GetDesktopDisplayMode(kPrimaryDisplay, &desktop) == 0 && desktop.w == mode.w &&
           desktop.h == mode.h && desktop.format == mode.format;
}

bool Fullscreen(const driver::Window& window) {
    return (SDL_GetWindowFlags(window.sdlWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

void RetakeFullscreen(driver::Window& window) {
    if (window.fullscreenLeft && Fullscreen(window)) {
        SDL_SetWindowFullscreen(window.sdlWindow, 0);
        SDL_SetWindowFullscreen(window.sdlWindow, SDL_WINDOW_FULLSCREEN);
    }
    window.fullscreenLeft = false;
}

}  // namespace

const SDL_DisplayMode& sdl::ChosenMode() { return chosenMode; }

// SDL gives up a full-screen window's mode and state when the window loses
// the focus (to minimise it) and takes them again when it is restored; a
// window manager that hides it without minimising (i3's workspaces) sends
// no restore, so the focus coming back must do it. On X11 the window
// system's own focus changes drive this instead (FollowFocus): SDL's come
// late, or not at all for a focus that came and went at once.
void sdl::RegainFullscreen(driver::Window& window, const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (!OnX11()) {
            window.fullscreenLeft = Fullscreen(window);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED: window.fullscreenLeft = false; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!OnX11()) {
            RetakeFullscreen(window);
        }
        break;
    default: break;
    }
}

// SDL's own loss, when it comes, minimises the window again, which changes
// nothing more.
void sdl::FollowFocus(driver::Window& window, bool focused) {
    if (focused) {
        RetakeFullscreen(window);
    } else if (!window.fullscreenLeft && Fullscreen(window) &&
               SDL_GetHintBoolean(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, SDL_TRUE)) {
        SDL_MinimizeWindow(window.sdlWindow);
        window.fullscreenLeft = true;
    }
}

namespace driver {

bool ChooseMode(int width, int height, int bits) {
    SDL_DisplayMode found;
    if (!FindMode(width, height, bits, found)) {
        return false;
    }
    chosenMode = found;
    // SDL's desktop mode is the one current when it started, which another
    // viewer may have switched; on X11 the recorded desktop's mode tells.
    const bool awayFromSdlDesktop = !IsDesktopMode(found);
    SetDisplayModeChanged((OnX11() && RememberDesktopMode(found.w, found.h)) || awayFromSdlDesktop);
    return true;
}

void LeaveMode() {
    RestoreDesktopMode();
    SetDisplayModeChanged(false);
}

void SetFullscreen(Window* window, bool fullscreen) {
    window->fullscreenLeft = false;
    if (fullscreen) {
        SDL_SetWindowDisplayMode(window->sdlWindow, &chosenMode);
    }
    SDL_SetWindowFullscreen(window->sdlWindow, fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
}

}  // namespace driver
