// SDL events as the Win32 messages the viewer's window procedure reads.
#include "platform/sdl/event_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sdl;

namespace {

// Every case in the tests below gets its keysym from here. The braces zero the fields that are not
// set, so a case differs from another only in the keycode, scancode and modifiers it names.
SDL_Keysym Keysym(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    SDL_Keysym keysym{};
    keysym.sym = sym;
    keysym.scancode = scancode;
    keysym.mod = mod;
    return keysym;
}

// With the scancode unknown, the code has to come from the keycode alone. Cases that depend on the
// key's position or on Num Lock call Keysym directly. The overload further down that takes an
// event type and a scancode builds a whole SDL_Event instead.
SDL_Keysym Key(SDL_Keycode sym) { return Keysym(sym, SDL_SCANCODE_UNKNOWN); }

// One row of the table. GoogleTest makes the name part of the test's name, so it must be unique in
// its table and hold only letters, digits and underscores. A virtualKey of 0 means that the key
// has no Windows code.
struct KeyCase {
    const char* name;
    SDL_Keysym keysym;
    UINT virtualKey;
};

class VirtualKeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeyTable, MapsToTheWindowsCode) {
    EXPECT_EQ(VirtualKeyFromKeysym(GetParam().keysym), GetParam().virtualKey);
}

// The keys the viewer reads, then the rest of a PC keyboard.
const KeyCase kKeyCases[] = {
    {"Escape", Key(SDLK_ESCAPE), 0x1B},
    {"Up", Key(SDLK_UP), 0x26},
    {"Down", Key(SDLK_DOWN), 0x28},
    {"Q", Key(SDLK_q), 0x51},
    {"F1", Key(SDLK_F1), 0x70},
    {"A", Key(SDLK_a), 'A'},
    {"Z", Key(SDLK_z), 'Z'},
    {"Digit0", Key(SDLK_0), '0'},
    {"Digit9", Key(SDLK_9), '9'},
    {"Return", Key(SDLK_RETURN), 0x0D},
    {"KeypadEnter", Key(SDLK_KP_ENTER), 0x0D},
    {"Space", Key(SDLK_SPACE), 0x20},
    {"Backspace", Key(SDLK_BACKSPACE), 0x08},
    {"Tab", Key(SDLK_TAB), 0x09},
    {"Delete", Key(SDLK_DELETE), 0x2E},
    {"Insert", Key(SDLK_INSERT), 0x2D},
    {"Home", Key(SDLK_HOME), 0x24},
    {"End", Key(SDLK_END), 0x23},
    {"PageUp", Key(SDLK_PAGEUP), 0x21},
    {"PageDown", Key(SDLK_PAGEDOWN), 0x22},
    {"Left", Key(SDLK_LEFT), 0x25},
    {"Right", Key(SDLK_RIGHT), 0x27},
    {"F10", Key(SDLK_F10), 0x79},
    {"F12", Key(SDLK_F12), 0x7B},
    {"F13", Key(SDLK_F13), 0x7C},
    {"F24", Key(SDLK_F24), 0x87},
    {"LeftShift", Key(SDLK_LSHIFT), 0x10},
    {"RightShift", Key(SDLK_RSHIFT), 0x10},
    {"LeftControl", Key(SDLK_LCTRL), 0x11},
    {"RightControl", Key(SDLK_RCTRL), 0x11},
    {"LeftAlt", Key(SDLK_LALT), 0x12},
    {"RightAlt", Key(SDLK_RALT), 0x12},
    {"LeftWindows", Key(SDLK_LGUI), 0x5B},
    {"RightWindows", Key(SDLK_RGUI), 0x5C},
    {"Menu", Key(SDLK_APPLICATION), 0x5D},
    {"CapsLock", Key(SDLK_CAPSLOCK), 0x14},
    {"NumLock", Key(SDLK_NUMLOCKCLEAR), 0x90},
    {"ScrollLock", Key(SDLK_SCROLLLOCK), 0x91},
    {"Pause", Key(SDLK_PAUSE), 0x13},
    {"PrintScreen", Key(SDLK_PRINTSCREEN), 0x2C},
    {"Keypad0", Keysym(SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM), 0x60},
    {"Keypad1", Keysym(SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NUM), 0x61},
    {"Keypad9", Keysym(SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NUM), 0x69},
    {"KeypadPeriod", Keysym(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM), 0x6E},
    // Num Lock off, or Shift held with it on: the navigation keys.
    {"Keypad8NumLockOff", Key(SDLK_KP_8), 0x26},
    {"Keypad2NumLockOff", Key(SDLK_KP_2), 0x28},
    {"Keypad4NumLockOff", Key(SDLK_KP_4), 0x25},
    {"Keypad6NumLockOff", Key(SDLK_KP_6), 0x27},
    {"Keypad7NumLockOff", Key(SDLK_KP_7), 0x24},
    {"Keypad1NumLockOff", Key(SDLK_KP_1), 0x23},
    {"Keypad9NumLockOff", Key(SDLK_KP_9), 0x21},
    {"Keypad3NumLockOff", Key(SDLK_KP_3), 0x22},
    {"Keypad0NumLockOff", Key(SDLK_KP_0), 0x2D},
    {"KeypadPeriodNumLockOff", Key(SDLK_KP_PERIOD), 0x2E},
    {"Keypad5NumLockOff", Key(SDLK_KP_5), 0x0C},
    {"Keypad8ShiftedNumLockOn", Keysym(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM | KMOD_LSHIFT), 0x26},
    {"Keypad8ShiftedNumLockOff", Keysym(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_LSHIFT), 0x26},
    {"KeypadEnterNumLockOn", Keysym(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM), 0x0D},
    {"KeypadPlusNumLockOff", Key(SDLK_KP_PLUS), 0x6B},
    {"KeypadDivide", Key(SDLK_KP_DIVIDE), 0x6F},
    {"KeypadMultiply", Key(SDLK_KP_MULTIPLY), 0x6A},
    {"KeypadMinus", Key(SDLK_KP_MINUS), 0x6D},
    {"KeypadPlus", Key(SDLK_KP_PLUS), 0x6B},
    {"Semicolon", Key(SDLK_SEMICOLON), 0xBA},
    {"Equals", Key(SDLK_EQUALS), 0xBB},
    {"Comma", Key(SDLK_COMMA), 0xBC},
    {"Minus", Key(SDLK_MINUS), 0xBD},
    {"Period", Key(SDLK_PERIOD), 0xBE},
    {"Slash", Key(SDLK_SLASH), 0xBF},
    {"Grave", Key(SDLK_BACKQUOTE), 0xC0},
    {"LeftBracket", Key(SDLK_LEFTBRACKET), 0xDB},
    {"Backslash", Key(SDLK_BACKSLASH), 0xDC},
    {"RightBracket", Key(SDLK_RIGHTBRACKET), 0xDD},
    {"Apostrophe", Key(SDLK_QUOTE), 0xDE},
    // Other layouts: a letter goes by the layout, a character Windows has no
    // code for by the key's US position.
    {"AzertyAOnTheQKey", Keysym(SDLK_a, SDL_SCANCODE_Q), 'A'},
    {"GermanUUmlaut", Keysym(0xFC, SDL_SCANCODE_LEFTBRACKET), 0xDB},
    {"CyrillicShortIOnTheQKey", Keysym(0x439, SDL_SCANCODE_Q), 'Q'},
    {"CyrillicOnDigit5", Keysym(0x441, SDL_SCANCODE_5), '5'},
    {"IsoLessThanKey", Keysym('<', SDL_SCANCODE_NONUSBACKSLASH), 0xE2},
    {"IsoHashKey", Keysym('#', SDL_SCANCODE_NONUSHASH), 0xDC},
    // Keys without a code give none.
    {"MediaPlay", Key(SDLK_AUDIOPLAY), 0},
    {"VolumeUp", Key(SDLK_VOLUMEUP), 0},
    {"Unknown", Keysym(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), 0},
    {"ForeignCharacterAtNoKnownPosition", Keysym(0x439, SDL_SCANCODE_INTERNATIONAL1), 0},
};

// Makes one test of each row, named after it, such as
// Keys/VirtualKeyTable.MapsToTheWindowsCode/Escape, so a single key can be run with a filter. A
// new row in the table needs no other change.
INSTANTIATE_TEST_SUITE_P(Keys, VirtualKeyTable, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

// The window procedure indexes a 256-entry table with the code: no key of
// any kind may give a code outside it.
TEST(VirtualKeyRange, EveryKeyFitsTheKeyTable) {
    // Three sweeps fill the list: each scancode turned into a keycode, each scancode as a bare
    // position, and the characters below 0x3000. With 512 scancodes that makes 2 * 512 + 12288 =
    // 13312 keysyms.
    std::vector<SDL_Keysym> keys;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        // SDL_SCANCODE_TO_KEYCODE sets bit 30 of the scancode, the form SDL uses for keys without
        // a character, such as the arrows and the function keys. Scancodes that belong to no key
        // are swept too.
        keys.push_back(Keysym(SDL_SCANCODE_TO_KEYCODE(scancode), SDL_SCANCODE_UNKNOWN));
        // 0x439 is a Cyrillic letter without a Windows code of its own, so the result rests on the
        // scancode, as in the CyrillicShortIOnTheQKey row, where it gives 'Q'.
        keys.push_back(Keysym(0x439, static_cast<SDL_Scancode>(scancode)));
    }
    // Covers the keycodes that are plain characters, most of which lie outside ASCII. A
    // translation that handed the character through would give 0x439 here, well past the 256
    // entries.
    for (SDL_Keycode character = 0; character < 0x3000; ++character) {
        keys.push_back(Keysym(character, SDL_SCANCODE_UNKNOWN));
    }
    int delivered = 0;
    for (const SDL_Keysym& keysym : keys) {
        const UINT key = VirtualKeyFromKeysym(keysym);
        // The keycode and scancode are printed because the loop runs over thousands of keysyms and
        // a failure would otherwise not say which one broke the limit.
        EXPECT_LT(key, 256u) << "keycode " << keysym.sym << " scancode " << keysym.scancode;
        delivered += key != 0;
    }
    // Without this a translation that gave 0 for everything would pass the range check. The count
    // is of keysyms and not of different codes: Q adds one as the character 'q' and more through
    // its position.
    EXPECT_GT(delivered, 150);
}

// The state follows from the type, so the two cannot disagree. The scancode stays unknown and the
// window and time stay 0; the focus tests, which need them, fill them in through Key below.
SDL_KeyboardEvent KeyEvent(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_KeyboardEvent event{};
    event.type = type;
    event.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.repeat = repeat;
    event.keysym = Keysym(sym, SDL_SCANCODE_UNKNOWN, mod);
    return event;
}

// Flags of a key message's lParam: Alt held, key already down before, key going up. The low bits
// hold the repeat count, 1 in each case here, so a plain release is 1 | kPrevious | kReleased =
// 0xC0000001, and with Alt 0xE0000001.
constexpr LPARAM kContext = LPARAM{1} << 29;
constexpr LPARAM kPrevious = LPARAM{1} << 30;
// The shift is done on an LPARAM because 1 << 31 on an int gives a negative number, which would
// set all the upper bits when widened to 64 bits.
constexpr LPARAM kReleased = LPARAM{1} << 31;

// The event's modifiers are those SDL reports with the event, so a key that is itself Alt can come
// with or without KMOD_LALT.
struct KeyMessageCase {
    const char* name;
    SDL_KeyboardEvent event;
    TranslatedMessage expected;
};

class KeyMessageTable : public testing::TestWithParam<KeyMessageCase> {};

TEST_P(KeyMessageTable, GivesTheKeyMessage) {
    TranslatedMessage message{};
    // Stops the case when no message is made, since the comparisons that follow would then only
    // report the zeros set above.
    ASSERT_TRUE(TranslateKeyEvent(GetParam().event, message));
    EXPECT_EQ(message.message, GetParam().expected.message);
    EXPECT_EQ(message.wParam, GetParam().expected.wParam);
    EXPECT_EQ(message.lParam, GetParam().expected.lParam);
}

// The rows fix when a key counts as a system key: with Alt held, for Alt itself and for F10, which
// alone goes without the context flag. AltReleased has no modifier left in its event, so the key
// must decide there. Right Alt alone counts as Alt (AltUpReleased), but together with Control it
// is AltGr and gives a plain WM_KEYDOWN.
const KeyMessageCase kKeyMessageCases[] = {
    {"UpPressed", KeyEvent(SDL_KEYDOWN, SDLK_UP), {WM_KEYDOWN, 0x26, 1}},
    {"UpRepeated", KeyEvent(SDL_KEYDOWN, SDLK_UP, KMOD_NONE, 1), {WM_KEYDOWN, 0x26, 1 | kPrevious}},
    {"UpReleased", KeyEvent(SDL_KEYUP, SDLK_UP), {WM_KEYUP, 0x26, 1 | kPrevious | kReleased}},
    {"EscapePressed", KeyEvent(SDL_KEYDOWN, SDLK_ESCAPE), {WM_KEYDOWN, 0x1B, 1}},
    {"ShiftedQ", KeyEvent(SDL_KEYDOWN, SDLK_q, KMOD_LSHIFT), {WM_KEYDOWN, 'Q', 1}},
    {"ControlQ", KeyEvent(SDL_KEYDOWN, SDLK_q, KMOD_LCTRL), {WM_KEYDOWN, 'Q', 1}},
    {"F10Pressed", KeyEvent(SDL_KEYDOWN, SDLK_F10), {WM_SYSKEYDOWN, 0x79, 1}},
    {"F10Released", KeyEvent(SDL_KEYUP, SDLK_F10), {WM_SYSKEYUP, 0x79, 1 | kPrevious | kReleased}},
    {"AltPressed",
     KeyEvent(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT),
     {WM_SYSKEYDOWN, 0x12, 1 | kContext}},
    {"AltReleased",
     KeyEvent(SDL_KEYUP, SDLK_LALT),
     {WM_SYSKEYUP, 0x12, 1 | kContext | kPrevious | kReleased}},
    {"AltF4", KeyEvent(SDL_KEYDOWN, SDLK_F4, KMOD_LALT), {WM_SYSKEYDOWN, 0x73, 1 | kContext}},
    {"AltUpReleased",
     KeyEvent(SDL_KEYUP, SDLK_UP, KMOD_RALT),
     {WM_SYSKEYUP, 0x26, 1 | kContext | kPrevious | kReleased}},
    {"AltGrQ", KeyEvent(SDL_KEYDOWN, SDLK_q, KMOD_LCTRL | KMOD_RALT), {WM_KEYDOWN, 'Q', 1}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyMessageTable, testing::ValuesIn(kKeyMessageCases),
                         [](const testing::TestParamInfo<KeyMessageCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KeyMessage, KeyWithoutCodeGivesNoMessage) {
    // Arbitrary values that no translation would leave by chance: when TranslateKeyEvent returns
    // false it must not have touched the message, which the three checks below confirm.
    TranslatedMessage message{0x1234, 5, 6};
    EXPECT_FALSE(TranslateKeyEvent(KeyEvent(SDL_KEYDOWN, SDLK_AUDIOPLAY), message));
    EXPECT_EQ(message.message, 0x1234u);
    EXPECT_EQ(message.wParam, 5u);
    EXPECT_EQ(message.lParam, 6);
}

// ---- SDL's own key events at focus changes ------------------------------

constexpr Uint32 kWindow = 7;
// A second window, for events that name another window than the focus change does or than the
// key's own press did.
constexpr Uint32 kOtherWindow = 8;

// Builds a key event for the focus tests. The time matters: a release stamped with the same time
// as a loss that follows it can be SDL's own, while one stamped earlier is the user's.
SDL_Event Key(Uint32 type, SDL_Scancode scancode, Uint32 time, Uint32 window = kWindow,
              Uint8 repeat = 0) {
    SDL_Event event{};
    event.key = KeyEvent(type, SDL_SCANCODE_TO_KEYCODE(scancode), KMOD_NONE, repeat);
    // KeyEvent leaves the scancode unknown, but it has to be set here: Describe names keys by it
    // and the marked keys are compared by it. The keycode is only the scancode with bit 30 set, so
    // Q does not become SDLK_q.
    event.key.keysym.scancode = scancode;
    event.key.windowID = window;
    event.key.timestamp = time;
    return event;
}

SDL_Event Focus(SDL_WindowEventID id, Uint32 time, Uint32 window = kWindow) {
    SDL_Event event{};
    event.window.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<Uint8>(id);
    event.window.windowID = window;
    event.window.timestamp = time;
    return event;
}

// Stands for the window system's event by its type alone. The key it is about travels in the
// FocusStep's keyCode, which Sort hands to NoteSystemKey.
SDL_Event SystemEvent() {
    SDL_Event event{};
    event.type = SDL_SYSWMEVENT;
    return event;
}

// What the program is given, in order, as the events go into SDL's queue
// and leave it, and the keys marked down in SDL again.
struct Sorted {
    // Texts made by Describe, such as "down Up", for the events left after both rounds of
    // dropping.
    std::vector<std::string> given;
    // The scancodes from every step's outcome, one after the other, so their order and any repeats
    // show in the comparison.
    std::vector<SDL_Scancode> markedDown;
};

// The text leaves out the window and the time, so a key of kOtherWindow reads like one of kWindow.
// A repeat ends in " again", as in "down F1 again". A window event other than a gain reads "lost",
// which is enough because the tests queue only gains and losses.
std::string Describe(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        return std::string(event.type == SDL_KEYDOWN ? "down " : "up ") +
               SDL_GetScancodeName(event.key.keysym.scancode) + (event.key.repeat ? " again" : "");
    }
    if (event.type == SDL_WINDOWEVENT) {
        return event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? "gained" : "lost";
    }
    return "other";
}

// One step: an event SDL queues, the end of SDL's pump, or the window
// system's key (X11) before SDL's event for it.
struct FocusStep {
    // The enumerator kPumpEnd is reached as FocusStep::kPumpEnd; the bare name is the ready-made
    // step declared below, which the tests put in their lists.
    enum Kind { kEvent, kPumpEnd, kSystemPress, kSystemRelease } kind;
    SDL_Event event;
    // The window system's own key number, not an SDL scancode. It is read only for the two system
    // kinds and is 0 in the others.
    unsigned keyCode;
};

FocusStep Queued(const SDL_Event& event) { return {FocusStep::kEvent, event, 0}; }
const FocusStep kPumpEnd = {FocusStep::kPumpEnd, {}, 0};
// A test puts this directly before the SDL event for the same key, because that order is what
// tells a real key from one SDL made up. The code has to be the one the key has in FocusKeys'
// tables, such as 9 for Escape.
FocusStep SystemPress(unsigned code) { return {FocusStep::kSystemPress, SystemEvent(), code}; }
FocusStep SystemRelease(unsigned code) { return {FocusStep::kSystemRelease, SystemEvent(), code}; }

// The events go into the queue in steps; the queue is read at each pump's
// end, as the driver does.
Sorted Sort(FocusKeys& keys, const std::vector<FocusStep>& steps) {
    Sorted sorted;
    std::vector<SDL_Event> queue;
    // Releases are judged a second time when the queue is read. When a release is sorted, the loss
    // that shows it to be SDL's own has not come yet, so it is queued first and DropRelease takes
    // it out here. Reading at once after each step would let it through.
    auto read = [&] {
        for (const SDL_Event& event : queue) {
            if (!(event.type == SDL_KEYUP && DropRelease(keys, event.key))) {
                sorted.given.push_back(Describe(event));
            }
        }
        queue.clear();
    };
    for (const FocusStep& step : steps) {
        switch (step.kind) {
        case FocusStep::kPumpEnd:
            // Closes the time in which keys are taken for SDL's own after a gain: what comes after
            // the pump is the user's. KeysOfTheGainAreDropped relies on it for the Q pressed at
            // 102, after a gain at 100.
            keys.gainedWindow = 0;
            read();
            // A pump's end carries no event, so it must not reach SortFocusKey below.
            continue;
        case FocusStep::kSystemPress:
        case FocusStep::kSystemRelease:
            // Noted before the step's event is sorted, so that the SDL key event in the next step
            // is judged with the system key already known.
            NoteSystemKey(keys, step.kind == FocusStep::kSystemPress, step.keyCode);
            break;
        case FocusStep::kEvent: break;
        }
        FocusKeyOutcome outcome;
        SortFocusKey(keys, step.event, outcome);
        // Only the first markCount entries of markDown belong to this outcome.
        sorted.markedDown.insert(sorted.markedDown.end(), outcome.markDown,
                                 outcome.markDown + outcome.markCount);
        // The system events are sorted like the others but never queued, so they do not show up in
        // the given texts.
        if (outcome.queue && step.event.type != SDL_SYSWMEVENT) {
            queue.push_back(step.event);
        }
    }
    // Reads what is left when the steps do not end with kPumpEnd, as in
    // DestroyedWindowsReleasesAreDroppedToo. After a final kPumpEnd the queue is empty and this
    // adds nothing.
    read();
    return sorted;
}

using Names = std::vector<std::string>;

// SDL releases the held keys just before reporting the loss (as seen with
// SDL 2.26 on X11 and Wayland): the program keeps them down, and SDL is to
// take them for down so that their real release comes through.
TEST(FocusKeys, HeldKeysStayDownWhenTheFocusGoes) {
    FocusKeys keys{};
    // Both releases at 500 carry the time of the loss and vanish, while the one at 1200 has no
    // loss after it and arrives. Left Shift has no press in the steps, yet it is marked down too:
    // the release and the loss are enough for that.
    const Sorted sorted = Sort(keys, {Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_UP, 100)), kPumpEnd,
                                      Queued(Key(SDL_KEYUP, SDL_SCANCODE_UP, 500)),
                                      Queued(Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT, 500)),
                                      Queued(Focus(SDL_WINDOWEVENT_FOCUS_LOST, 500)), kPumpEnd,
                                      Queued(Focus(SDL_WINDOWEVENT_FOCUS_GAINED, 900)), kPumpEnd,
                                      Queued(Key(SDL_KEYUP, SDL_SCANCODE_UP, 1200)), kPumpEnd});
    EXPECT_EQ(sorted.given, (Names{"down Up", "lost", "gained", "up Up"}));
    EXPECT_EQ(sorted.markedDown, (std::vector<SDL_Scancode>{SDL_SCANCODE_UP, SDL_SCANCODE_LSHIFT}));
}

// A window destroyed with keys down (F1's rebuild) loses the focus the same
// way; its releases name it.
TEST(FocusKeys, DestroyedWindowsReleasesAreDroppedToo) {
    FocusKeys keys{};
    // The press names kWindow but the release and the loss name kOtherWindow, so the release has
    // to be matched with the loss and not with the window of the press.
    const Sorted sorted =
        Sort(keys, {Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_F1, 100)),
                    Queued(Key(SDL_KEYUP, SDL_SCANCODE_F1, 300, kOtherWindow)),
                    Queued(Focus(SDL_WINDOWEVENT_FOCUS_LOST, 300, kOtherWindow))});
    EXPECT_EQ(sorted.given, (Names{"down F1", "lost"}));
    EXPECT_EQ(sorted.markedDown, (std::vector<SDL_Scancode>{SDL_SCANCODE_F1}));
}

// The user's releases reach the program in their place among the events,
// whatever follows them.
TEST(FocusKeys, RealReleasesKeepTheirOrder) {
    FocusKeys keys{};
    // Each release has its own reason to stay: Up, Q and Down are older than the loss at 160, A
    // has the window system's event right before it, B names another window than the loss, and
    // Escape comes after it.
    const Sorted sorted = Sort(keys, {Queued(Key(SDL_KEYUP, SDL_SCANCODE_UP, 100)),
                                      Queued(Key(SDL_KEYUP, SDL_SCANCODE_Q, 100)),
                                      Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_DOWN, 101)),
                                      Queued(Key(SDL_KEYUP, SDL_SCANCODE_DOWN, 150)),
                                      SystemPress(38), Queued(Key(SDL_KEYUP, SDL_SCANCODE_A, 160)),
                                      Queued(Key(SDL_KEYUP, SDL_SCANCODE_B, 160, kOtherWindow)),
                                      Queued(Focus(SDL_WINDOWEVENT_FOCUS_LOST, 160)), kPumpEnd,
                                      Queued(Key(SDL_KEYUP, SDL_SCANCODE_ESCAPE, 170)), kPumpEnd});
    EXPECT_EQ(sorted.given, (Names{"up Up", "up Q", "down Down", "up Down", "up A", "up B", "lost",
                                   "up Escape"}));
    EXPECT_TRUE(sorted.markedDown.empty());
}

// After reporting a gain SDL presses the modifiers found down and releases
// keys let go meanwhile; Win32 sends neither. A real key after the pump, or
// after the window system's event for it, is the user's.
TEST(FocusKeys, KeysOfTheGainAreDropped) {
    FocusKeys keys{};
    // Four gains, each trying a different limit. After the one at 100, Left Shift and Up are
    // dropped, but Q follows the pump's end. After 200, Q has the system's press before it. After
    // 300, A comes one millisecond past kGainMilliseconds. After 400, B names another window.
    const Sorted sorted =
        Sort(keys, {Queued(Focus(SDL_WINDOWEVENT_FOCUS_GAINED, 100)),
                    Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, 100)),
                    Queued(Key(SDL_KEYUP, SDL_SCANCODE_UP, 101)), kPumpEnd,
                    Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_Q, 102)),
                    Queued(Focus(SDL_WINDOWEVENT_FOCUS_GAINED, 200)), SystemPress(24),
                    Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_Q, 200)),
                    Queued(Focus(SDL_WINDOWEVENT_FOCUS_GAINED, 300)),
                    Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_A, 300 + kGainMilliseconds + 1)),
                    Queued(Focus(SDL_WINDOWEVENT_FOCUS_GAINED, 400)),
                    Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_B, 400, kOtherWindow)), kPumpEnd});
    EXPECT_EQ(sorted.given, (Names{"gained", "down Q", "gained", "down Q", "gained", "down A",
                                   "gained", "down B"}));
}

// X11 repeats a held key to the window that has the focus: a key already
// down at the gain (Escape that answered the start box) gives no press
// until it is released, unless the program holds it down itself.
TEST(FocusKeys, KeyDownBeforeTheGainGivesNoPressUntilReleased) {
    constexpr unsigned kEscapeCode = 9;
    constexpr unsigned kF1Code = 67;
    FocusKeys keys{};
    // Set by hand, as if the keyboard had been looked at when the focus came. downAtGain is
    // indexed by the window system's key code and programDown by SDL's scancode, so F1 is entry 67
    // in one and SDL_SCANCODE_F1 in the other.
    keys.downAtGain[kEscapeCode] = true;
    keys.downAtGain[kF1Code] = true;
    keys.programDown[SDL_SCANCODE_F1] = true;
    const Sorted sorted = Sort(
        keys,
        {Queued(Focus(SDL_WINDOWEVENT_FOCUS_GAINED, 100)), kPumpEnd, SystemPress(kEscapeCode),
         Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 130)), kPumpEnd, SystemPress(kEscapeCode),
         Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 170, kWindow, 1)), SystemPress(kF1Code),
         Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_F1, 175, kWindow, 1)), SystemRelease(kEscapeCode),
         Queued(Key(SDL_KEYUP, SDL_SCANCODE_ESCAPE, 200)), SystemPress(kEscapeCode),
         Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 300)), kPumpEnd});
    // Escape's press at 130 and repeat at 170 are dropped. Its release at 200 is given although
    // the program saw no press, and it ends the hold, so the press at 300 counts. F1's repeat
    // passes because the program already has F1 down.
    EXPECT_EQ(sorted.given, (Names{"gained", "down F1 again", "up Escape", "down Escape"}));
}

// The window system moves the focus away and back while Escape is still
// down from before: SDL's release at the loss leaves it a key from before.
TEST(FocusKeys, KeyFromBeforeStaysSoAcrossAFocusLoss) {
    constexpr unsigned kEscapeCode = 9;
    FocusKeys keys{};
    keys.downAtGain[kEscapeCode] = true;
    const Sorted sorted = Sort(
        keys, {Queued(Focus(SDL_WINDOWEVENT_FOCUS_GAINED, 100)), kPumpEnd, SystemPress(kEscapeCode),
               Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 130)),
               Queued(Key(SDL_KEYUP, SDL_SCANCODE_ESCAPE, 131)),
               Queued(Focus(SDL_WINDOWEVENT_FOCUS_LOST, 131)),
               Queued(Focus(SDL_WINDOWEVENT_FOCUS_GAINED, 131)), kPumpEnd, SystemPress(kEscapeCode),
               Queued(Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 170, kWindow, 1)), kPumpEnd});
    // The release at 131 shares its time with the loss, so it is not the user's and must not clear
    // Escape's entry. If it did, the repeat at 170 would show up at the end as "down Escape
    // again".
    EXPECT_EQ(sorted.given, (Names{"gained", "lost", "gained"}));
}

// ---- Window events ------------------------------------------------------

struct Step {
    SDL_WindowEventID event;
    // The new width and height for SDL_WINDOWEVENT_SIZE_CHANGED; the other events that give a
    // message here pass 0 for both.
    int data1;
    int data2;
    // The messages in the order they must come; an empty list means that the event must give none.
    std::vector<TranslatedMessage> expected;
};

// WM_ACTIVATE keeps the activation state in the low word of wParam and the minimised flag in the
// high word. WA_INACTIVE is 0, so a minimised window's loss gives 0x10000.
constexpr WPARAM kMinimizedFlag = WPARAM{1} << 16;

// Packs a client size as WM_SIZE does, width in the low word and height in the high word: 800 x
// 600 gives 0x02580320. It holds for widths below 65536 and heights below 32768.
LPARAM Size(int width, int height) { return static_cast<LPARAM>((height << 16) | width); }

// Feeds one event through the translation and returns its messages. The track is changed in place,
// so a call's result depends on the calls made before it with the same track.
std::vector<TranslatedMessage> Run(WindowTrack& track, SDL_WindowEventID id, int data1, int data2) {
    SDL_WindowEvent event{};
    event.type = SDL_WINDOWEVENT;
    event.event = static_cast<Uint8>(id);
    event.data1 = data1;
    event.data2 = data2;
    TranslatedMessage messages[kMaxMessagesPerEvent];
    const int count = TranslateWindowEvent(event, track, messages);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, kMaxMessagesPerEvent);
    return std::vector<TranslatedMessage>(messages, messages + count);
}

void ExpectSequence(const std::vector<Step>& steps) {
    // One track serves all the steps, starting as a plain 640 x 480 window. That size comes back
    // in MinimiseAndRestore, where no step sets another.
    WindowTrack track{false, false, 640, 480};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        const std::vector<TranslatedMessage> got =
            Run(track, steps[i].event, steps[i].data1, steps[i].data2);
        // A differing count ends the whole sequence: the loop below would read past the end of the
        // expected messages, and the later steps build on this one.
        ASSERT_EQ(got.size(), steps[i].expected.size());
        for (std::size_t m = 0; m < got.size(); ++m) {
            EXPECT_EQ(got[m].message, steps[i].expected[m].message) << "message " << m;
            EXPECT_EQ(got[m].wParam, steps[i].expected[m].wParam) << "message " << m;
            EXPECT_EQ(got[m].lParam, steps[i].expected[m].lParam) << "message " << m;
        }
    }
}

TEST(WindowEvents, ResizeReportsTheNewClientSize) {
    // Maximising and restoring give no message themselves; they only decide which kind the next
    // size change reports. So 1024 x 740 comes as SIZE_MAXIMIZED and the next 800 x 600 as
    // SIZE_RESTORED again.
    ExpectSequence({
        {SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600, {{WM_SIZE, SIZE_RESTORED, Size(800, 600)}}},
        {SDL_WINDOWEVENT_MAXIMIZED, 0, 0, {}},
        {SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 740, {{WM_SIZE, SIZE_MAXIMIZED, Size(1024, 740)}}},
        {SDL_WINDOWEVENT_RESTORED, 0, 0, {}},
        {SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600, {{WM_SIZE, SIZE_RESTORED, Size(800, 600)}}},
    });
}

// Minimised: a 0 x 0 size and an activation with the minimised flag, which
// is what makes the viewer stop drawing; restoring undoes both.
TEST(WindowEvents, MinimiseAndRestore) {
    // The loss that follows the minimise still carries the flag, as the window is minimised by
    // then. A second minimise or restore changes nothing and stays silent. The restore has no size
    // of its own, so it reports the tracked 640 x 480.
    ExpectSequence({
        {SDL_WINDOWEVENT_MINIMIZED,
         0,
         0,
         {{WM_SIZE, SIZE_MINIMIZED, Size(0, 0)}, {WM_ACTIVATE, WA_INACTIVE | kMinimizedFlag, 0}}},
        {SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, {{WM_ACTIVATE, WA_INACTIVE | kMinimizedFlag, 0}}},
        {SDL_WINDOWEVENT_MINIMIZED, 0, 0, {}},
        {SDL_WINDOWEVENT_RESTORED,
         0,
         0,
         {{WM_SIZE, SIZE_RESTORED, Size(640, 480)}, {WM_ACTIVATE, WA_ACTIVE, 0}}},
        {SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0, {{WM_ACTIVATE, WA_ACTIVE, 0}}},
        {SDL_WINDOWEVENT_RESTORED, 0, 0, {}},
    });
}

TEST(WindowEvents, SizeChangeWhileMinimisedShowsOnRestore) {
    // A size that arrives while minimised is remembered without a WM_SIZE, which would tell the
    // viewer that it has an area to draw in again. The restore then reports 320 x 200 and not the
    // 640 x 480 from the start.
    ExpectSequence({
        {SDL_WINDOWEVENT_MINIMIZED,
         0,
         0,
         {{WM_SIZE, SIZE_MINIMIZED, Size(0, 0)}, {WM_ACTIVATE, WA_INACTIVE | kMinimizedFlag, 0}}},
        {SDL_WINDOWEVENT_SIZE_CHANGED, 320, 200, {}},
        {SDL_WINDOWEVENT_RESTORED,
         0,
         0,
         {{WM_SIZE, SIZE_RESTORED, Size(320, 200)}, {WM_ACTIVATE, WA_ACTIVE, 0}}},
    });
}

// Switching to another application is no minimise: the flag stays 0.
TEST(WindowEvents, FocusChangesAreActivationsWithoutTheMinimisedFlag) {
    ExpectSequence({
        {SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, {{WM_ACTIVATE, WA_INACTIVE, 0}}},
        {SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0, {{WM_ACTIVATE, WA_ACTIVE, 0}}},
    });
}

TEST(WindowEvents, CloseRequestIsWmClose) {
    ExpectSequence({{SDL_WINDOWEVENT_CLOSE, 0, 0, {{WM_CLOSE, 0, 0}}}});
}

TEST(WindowEvents, OtherEventsMakeNoMessage) {
    // SDL_WINDOWEVENT_RESIZED is silent although it carries a size: SDL sends
    // SDL_WINDOWEVENT_SIZE_CHANGED for the same change, and answering both would give WM_SIZE
    // twice. The moved and display events have data as well, which must not lead to a message
    // either.
    ExpectSequence({
        {SDL_WINDOWEVENT_SHOWN, 0, 0, {}},
        {SDL_WINDOWEVENT_HIDDEN, 0, 0, {}},
        {SDL_WINDOWEVENT_EXPOSED, 0, 0, {}},
        {SDL_WINDOWEVENT_MOVED, 10, 20, {}},
        {SDL_WINDOWEVENT_RESIZED, 800, 600, {}},
        {SDL_WINDOWEVENT_ENTER, 0, 0, {}},
        {SDL_WINDOWEVENT_LEAVE, 0, 0, {}},
        {SDL_WINDOWEVENT_TAKE_FOCUS, 0, 0, {}},
        {SDL_WINDOWEVENT_DISPLAY_CHANGED, 1, 0, {}},
    });
}

}  // namespace
