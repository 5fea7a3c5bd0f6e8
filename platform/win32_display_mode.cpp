// The real Win32 layer's display modes: ChangeDisplaySettingsA.
//
// A request succeeds only when the primary display offers a mode of exactly
// the asked width and height; the colour depth is a preference among such
// modes, since X11 and Wayland offer 24- or 32-bit modes only. Otherwise the
// result is DISP_CHANGE_BADMODE (DISP_CHANGE_FAILED without a display). SDL
// switches the display only for a full-screen window, so the chosen mode
// takes effect through the WS_POPUP window the program creates next (and on
// a WS_POPUP window that already exists), which then covers exactly that
// mode. ChangeDisplaySettingsA(NULL, 0) goes back to the desktop's mode by
// taking those windows out of full screen and, on X11, by putting back the
// mode the desktop had before any viewer switched it (x11_desktop_mode). The
// signal handler is told while the display is away from the desktop's mode,
// and an exit handler restores it as well.
// Limits: the primary display only; every change is temporary, as with
// CDS_FULLSCREEN; width and height must both be given; the refresh rate is
// the display's choice; the mode list is SDL's (on Xvfb, only the screen's
// own size).
// Depends on SDL2 and x11_desktop_mode.
#include <cstring>

#include "platform/win32_sdl.h"
#include "platform/x11_desktop_mode.h"

namespace {

using namespace win32_layer;

constexpr int kPrimaryDisplay = 0;

bool modeChosen = false;
SDL_DisplayMode chosenMode;

// The display's mode of the asked size, preferring the asked depth; SDL lists
// the deepest and fastest modes first.
bool FindMode(const DEVMODEA& request, SDL_DisplayMode& found) {
    bool any = false;
    const int count = SDL_GetNumDisplayModes(kPrimaryDisplay);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(kPrimaryDisplay, i, &mode) != 0 ||
            mode.w != static_cast<int>(request.dmPelsWidth) ||
            mode.h != static_cast<int>(request.dmPelsHeight)) {
            continue;
        }
        const bool depthMatches = (request.dmFields & DM_BITSPERPEL) &&
                                  SDL_BITSPERPIXEL(mode.format) == request.dmBitsPerPel;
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

// Puts the layer's popup windows in or out of the chosen full-screen mode.
void ApplyToPopups(bool fullscreen) {
    for (int i = 0; i < kMaxWindows; ++i) {
        WindowRecord* record = WindowAt(i);
        if (!record || !(record->style & WS_POPUP)) {
            continue;
        }
        if (fullscreen) {
            SDL_SetWindowDisplayMode(record->sdlWindow, &chosenMode);
        }
        SDL_SetWindowFullscreen(record->sdlWindow, fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
    }
}

}  // namespace

namespace win32_layer {

bool FullscreenModeFor(SDL_DisplayMode& mode) {
    if (!modeChosen) {
        return false;
    }
    mode = chosenMode;
    return true;
}

}  // namespace win32_layer

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD) {
    if (!mode) {
        if (modeChosen) {
            modeChosen = false;
            ApplyToPopups(false);
            RestoreDesktopMode();
            SetDisplayModeChanged(false);
        }
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (!EnsureVideo()) {
        return DISP_CHANGE_FAILED;
    }
    if ((mode->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) != (DM_PELSWIDTH | DM_PELSHEIGHT)) {
        return DISP_CHANGE_BADMODE;
    }
    SDL_DisplayMode found;
    if (!FindMode(*mode, found)) {
        return DISP_CHANGE_BADMODE;
    }
    chosenMode = found;
    modeChosen = true;
    // SDL's desktop mode is the one current when it started, which another
    // viewer may have switched; on X11 the recorded desktop's mode tells.
    const bool awayFromSdlDesktop = !IsDesktopMode(found);
    SetDisplayModeChanged((OnX11() && RememberDesktopMode(found.w, found.h)) || awayFromSdlDesktop);
    ApplyToPopups(true);
    return DISP_CHANGE_SUCCESSFUL;
}
