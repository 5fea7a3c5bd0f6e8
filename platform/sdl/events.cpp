// The SDL driver's events and counter.
//
// Events, behind PeekMessageA: first a close request from
// SIGINT / SIGTERM (for the first window, and only while there is one), then
// SDL's pending events translated by event_translation (keys, size,
// activation, close), skipping those that make no message or belong to none
// of the driver's windows. A key event that names no window is for the
// focus window: until the window system reports the focus to SDL, key events
// name none.
// No heap allocation of its own.
// Counter, behind QueryPerformanceCounter: CLOCK_MONOTONIC in nanoseconds, so
// the frequency is 1,000,000,000 ticks per second, from an arbitrary origin
// (the system's boot, as on Windows).
// Depends on SDL2, event_translation and POSIX clock_gettime.
#include <time.h>

#include "platform/sdl/sdl_driver.h"

namespace driver {

using namespace sdl;

constexpr LONGLONG kNanosecondsPerSecond = 1000000000;

bool NextEvent(Event& event) {
    event = Event{};
    HideReleasedWindow();
    if (AnyWindowOpen() && TakeCloseRequest()) {
        event.target = Target::kFirstWindow;
        event.time = SDL_GetTicks();
        event.messages[0] = {WM_CLOSE, 0, 0};
        event.count = 1;
        return true;
    }
    if (!VideoReady()) {
        return false;
    }
    SDL_Event sdlEvent;
    while (SDL_PollEvent(&sdlEvent)) {
        event.time = sdlEvent.common.timestamp;
        event.count = 0;
        switch (sdlEvent.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event.target = sdlEvent.key.windowID != 0 ? Target::kWindow : Target::kFocusWindow;
            event.window = WindowFromSdlId(sdlEvent.key.windowID);
            if ((event.window || event.target == Target::kFocusWindow) &&
                TranslateKeyEvent(sdlEvent.key, event.messages[0])) {
                event.count = 1;
            }
            break;
        case SDL_WINDOWEVENT:
            event.target = Target::kWindow;
            event.window = WindowFromSdlId(sdlEvent.window.windowID);
            if (event.window) {
                RegainFullscreen(*event.window, sdlEvent.window);
                event.count =
                    TranslateWindowEvent(sdlEvent.window, event.window->track, event.messages);
            }
            break;
        case SDL_QUIT:
            event.target = Target::kFirstWindow;
            event.messages[0] = {WM_CLOSE, 0, 0};
            event.count = 1;
            break;
        default: break;
        }
        if (event.count > 0) {
            return true;
        }
    }
    return false;
}

LONGLONG ReadCounter() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<LONGLONG>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

LONGLONG CounterFrequency() { return kNanosecondsPerSecond; }

}  // namespace driver
