// The real Win32 layer's connection to the display: brings SDL's video
// subsystem up on first use (a message box or a window), only on a real
// display, and starts the signal watcher and the tie of box children.
//
// No display: DISPLAY and WAYLAND_DISPLAY unset or empty, SDL failing to
// open the display they name, or SDL choosing its dummy or offscreen driver
// (only when SDL_VIDEODRIVER asks for it: otherwise the layer names the
// drivers of the variables that are set, X11 first as SDL prefers it, so
// that SDL cannot fall back to a driver that shows nothing). The layer then
// says so once on stderr, naming what it looked at, SDL_VIDEODRIVER first
// when that chose the driver (or, when the process
// is out of file descriptors, that instead), and its window,
// message-box and display-mode calls fail as Win32's do. Where no session
// bus runs, it keeps the D-Bus clients of the process and its children from
// starting one. SDL stays up to the end: shutting it down would also unload
// the GL driver before the process ends, for no gain.
// Depends on SDL2, signal_watcher and box_children.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/sdl/box_children.h"
#include "platform/sdl/sdl_driver.h"
#include "platform/sdl/signal_watcher.h"

namespace sdl {
namespace {

enum class VideoState { kUntried, kReady, kAbsent };

VideoState videoState = VideoState::kUntried;

bool Named(const char* value) { return value != nullptr && value[0] != '\0'; }

bool FallbackDriver(const char* driver) {
    return driver == nullptr || strcasecmp(driver, "dummy") == 0 ||
           strcasecmp(driver, "offscreen") == 0;
}

// The drivers for the display variables that are set, as SDL_VIDEODRIVER
// takes them, and the variables as the report of a failure names them. SDL
// takes a driver that SDL_VIDEODRIVER forces over the layer's choice, so the
// report then names that variable first.
void ChooseDrivers(const char* x11, const char* wayland, char* described, std::size_t size) {
    char displays[192];
    if (Named(x11) && Named(wayland)) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
        std::snprintf(displays, sizeof displays, "DISPLAY=\"%s\" or WAYLAND_DISPLAY=\"%s\"", x11,
                      wayland);
    } else if (Named(x11)) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        std::snprintf(displays, sizeof displays, "DISPLAY=\"%s\"", x11);
    } else {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        std::snprintf(displays, sizeof displays, "WAYLAND_DISPLAY=\"%s\"", wayland);
    }
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    if (Named(forced)) {
        std::snprintf(described, size, "SDL_VIDEODRIVER=\"%s\" with %s", forced, displays);
    } else {
        std::snprintf(described, size, "%s", displays);
    }
}

// SDL names no cause when it cannot connect for want of file descriptors
// (as under a low ulimit -n); a display is there all the same. The
// connection needs two.
int DescriptorShortage() {
    int error = 0;
    const int first = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = first >= 0 ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    if (second < 0 && (errno == EMFILE || errno == ENFILE)) {
        error = errno;
    }
    if (second >= 0) {
        close(second);
    }
    if (first >= 0) {
        close(first);
    }
    return error;
}

// With no session bus to find, D-Bus clients (SDL's own, and the helper
// that shows a box on Wayland) start one through dbus-launch where it is
// installed, and that bus outlives the viewer. An address of no known
// transport makes them go without; a bus that runs is still used.
void KeepFromStartingABus() {
    if (Named(std::getenv("DBUS_SESSION_BUS_ADDRESS"))) {
        return;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    char socketPath[4096];
    struct stat info;
    if (Named(runtime) &&
        std::snprintf(socketPath, sizeof socketPath, "%s/bus", runtime) <
            static_cast<int>(sizeof socketPath) &&
        stat(socketPath, &info) == 0 && S_ISSOCK(info.st_mode)) {
        return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace

bool VideoReady() { return videoState == VideoState::kReady; }

}  // namespace sdl

bool driver::StartVideo() {
    using namespace sdl;
    if (videoState != VideoState::kUntried) {
        return videoState == VideoState::kReady;
    }
    videoState = VideoState::kAbsent;
    TieBoxChildren();
    KeepFromStartingABus();
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!Named(x11) && !Named(wayland)) {
        Report(
            "no display: neither DISPLAY nor WAYLAND_DISPLAY is set; the boxes below go "
            "unshown and unanswered");
        return false;
    }
    char described[256];
    ChooseDrivers(x11, wayland, described, sizeof described);
    // The layer handles the signals itself, and a closed window is the
    // program's WM_CLOSE, not a quit of its own.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SDL 2.26 on Wayland emulates the pointer warp it does itself around
    // full screen, while the cursor is hidden, by locking the pointer; where
    // the compositor cannot (mutter has no relative pointer), showing the
    // cursor again unlocks a lock that was never made and crashes. The
    // layer warps no pointer.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_EMULATE_MOUSE_WARP, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const int shortage = DescriptorShortage();
        if (shortage != 0) {
            Report("cannot open %s: %s (%s)", described, std::strerror(shortage), SDL_GetError());
        } else {
            Report("no display: cannot open %s (%s)", described, SDL_GetError());
        }
        return false;
    }
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    if (FallbackDriver(videoDriver)) {
        Report("no display: SDL offers only its %s video driver",
               videoDriver ? videoDriver : "(none)");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    videoState = VideoState::kReady;
    SortFocusKeys();
    WatchSignals();
    ApplyCursorVisibility();
    return true;
}
