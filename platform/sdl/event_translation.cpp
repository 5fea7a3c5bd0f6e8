// SDL2 key and window events as Win32 key, size, activation and close
// messages, for the real Win32 layer's PeekMessageA. Pure functions over
// SDL's event structures; limits and the mapping rules are in the header.
// Depends on SDL2's event and key definitions only (no SDL call).
#include "platform/sdl/event_translation.h"

namespace sdl {
namespace {

// Bits of a key message's lParam: Alt held, key down before this message, key being released.
constexpr LPARAM kContextBit = LPARAM{1} << 29;
constexpr LPARAM kPreviousStateBit = LPARAM{1} << 30;
constexpr LPARAM kTransitionBit = LPARAM{1} << 31;

// The low word holds the activation state and the high word is nonzero for a minimised window:
// WA_INACTIVE (0) with minimized set gives 0x10000.
WPARAM PackActivation(WORD state, bool minimized) {
    return static_cast<WPARAM>(state) | (static_cast<WPARAM>(minimized ? 1 : 0) << 16);
}

// The US-keyboard punctuation keys, which Windows names by position.
UINT PunctuationKey(SDL_Keycode character) {
    switch (character) {
    case ';': return VK_OEM_1;
    case '=': return VK_OEM_PLUS;
    case ',': return VK_OEM_COMMA;
    case '-': return VK_OEM_MINUS;
    case '.': return VK_OEM_PERIOD;
    case '/': return VK_OEM_2;
    case '`': return VK_OEM_3;
    case '[': return VK_OEM_4;
    case '\\': return VK_OEM_5;
    case ']': return VK_OEM_6;
    case '\'': return VK_OEM_7;
    default: return 0;
    }
}

// The keypad's digit and point keys as the navigation keys they are with
// Num Lock off; 0 for the other keys.
UINT KeypadNavigationKey(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_KP_0: return VK_INSERT;
    case SDL_SCANCODE_KP_1: return VK_END;
    case SDL_SCANCODE_KP_2: return VK_DOWN;
    case SDL_SCANCODE_KP_3: return VK_NEXT;
    case SDL_SCANCODE_KP_4: return VK_LEFT;
    case SDL_SCANCODE_KP_5: return VK_CLEAR;
    case SDL_SCANCODE_KP_6: return VK_RIGHT;
    case SDL_SCANCODE_KP_7: return VK_HOME;
    case SDL_SCANCODE_KP_8: return VK_UP;
    case SDL_SCANCODE_KP_9: return VK_PRIOR;
    case SDL_SCANCODE_KP_PERIOD: return VK_DELETE;
    default: return 0;
    }
}

// Keys that SDL names by scancode: function, editing, cursor, keypad and
// modifier keys.
UINT NonCharacterKey(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return VK_F1 + (scancode - SDL_SCANCODE_F1);
    }
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
        // F13 to F24 do not follow F12 in SDL's scancodes, though they do in Windows' codes, so
        // they need a range of their own: F13 gives VK_F12 + 1.
        return VK_F12 + 1 + (scancode - SDL_SCANCODE_F13);
    }
    // SDL numbers keypad 0 after keypad 9, so only 1 to 9 form a range here and 0 has its own case
    // below. Keypad 3 gives VK_NUMPAD0 + 1 + 2, which is VK_NUMPAD3.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        return VK_NUMPAD0 + 1 + (scancode - SDL_SCANCODE_KP_1);
    }
    switch (scancode) {
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
    }
}

// Character keys whose keycode Windows knows: letters, digits, the control
// characters of Return, Escape, Backspace, Tab, Delete, space and the US
// punctuation.
UINT CharacterKey(SDL_Keycode character) {
    // SDL's letter keycodes are lower case whatever Shift does, while Windows' codes are the
    // capitals, so 'q' becomes 'Q'.
    if (character >= 'a' && character <= 'z') {
        return static_cast<UINT>(character - 'a' + 'A');
    }
    if (character >= '0' && character <= '9') {
        return static_cast<UINT>(character);
    }
    switch (character) {
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_DELETE: return VK_DELETE;
    default: return PunctuationKey(character);
    }
}

// The key at a position of the US layout, for characters Windows has no
// code for.
UINT PositionKey(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return 'A' + (scancode - SDL_SCANCODE_A);
    }
    // The digit 0 comes after 9 in SDL's scancodes, so it is left to the switch.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return '1' + (scancode - SDL_SCANCODE_1);
    }
    switch (scancode) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    default: return 0;
    }
}

}  // namespace

UINT VirtualKeyFromKeysym(const SDL_Keysym& keysym) {
    // A keycode with no character is its scancode with the mask bit set, so clearing that bit
    // gives the scancode back. Delete has a character code without the bit, which is why
    // CharacterKey handles it.
    if (keysym.sym & SDLK_SCANCODE_MASK) {
        const auto scancode = static_cast<SDL_Scancode>(keysym.sym & ~SDLK_SCANCODE_MASK);
        // With Num Lock on, keypad 8 gives VK_NUMPAD8; with Shift held as well, or with Num Lock
        // off, it gives VK_UP.
        const bool keypadDigits = (keysym.mod & KMOD_NUM) && !(keysym.mod & KMOD_SHIFT);
        const UINT navigation = keypadDigits ? 0 : KeypadNavigationKey(scancode);
        return navigation != 0 ? navigation : NonCharacterKey(scancode);
    }
    const UINT key = CharacterKey(keysym.sym);
    // The layout goes first: on a French keyboard the key in the US Q position has keycode 'a' and
    // gives 'A'. A Cyrillic letter matches nothing in CharacterKey, so its position decides.
    return key != 0 ? key : PositionKey(keysym.scancode);
}

bool TranslateKeyEvent(const SDL_KeyboardEvent& event, TranslatedMessage& message) {
    const UINT key = VirtualKeyFromKeysym(event.keysym);
    if (key == 0) {
        return false;
    }
    const bool down = event.type == SDL_KEYDOWN;
    const bool altHeld = (event.keysym.mod & KMOD_ALT) != 0;
    const bool controlHeld = (event.keysym.mod & KMOD_CTRL) != 0;
    // Windows' system keys: F10, Alt itself and Alt combinations, unless
    // Control is held too (AltGr arrives as Control + Alt).
    const bool systemKey = !controlHeld && (key == VK_F10 || key == VK_MENU || altHeld);

    // The low word is a repeat count of 1, because each SDL repeat becomes a message of its own.
    LPARAM lParam = 1;
    // F10 alone is a system key without the context bit, so its first press has lParam 1. Alt is
    // tested by key too, since SDL has already taken it out of the modifiers when it reports its
    // release. Releasing F4 with Alt still held sets all three bits, giving 0xE0000001.
    if (systemKey && (altHeld || key == VK_MENU)) {
        lParam |= kContextBit;
    }
    if (!down || event.repeat) {
        lParam |= kPreviousStateBit;
    }
    if (!down) {
        lParam |= kTransitionBit;
    }
    if (down) {
        message.message = systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN;
    } else {
        message.message = systemKey ? WM_SYSKEYUP : WM_KEYUP;
    }
    message.wParam = key;
    message.lParam = lParam;
    return true;
}

// Must see the events in the order SDL queues them. The releases SDL makes at a focus loss come
// before the loss itself and look like real ones, so each release is let through and remembered
// with its key's earlier state; when the loss arrives, that state is put back and the releases are
// listed for DropRelease.
void SortFocusKey(FocusKeys& keys, const SDL_Event& event, FocusKeyOutcome& outcome) {
    outcome.queue = true;
    outcome.markCount = 0;
    const bool keyEvent = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
    // The subtraction is unsigned, so it holds when the millisecond count wraps: a gain at
    // 0xFFFFFFFE and a key at 3 are 5 apart. A key exactly kGainMilliseconds after the gain still
    // counts.
    const bool ofTheGain = keyEvent && keys.gainedWindow != 0 &&
                           event.key.windowID == keys.gainedWindow && !event.key.repeat &&
                           event.key.timestamp - keys.gainedAt <= kGainMilliseconds;
    // The first event that does not belong to the gain ends it for good, even if another key
    // follows within the time limit.
    if (!ofTheGain) {
        keys.gainedWindow = 0;
    }
    // Only releases, and the loss that explains them, keep the run alive. Anything else in between
    // shows that the earlier releases were not made by a loss.
    if (event.type != SDL_KEYUP &&
        !(event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)) {
        keys.runCount = 0;
    }
    switch (event.type) {
    case SDL_KEYUP: {
        // Leaving before the bookkeeping keeps programDown as it was, since the program is not
        // told of this release.
        if (ofTheGain) {
            outcome.queue = false;
            return;
        }
        const SDL_KeyboardEvent& release = event.key;
        const SDL_Scancode scancode = release.keysym.scancode;
        if (keys.runWindow != release.windowID) {
            keys.runCount = 0;
        }
        keys.runWindow = release.windowID;
        if (keys.runCount < kMaxReleaseRun) {
            // The key's flags are saved before the lines below clear them, so that a focus loss
            // can restore them.
            keys.run[keys.runCount++] = {release, keys.programDown[scancode],
                                         keys.fromBefore[scancode]};
        }
        keys.fromBefore[scancode] = false;
        keys.programDown[scancode] = false;
        return;
    }
    case SDL_KEYDOWN: {
        const SDL_Scancode scancode = event.key.keysym.scancode;
        // The flag comes from NoteSystemKey, called for the same press just before. A key the
        // program already holds is exempt, so its repeats still get through.
        if (keys.pressFromBefore && !keys.programDown[scancode]) {
            keys.fromBefore[scancode] = true;
        }
        // Cleared after one press, so that it cannot mark a later, unrelated key.
        keys.pressFromBefore = false;
        if (ofTheGain || keys.fromBefore[scancode]) {
            outcome.queue = false;
            return;
        }
        keys.programDown[scancode] = true;
        return;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // With W and Shift held, SDL queues both releases and then the loss. Both are copied
            // to dropped, both keys go back to programDown, and both scancodes are returned in
            // markDown. The queued events themselves stay until DropRelease matches them.
            if (keys.runWindow == event.window.windowID) {
                // Both limits matter: dropped may still hold releases of an earlier loss that have
                // not left the queue.
                for (int i = 0; i < keys.runCount && keys.droppedCount < kMaxReleaseRun; ++i) {
                    const QueuedRelease& queued = keys.run[i];
                    const SDL_Scancode scancode = queued.release.keysym.scancode;
                    keys.dropped[keys.droppedCount++] = queued.release;
                    keys.programDown[scancode] = queued.programDown;
                    keys.fromBefore[scancode] = queued.fromBefore;
                    outcome.markDown[outcome.markCount++] = scancode;
                }
            }
            keys.runCount = 0;
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            keys.gainedWindow = event.window.windowID;
            keys.gainedAt = event.window.timestamp;
        }
        return;
    default: return;
    }
}

// Each key code within the table recomputes pressFromBefore, so a release clears it. A release
// also ends the key's downAtGain, which makes its next press an ordinary one.
void NoteSystemKey(FocusKeys& keys, bool pressed, unsigned keyCode) {
    if (keyCode >= kSystemKeyCodes) {
        return;
    }
    keys.pressFromBefore = pressed && keys.downAtGain[keyCode];
    if (!pressed) {
        keys.downAtGain[keyCode] = false;
    }
}

bool DropRelease(FocusKeys& keys, const SDL_KeyboardEvent& release) {
    for (int i = 0; i < keys.droppedCount; ++i) {
        const SDL_KeyboardEvent& dropped = keys.dropped[i];
        // The timestamp tells SDL's release from the real one of the same key, which comes later
        // and must reach the program.
        if (dropped.windowID == release.windowID && dropped.timestamp == release.timestamp &&
            dropped.keysym.scancode == release.keysym.scancode) {
            // The last entry fills the gap, as order does not matter to the search. Removing the
            // match means it can drop only one release.
            keys.dropped[i] = keys.dropped[--keys.droppedCount];
            return true;
        }
    }
    return false;
}

int TranslateWindowEvent(const SDL_WindowEvent& event, WindowTrack& track,
                         TranslatedMessage (&messages)[kMaxMessagesPerEvent]) {
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The size is stored even while minimised, because the restore message reports it.
        track.clientWidth = event.data1;
        track.clientHeight = event.data2;
        if (track.minimized) {
            return 0;
        }
        messages[0] = {WM_SIZE,
                       static_cast<WPARAM>(track.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED),
                       MAKELPARAM(track.clientWidth, track.clientHeight)};
        return 1;
    case SDL_WINDOWEVENT_MINIMIZED:
        // A repeated minimise event gives no second pair of messages.
        if (track.minimized) {
            return 0;
        }
        track.minimized = true;
        // Windows reports a minimised client area as 0 x 0; track keeps the real size, so a window
        // of 800 x 600 is restored with 800 x 600.
        messages[0] = {WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0)};
        messages[1] = {WM_ACTIVATE, PackActivation(WA_INACTIVE, true), 0};
        return 2;
    case SDL_WINDOWEVENT_MAXIMIZED:
        // The new size follows as its own size event.
        track.maximized = true;
        return 0;
    case SDL_WINDOWEVENT_RESTORED:
        track.maximized = false;
        // Leaving the maximised state alone gives no message here; a change of size is reported by
        // its own event.
        if (!track.minimized) {
            return 0;
        }
        track.minimized = false;
        messages[0] = {WM_SIZE, SIZE_RESTORED, MAKELPARAM(track.clientWidth, track.clientHeight)};
        messages[1] = {WM_ACTIVATE, PackActivation(WA_ACTIVE, false), 0};
        return 2;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Focus events are passed on whatever was sent before, so a minimised window that then
        // loses the focus gets a second WA_INACTIVE, again with the minimised word set.
        messages[0] = {WM_ACTIVATE, PackActivation(WA_ACTIVE, track.minimized), 0};
        return 1;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        messages[0] = {WM_ACTIVATE, PackActivation(WA_INACTIVE, track.minimized), 0};
        return 1;
    case SDL_WINDOWEVENT_CLOSE: messages[0] = {WM_CLOSE, 0, 0}; return 1;
    default: return 0;
    }
}

}  // namespace sdl
