// The SDL driver's events and counter.
//
// Events, behind PeekMessageA: first a close request from
// SIGINT / SIGTERM (for the first window, and only while there is one), then
// SDL's pending events translated by event_translation (keys, size,
// activation, close), skipping those that make no message or belong to none
// of the driver's windows. A key event that names no window is for the
// focus window: until the window system reports the focus to SDL, key events
// name none. SDL's own key events at focus changes are sorted out as SDL
// queues them (event_translation's SortFocusKey, through SDL's event
// filter), SDL's releases at a focus loss as they leave the queue. On
// X11 the filter reads the window system's key events (SDL_SYSWMEVENT,
// which it keeps out of the queue) and the keys down at a focus gain
// (XQueryKeymap); it marks keys down in SDL again through the state array
// SDL_GetKeyboardState hands out, which is SDL's own. It also notes the
// window system's focus changes of the driver's windows, which the display
// modes follow.
// No heap allocation of its own.
// Counter, behind QueryPerformanceCounter: CLOCK_MONOTONIC in nanoseconds, so
// the frequency is 1,000,000,000 ticks per second, from an arbitrary origin
// (the system's boot, as on Windows).
// Depends on SDL2, event_translation, Xlib and POSIX clock_gettime.
#include <time.h>

#include <SDL_syswm.h>

#include "platform/sdl/sdl_driver.h"

namespace sdl {
namespace {

FocusKeys focusKeys;

// The modifier state bit of a modifier key, 0 for other keys.
Uint16 ModifierOf(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LCTRL: return KMOD_LCTRL;
    case SDL_SCANCODE_RCTRL: return KMOD_RCTRL;
    case SDL_SCANCODE_LSHIFT: return KMOD_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return KMOD_RSHIFT;
    case SDL_SCANCODE_LALT: return KMOD_LALT;
    case SDL_SCANCODE_RALT: return KMOD_RALT;
    case SDL_SCANCODE_LGUI: return KMOD_LGUI;
    case SDL_SCANCODE_RGUI: return KMOD_RGUI;
    default: return 0;
    }
}

// Undoes SDL's release of keys still down as a window lost the focus, so
// that their real release comes through.
void MarkDownAgain(const SDL_Scancode* scancodes, int count) {
    if (count == 0) {
        return;
    }
    auto* state = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    int modifiers = SDL_GetModState();
    for (int i = 0; i < count; ++i) {
        state[scancodes[i]] = SDL_PRESSED;
        modifiers |= ModifierOf(scancodes[i]);
    }
    SDL_SetModState(static_cast<SDL_Keymod>(modifiers));
}

// X11: the keys down as the window gains the focus.
void ReadKeysDown(Uint32 windowId) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    char down[kSystemKeyCodes / 8] = {};
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        XQueryKeymap(info.info.x11.display, down);
    }
    for (int code = 0; code < kSystemKeyCodes; ++code) {
        focusKeys.downAtGain[code] = (down[code / 8] >> (code % 8)) & 1;
    }
}

// X11: a focus change of one of the driver's windows, of those SDL takes
// (none of a grab's or within the window), noted as it comes: SDL reports
// one only once it has held for a while, and none when the focus came and
// went meanwhile (a window shown and hidden at once). Followed after the
// pump, outside SDL's event handling.
void NoteSystemFocus(const XFocusChangeEvent& change) {
    if (change.mode == NotifyGrab || change.mode == NotifyUngrab ||
        change.detail == NotifyInferior || change.detail == NotifyPointer) {
        return;
    }
    driver::Window* window = WindowFromX11Id(change.window);
    if (window) {
        window->systemFocus = change.type == FocusIn;
        window->systemFocusChanged = true;
    }
}

int SDLCALL SortQueuedEvent(void*, SDL_Event* event) {
    if (event->type == SDL_SYSWMEVENT && event->syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& system = event->syswm.msg->msg.x11.event;
        if (system.type == KeyPress || system.type == KeyRelease) {
            NoteSystemKey(focusKeys, system.type == KeyPress, system.xkey.keycode);
        } else if (system.type == FocusIn || system.type == FocusOut) {
            NoteSystemFocus(system.xfocus);
        }
    } else if (event->type == SDL_WINDOWEVENT &&
               event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        ReadKeysDown(event->window.windowID);
    }
    FocusKeyOutcome outcome;
    SortFocusKey(focusKeys, *event, outcome);
    MarkDownAgain(outcome.markDown, outcome.markCount);
    return outcome.queue && event->type != SDL_SYSWMEVENT;
}

// SDL's own key events of a focus gain come in the pump that reports it.
bool PollSorted(SDL_Event& event) {
    const bool polled = SDL_PollEvent(&event) == 1;
    focusKeys.gainedWindow = 0;
    FollowSystemFocus();
    return polled;
}

}  // namespace

void SortFocusKeys() {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_SetEventFilter(SortQueuedEvent, nullptr);
}

}  // namespace sdl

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
    while (PollSorted(sdlEvent)) {
        event.time = sdlEvent.common.timestamp;
        event.count = 0;
        switch (sdlEvent.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event.target = sdlEvent.key.windowID != 0 ? Target::kWindow : Target::kFocusWindow;
            event.window = WindowFromSdlId(sdlEvent.key.windowID);
            if (sdlEvent.type == SDL_KEYUP && DropRelease(focusKeys, sdlEvent.key)) {
                break;
            }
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
