// Internal to the real Win32 layer on SDL2: the state its files share.
//
// Every handle the layer gives out is the address of an entry of a small
// fixed table (windows with their device contexts, rendering contexts, font
// objects), so nothing is allocated on the heap and a handle is checked by
// finding it in its table. All of it runs on the program's one thread.
// Depends on SDL2 and event_translation.
#pragma once

#include <SDL.h>

#include <cstddef>

#include "platform/sdl/event_translation.h"
#include "platform/win32.h"

namespace win32_layer {

constexpr int kMaxWindows = 4;

// The first entry of a fixed table that is not in use, or null when all are.
template <typename Record, std::size_t kCount>
Record* FreeSlot(Record (&table)[kCount]) {
    for (Record& record : table) {
        if (!record.inUse) {
            return &record;
        }
    }
    return nullptr;
}

// The one pixel format a window offers: what SDL granted for the GL
// attributes the layer sets before creating it.
struct GrantedFormat {
    bool probed;
    bool available;
    int redBits;
    int greenBits;
    int blueBits;
    int alphaBits;
    int depthBits;
    int stencilBits;
    bool doubleBuffer;
};

// Every window owns its device context, as with CS_OWNDC.
struct DeviceContext {
    HGDIOBJ selectedFont;
};

struct WindowRecord {
    bool inUse;
    bool destroying;
    bool visible;
    bool pixelFormatSet;
    int classIndex;
    DWORD style;
    DWORD exStyle;
    SDL_Window* sdlWindow;
    Uint32 sdlId;
    WNDPROC procedure;
    WindowTrack track;
    GrantedFormat format;
    DeviceContext deviceContext;
};

// Video: SDL's video subsystem on a real display, brought up on first use.
// False (after saying why on stderr, once) when there is no display.
bool EnsureVideo();
bool VideoReady();
// Writes one line to stderr, prefixed with the program's name.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Termination signals turn into a close request that PeekMessageA delivers.
bool TakeCloseRequest();
// Tells the signal handler whether the display mode is switched away from
// the desktop's, in which case the program must not die without restoring it.
void SetDisplayModeChanged(bool changed);
// Tells it whether there is a window to send a close request to.
void SetWindowsOpen(bool open);

// Windows.
WindowRecord* WindowFromHandle(HWND window);
WindowRecord* WindowFromDc(HDC dc);
WindowRecord* WindowFromSdlId(Uint32 id);
WindowRecord* FirstWindow();
// The window SetFocus last gave the keyboard to, or null.
WindowRecord* FocusWindow();
WindowRecord* WindowAt(int index);
HWND HandleOf(WindowRecord& record);
HDC DcOf(WindowRecord& record);
LRESULT SendToWindow(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam);
// The frame the layer draws around a client area of the style, as
// AdjustWindowRectEx reports it (each side's thickness).
RECT FrameMargins(DWORD style, BOOL menu, DWORD exStyle);
// What CreateWindowExA makes of an outer rectangle: the client rectangle
// inside the frame, at least 1 x 1.
RECT ClientRectFromOuter(DWORD style, DWORD exStyle, int x, int y, int width, int height);

// Display mode: the mode a full-screen (WS_POPUP) window is to cover, if
// ChangeDisplaySettingsA switched to one.
bool FullscreenModeFor(SDL_DisplayMode& mode);

// GL: the attributes SDL needs before it creates a window.
void ApplyGlAttributes();

// Cursor: applies the ShowCursor count to SDL once video is up.
void ApplyCursorVisibility();

// GDI: the font a device context starts with.
HGDIOBJ DefaultFont();

}  // namespace win32_layer
