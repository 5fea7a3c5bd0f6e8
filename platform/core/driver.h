// What the Win32 core asks of the system below it. Every Win32 rule lives
// in the core; a driver only makes the system calls. Two drivers implement
// this and exactly one is linked: SDL (platform/sdl/, the shipped program)
// and headless (platform/headless/, always built, for the tests).
#pragma once

#include "platform/win32.h"

struct TranslatedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// One event gives at most this many messages (a minimise: size, activation).
constexpr int kMaxMessagesPerEvent = 2;

namespace driver {

struct Window;
struct Context;

// The GL framebuffer a window got, in the terms of a pixel format.
struct GrantedFormat {
    bool available;
    int redBits;
    int greenBits;
    int blueBits;
    int alphaBits;
    int depthBits;
    int stencilBits;
    bool doubleBuffer;
};

struct WindowRequest {
    const char* title;
    RECT client;   // on the screen, at least 1 x 1
    bool caption;  // decorated; else borderless
    bool resizable;
    bool fullscreen;  // in the mode ChooseMode chose
};

// Where an event's messages go.
enum class Target {
    kWindow,       // Event::window
    kFocusWindow,  // the window that has the keyboard focus
    kFirstWindow,  // the first window that is not being destroyed
    kQuit,         // no message: a quit with messages[0].wParam as its code
};

struct Event {
    Target target;
    Window* window;
    DWORD time;
    int count;
    TranslatedMessage messages[kMaxMessagesPerEvent];
};

// False (after saying why, once) when there is no display to show anything on.
bool StartVideo();

// Null when the window cannot be made; made hidden.
Window* CreateWindow(const WindowRequest& request);
void DestroyWindow(Window* window);
void ShowWindow(Window* window, bool shown);
void RaiseWindow(Window* window);
void FocusWindow(Window* window);
// Puts a window into the chosen mode's full screen, or back into a window.
void SetFullscreen(Window* window, bool fullscreen);

// Picks the display mode of exactly width x height, preferring bits (0: any)
// per pixel; false when the display has none. LeaveMode forgets it.
bool ChooseMode(int width, int height, int bits);
void LeaveMode();

void ShowCursor(bool shown);

// What the window's drawable got; not available without a context for it.
// Asked once a window.
GrantedFormat DescribeFormat(Window* window);
// A context for the window's format, not made current; null on failure.
Context* CreateContext(Window* window);
// Both null: no context is current.
bool MakeCurrent(Window* window, Context* context);
void DeleteContext(Context* context);
bool ContextCurrent();
bool SwapBuffers(Window* window);

// The next pending event that makes messages; false when none is pending.
bool NextEvent(Event& event);

// IDOK, IDYES or IDNO; 0 when the box cannot be shown.
int ShowMessageBox(Window* owner, const char* text, const char* caption, UINT type);

LONGLONG ReadCounter();
LONGLONG CounterFrequency();

}  // namespace driver
