// Internal to the Win32 core: the calls under core:: and the state its files
// share.
//
// Every handle the core gives out is the address of an entry of a small
// fixed table (classes, windows with their device contexts, rendering
// contexts, font objects), so nothing is allocated on the heap and a handle
// is checked by finding it in its table. All of it runs on the program's one
// thread. What differs between systems is left to the driver (driver.h).
// Depends on the driver interface and the glyph rasteriser.
#pragma once

#include <cstddef>

#include "platform/core/driver.h"
#include "platform/core/report.h"
#include "platform/core/tables.h"
#include "platform/fonts/font_raster.h"
#include "platform/win32.h"

namespace core {

#define ZEMT_WIN32_CALL(result, name, failure, parameters, arguments) result WINAPI name parameters;
#define ZEMT_WIN32_SURE_CALL(result, name, parameters, arguments) result WINAPI name parameters;
#include "platform/win32_calls.h"
#undef ZEMT_WIN32_CALL
#undef ZEMT_WIN32_SURE_CALL
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Below this a name pointer is an integer in pointer's clothing (an atom or
// a MAKEINTRESOURCE value), which the core does not take as a name.
constexpr UINT_PTR kFirstNamePointer = 0x10000;
constexpr int kMaxClasses = 4;
constexpr int kMaxContexts = 4;
constexpr int kMaxFonts = 8;
constexpr std::size_t kClassNameCapacity = 64;

struct ClassRecord {
    bool inUse;
    char name[kClassNameCapacity];
    HINSTANCE instance;
    WNDPROC procedure;
};

struct FontObject {
    bool inUse;
    fonts::FontRequest request;
};

// Every window owns its device context, as with CS_OWNDC.
struct DeviceContext {
    FontObject* selectedFont;
};

struct WindowRecord {
    // As CreateWindowExA makes it.
    bool inUse;
    ClassRecord* windowClass;
    DWORD style;
    DWORD exStyle;
    RECT outer;
    driver::Window* driverWindow;
    DeviceContext deviceContext;
    // What changes as it lives.
    bool destroying = false;
    bool visible = false;
    bool pixelFormatSet = false;
    bool formatKnown = false;
    driver::GrantedFormat format = {};
};

struct ContextRecord {
    bool inUse;
    driver::Context* driverContext;
};

struct QueuedMessage {
    HWND window;
    TranslatedMessage message;
    DWORD time;
};

// All of the core's state; zero is the state at start.
struct State {
    ClassRecord classes[kMaxClasses];
    WindowRecord windows[kMaxWindows];
    ContextRecord contexts[kMaxContexts];
    FontObject fonts[kMaxFonts];
    WindowRecord* focusWindow;
    int cursorCount;
    bool modeChosen;
    bool quitPosted;
    int quitCode;
    // Messages of one driver event, waiting their turn.
    QueuedMessage pending[kMaxMessagesPerEvent];
    int pendingHead;
    int pendingCount;
};
extern State state;

WindowRecord* WindowFromHandle(HWND window);
WindowRecord* WindowFromDc(HDC dc);
WindowRecord* WindowFromDriver(const driver::Window* window);
// The first window that is not being destroyed, or null.
WindowRecord* FirstWindow();
HWND HandleOf(WindowRecord& record);
HDC DcOf(WindowRecord& record);
LRESULT SendToWindow(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam);
// What CreateWindowExA makes of an outer rectangle: the client rectangle
// inside the frame, at least 1 x 1.
RECT ClientRectFromOuter(DWORD style, DWORD exStyle, int x, int y, int width, int height);

// GDI: the font a device context starts with.
FontObject* DefaultFont();

}  // namespace core
