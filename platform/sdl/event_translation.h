// SDL2 input and window events as the Win32 messages the viewer's window
// procedure expects: keys as WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN / WM_SYSKEYUP
// for F10, Alt and Alt combinations) with Windows virtual-key codes, and window
// events as WM_SIZE, WM_ACTIVATE and WM_CLOSE.
//
// Pure data translation: no SDL call, no state beyond the WindowTrack the
// caller keeps per window, so a table of events pins it down.
// Limits: keys without a virtual-key code (media keys, ...) give no message;
// the key lParam carries repeat count, context, previous-state and transition
// bits but no hardware scan code; keypad keys are the NUMPAD codes whatever
// the Num Lock state. Depends on SDL2's event types only.
#pragma once

#include <SDL.h>

#include "platform/core/driver.h"

namespace sdl {

// What the translation remembers of a window between its events.
struct WindowTrack {
    bool minimized;
    bool maximized;
    int clientWidth;
    int clientHeight;
};

// The Windows virtual-key code of a key, 0 when it has none. Character keys
// go by the layout's keycode like Windows; those whose keycode is not one of
// Windows' (letters of other scripts, national punctuation) go by the key's
// position on a US keyboard.
UINT VirtualKeyFromKeysym(const SDL_Keysym& keysym);

// A key press, repeat or release as its key message. False (and message
// untouched) for a key without a virtual-key code.
bool TranslateKeyEvent(const SDL_KeyboardEvent& event, TranslatedMessage& message);

// A window event as its messages, in the order Windows sends them; updates
// track. Returns how many of messages it filled (0 for events that make no
// message).
int TranslateWindowEvent(const SDL_WindowEvent& event, WindowTrack& track,
                         TranslatedMessage (&messages)[kMaxMessagesPerEvent]);

}  // namespace sdl
