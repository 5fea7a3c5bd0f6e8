// The real Win32 layer's connection to the display: brings SDL's video
// subsystem up on first use (a message box or a window), only on a real
// display, and turns SIGINT / SIGTERM into a close request.
//
// No display: DISPLAY and WAYLAND_DISPLAY unset or empty, SDL failing to
// start its video, or SDL choosing its dummy or offscreen driver (which it
// does when it finds nothing else). The layer then says so once on stderr
// and its window, message-box and display-mode calls fail as Win32's do.
// Signals: while a window is open, SIGINT or SIGTERM becomes a close request
// for it (PeekMessageA delivers it as WM_CLOSE), so the program shuts down
// through its own path and restores the desktop's display mode. With no
// window open, or a second time while the first request is still pending
// (the program is stuck, in a message box say), the signal ends the program
// at once as usual, unless the display mode is switched, which must be
// restored first. A display mode still switched at exit is put back then.
// Depends on SDL2 and POSIX signals.
#include <errno.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/sdl/sdl_driver.h"

namespace win32_layer {
namespace {

enum class VideoState { kUntried, kReady, kAbsent };

VideoState videoState = VideoState::kUntried;
volatile std::sig_atomic_t closeRequested = 0;
volatile std::sig_atomic_t displayModeChanged = 0;
volatile std::sig_atomic_t windowsOpen = 0;

bool Named(const char* value) {
    return value != nullptr && value[0] != '\0';
}

bool FallbackDriver(const char* driver) {
    return driver == nullptr || strcasecmp(driver, "dummy") == 0 ||
           strcasecmp(driver, "offscreen") == 0;
}

void HandleTerminationSignal(int signalNumber) {
    if ((closeRequested || !windowsOpen) && !displayModeChanged) {
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    closeRequested = 1;
}

// Leaves a signal alone when the program was started with it ignored.
void CatchTerminationSignal(int signalNumber) {
    struct sigaction current;
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = HandleTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

// SDL stays up to the end: shutting it down would also unload the GL
// driver before the process ends, for no gain.
void RestoreDesktopModeAtExit() {
    ChangeDisplaySettingsA(NULL, 0);
}

}  // namespace

void Report(const char* format, ...) {
    std::fprintf(stderr, "%s: ", program_invocation_short_name);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

bool VideoReady() {
    return videoState == VideoState::kReady;
}

bool EnsureVideo() {
    if (videoState != VideoState::kUntried) {
        return videoState == VideoState::kReady;
    }
    videoState = VideoState::kAbsent;
    if (!Named(std::getenv("DISPLAY")) && !Named(std::getenv("WAYLAND_DISPLAY"))) {
        Report("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        return false;
    }
    // The layer handles the signals itself, and a closed window is the
    // program's WM_CLOSE, not a quit of its own.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Report("no display: %s", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (FallbackDriver(driver)) {
        Report("no display: SDL offers only its %s video driver", driver ? driver : "(none)");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    videoState = VideoState::kReady;
    CatchTerminationSignal(SIGINT);
    CatchTerminationSignal(SIGTERM);
    std::atexit(RestoreDesktopModeAtExit);
    ApplyCursorVisibility();
    return true;
}

bool TakeCloseRequest() {
    if (!closeRequested) {
        return false;
    }
    closeRequested = 0;
    return true;
}

void SetDisplayModeChanged(bool changed) {
    displayModeChanged = changed ? 1 : 0;
}

void SetWindowsOpen(bool open) {
    windowsOpen = open ? 1 : 0;
}

}  // namespace win32_layer
