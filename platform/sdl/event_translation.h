// SDL2 input and window events as the Win32 messages the viewer's window
// procedure expects: keys as WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN / WM_SYSKEYUP
// for F10, Alt and Alt combinations) with Windows virtual-key codes, and window
// events as WM_SIZE, WM_ACTIVATE and WM_CLOSE.
//
// The keypad's keys are its navigation keys (VK_UP, VK_HOME, VK_CLEAR, ...)
// with Num Lock off or Shift held, else VK_NUMPAD0..9 and VK_DECIMAL.
//
// SDL's own key events around focus changes, which Win32 does not send, are
// sorted out as SDL queues them (SortFocusKey): as a window loses the focus
// (or is destroyed) SDL releases every key it holds down, just before it
// reports the loss, and then drops the key's real release as one of a key
// already up; as a window gains the focus it presses the modifiers found
// down and releases keys let go meanwhile, just after it reports the gain.
// Win32 keeps a key down in the program until its real release reaches one
// of its windows, and sends no press for a key that went down before the
// window had the focus. So those releases are dropped as they leave the
// queue and their keys marked down in SDL again, the gain's presses and
// releases are kept out of the queue, and on X11, where the window system
// repeats a held key to whichever window has the focus, the presses of a
// key already down at the gain are dropped until its release, unless the
// program holds it down (a key held across F1 repeats there as before).
//
// Pure data translation: no SDL call, no state beyond the WindowTrack and
// FocusKeys the caller keeps, so a table of events pins it down.
// Limits: keys without a virtual-key code (media keys, ...) give no message;
// the key lParam carries repeat count, context, previous-state and transition
// bits but no hardware scan code; the keypad's Shift gives no fake Shift
// release and press around the key as Windows' does; a key pressed within
// kGainMilliseconds of a focus gain, in the same pump of SDL's and with no
// event between, is taken for SDL's (on Wayland, where no window-system
// event marks the real ones).
// Depends on SDL2's event types only.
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

// What SortFocusKey keeps between events.
constexpr int kMaxReleaseRun = 16;
constexpr Uint32 kGainMilliseconds = 10;
constexpr int kSystemKeyCodes = 256;

// A release queued, with what was known of its key before.
struct QueuedRelease {
    SDL_KeyboardEvent release;
    bool programDown;
    bool fromBefore;
};

struct FocusKeys {
    // The releases queued last, of one window, with nothing between them.
    Uint32 runWindow;
    int runCount;
    QueuedRelease run[kMaxReleaseRun];
    // SDL's releases of a focus loss, still in the queue.
    int droppedCount;
    SDL_KeyboardEvent dropped[kMaxReleaseRun];
    // The window whose focus gain came last, while only its SDL key events
    // followed (0: none), and when; the caller sets it to 0 once SDL's pump
    // that reported the gain is over.
    Uint32 gainedWindow;
    Uint32 gainedAt;
    // X11: the window system's key codes down at the last gain and not
    // released since, and whether the press it reported last is of one.
    bool downAtGain[kSystemKeyCodes];
    bool pressFromBefore;
    // Keys whose presses are dropped until their release; keys the program
    // was last given as pressed.
    bool fromBefore[SDL_NUM_SCANCODES];
    bool programDown[SDL_NUM_SCANCODES];
};

// What becomes of an event SDL is about to queue.
struct FocusKeyOutcome {
    bool queue;  // the event goes into the queue
    // Keys SDL released as a window lost the focus, to be marked down in SDL
    // again.
    int markCount;
    SDL_Scancode markDown[kMaxReleaseRun];
};

void SortFocusKey(FocusKeys& keys, const SDL_Event& event, FocusKeyOutcome& outcome);

// X11: the window system's own key event, which SDL reports (as
// SDL_SYSWMEVENT) before its key event for it. At a gain the caller fills
// downAtGain before SortFocusKey.
void NoteSystemKey(FocusKeys& keys, bool pressed, unsigned keyCode);

// Whether a release taken from the queue is one of SDL's at a focus loss,
// which the program is not given.
bool DropRelease(FocusKeys& keys, const SDL_KeyboardEvent& release);

// A window event as its messages, in the order Windows sends them; updates
// track. Returns how many of messages it filled (0 for events that make no
// message).
int TranslateWindowEvent(const SDL_WindowEvent& event, WindowTrack& track,
                         TranslatedMessage (&messages)[kMaxMessagesPerEvent]);

}  // namespace sdl
