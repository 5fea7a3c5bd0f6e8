// The Win32 core's classes and windows: GetModuleHandleA, RegisterClassA /
// UnregisterClassA, CreateWindowExA, DestroyWindow, AdjustWindowRectEx,
// ShowWindow, SetForegroundWindow, SetFocus, LoadIconA, LoadCursorA and
// ShowCursor.
//
// A window is a driver window with a GL drawable and the procedure of its
// class. WS_POPUP (no caption) makes it borderless, WS_CAPTION decorated and
// WS_THICKFRAME resizable; a WS_POPUP window made after ChangeDisplaySettingsA
// switched the mode is full screen in exactly that mode. The window frame is
// that of the classic Windows theme: a 4-pixel sizing border
// (WS_THICKFRAME) or else a 3-pixel fixed border under a caption, a 19-pixel
// caption (WS_CAPTION) and a 19-pixel menu bar; none for a popup.
// AdjustWindowRectEx adds it and CreateWindowExA takes it off again, so the
// driver window's size is the client size and its position the client's
// (outer position plus frame). What a real window manager draws around it is
// its own.
// Messages sent before the call returns: CreateWindowExA sends WM_CREATE
// (lParam a CREATESTRUCTA; -1 refuses the window) and WM_SIZE with the
// client size, then shows the window if WS_VISIBLE; ShowWindow sends
// WM_SHOWWINDOW, then WM_ACTIVATE (WA_ACTIVE) and WM_SETFOCUS on showing, or
// WM_ACTIVATE (WA_INACTIVE) and WM_KILLFOCUS on hiding; SetFocus sends
// WM_KILLFOCUS and WM_SETFOCUS and returns the window that had the focus;
// DestroyWindow sends WM_DESTROY.
// Limits: at most 4 classes (names up to 63 characters, matched without
// regard to case, with their instance) and 4 windows; no child windows and
// no menus (CreateWindowExA fails for a parent or a menu); ShowWindow knows
// SW_HIDE and shows for every other command; the only module is the
// program's own; the stock icon (IDI_APPLICATION, IDI_WINLOGO) and cursor
// (IDC_ARROW) come with no instance only, and do not change the driver's
// look; the cursor is hidden while the ShowCursor count is below 0.
// Depends on the driver.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/core/win32_core.h"

namespace core {

State state;

namespace {

constexpr ATOM kFirstClassAtom = 0xC000;

constexpr LONG kSizingBorder = 4;
constexpr LONG kFixedBorder = 3;
constexpr LONG kCaptionHeight = 19;
constexpr LONG kMenuHeight = 19;

// What the module, icon and cursor handles point at.
struct StockObject {
    int unused;
};

StockObject programModule;
StockObject stockIcon;
StockObject stockCursor;

bool UsableName(LPCSTR name) {
    return name != nullptr && reinterpret_cast<UINT_PTR>(name) >= kFirstNamePointer;
}

ClassRecord* FindClass(LPCSTR name, HINSTANCE instance) {
    if (!UsableName(name)) {
        return nullptr;
    }
    return FindInUse(state.classes, [&](ClassRecord& entry) {
        return entry.instance == instance && strcasecmp(entry.name, name) == 0;
    });
}

HWND HandleOrNull(WindowRecord* record) { return record ? HandleOf(*record) : NULL; }

// Moves the keyboard focus, telling the window that loses it and the one
// that gains it.
void MoveFocus(WindowRecord* target) {
    WindowRecord* previous = state.focusWindow;
    if (previous == target) {
        return;
    }
    state.focusWindow = target;
    if (previous) {
        SendToWindow(*previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(HandleOrNull(target)), 0);
    }
    if (target) {
        SendToWindow(*target, WM_SETFOCUS, reinterpret_cast<WPARAM>(HandleOrNull(previous)), 0);
    }
}

// The frame the core draws around a client area of the style, as
// AdjustWindowRectEx reports it (each side's thickness).
RECT FrameMargins(DWORD style, BOOL menu, DWORD) {
    LONG border = 0;
    if (style & WS_THICKFRAME) {
        border = kSizingBorder;
    } else if (style & WS_CAPTION) {
        border = kFixedBorder;
    }
    const LONG caption = (style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
    return RECT{border, border + caption + (menu ? kMenuHeight : 0), border, border};
}

}  // namespace

WindowRecord* WindowFromHandle(HWND window) {
    return FindInUse(state.windows,
                     [&](WindowRecord& record) { return HandleOf(record) == window; });
}

WindowRecord* WindowFromDc(HDC dc) {
    return FindInUse(state.windows, [&](WindowRecord& record) { return DcOf(record) == dc; });
}

WindowRecord* WindowFromDriver(const driver::Window* window) {
    return FindInUse(state.windows,
                     [&](WindowRecord& record) { return record.driverWindow == window; });
}

WindowRecord* FirstWindow() {
    return FindInUse(state.windows, [](WindowRecord& record) { return !record.destroying; });
}

HWND HandleOf(WindowRecord& record) { return reinterpret_cast<HWND>(&record); }

HDC DcOf(WindowRecord& record) { return reinterpret_cast<HDC>(&record.deviceContext); }

LRESULT SendToWindow(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam) {
    return record.windowClass->procedure(HandleOf(record), message, wParam, lParam);
}

RECT ClientRectFromOuter(DWORD style, DWORD exStyle, int x, int y, int width, int height) {
    const RECT margins = FrameMargins(style, FALSE, exStyle);
    const LONG left = x + margins.left;
    const LONG top = y + margins.top;
    return RECT{left, top, left + std::max<LONG>(width - margins.left - margins.right, 1),
                top + std::max<LONG>(height - margins.top - margins.bottom, 1)};
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    return moduleName ? nullptr : reinterpret_cast<HMODULE>(&programModule);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpfnWndProc || !UsableName(windowClass->lpszClassName) ||
        std::strlen(windowClass->lpszClassName) >= kClassNameCapacity ||
        FindClass(windowClass->lpszClassName, windowClass->hInstance)) {
        return 0;
    }
    ClassRecord* entry = FreeSlot(state.classes);
    if (!entry) {
        return 0;
    }
    *entry = ClassRecord{true, {}, windowClass->hInstance, windowClass->lpfnWndProc};
    std::strcpy(entry->name, windowClass->lpszClassName);
    return static_cast<ATOM>(kFirstClassAtom + (entry - state.classes));
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    ClassRecord* entry = FindClass(className, instance);
    if (!entry || FindInUse(state.windows,
                            [&](WindowRecord& record) { return record.windowClass == entry; })) {
        return FALSE;
    }
    *entry = ClassRecord{};
    return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) {
        return FALSE;
    }
    const RECT margins = FrameMargins(style, menu, exStyle);
    *rect = RECT{rect->left - margins.left, rect->top - margins.top, rect->right + margins.right,
                 rect->bottom + margins.bottom};
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    ClassRecord* windowClass = FindClass(className, instance);
    WindowRecord* record = FreeSlot(state.windows);
    if (!windowClass || parent || menu || !driver::StartVideo() || !record) {
        return NULL;
    }
    const driver::WindowRequest request = {windowName ? windowName : "",
                                           ClientRectFromOuter(style, exStyle, x, y, width, height),
                                           (style & WS_CAPTION) != 0, (style & WS_THICKFRAME) != 0,
                                           (style & WS_POPUP) && state.modeChosen};
    driver::Window* driverWindow = driver::CreateWindow(request);
    if (!driverWindow) {
        return NULL;
    }
    const RECT frame = {x, y, x + width, y + height};
    *record = WindowRecord{true, windowClass, style, exStyle, frame, driverWindow, {DefaultFont()}};
    const HWND window = HandleOf(*record);

    CREATESTRUCTA creation = {};
    creation.lpCreateParams = param;
    creation.hInstance = instance;
    creation.hMenu = menu;
    creation.hwndParent = parent;
    creation.cy = height;
    creation.cx = width;
    creation.y = y;
    creation.x = x;
    creation.style = static_cast<LONG>(style);
    creation.lpszName = windowName;
    creation.lpszClass = className;
    creation.dwExStyle = exStyle;
    if (SendToWindow(*record, WM_CREATE, 0, reinterpret_cast<LPARAM>(&creation)) == -1) {
        core::DestroyWindow(window);
        return NULL;
    }
    const RECT& client = request.client;
    SendToWindow(*record, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(client.right - client.left, client.bottom - client.top));
    if (style & WS_VISIBLE) {
        core::ShowWindow(window, SW_SHOW);
    }
    return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    WindowRecord* record = WindowFromHandle(window);
    if (!record || record->destroying) {
        return FALSE;
    }
    record->destroying = true;
    SendToWindow(*record, WM_DESTROY, 0, 0);
    if (state.focusWindow == record) {
        state.focusWindow = nullptr;
    }
    driver::DestroyWindow(record->driverWindow);
    *record = WindowRecord{};
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND window, int command) {
    WindowRecord* record = WindowFromHandle(window);
    if (!record) {
        return FALSE;
    }
    const bool wasVisible = record->visible;
    const bool show = command != SW_HIDE;
    if (show != wasVisible) {
        SendToWindow(*record, WM_SHOWWINDOW, show, 0);
        driver::ShowWindow(record->driverWindow, show);
        record->visible = show;
        SendToWindow(*record, WM_ACTIVATE, show ? WA_ACTIVE : WA_INACTIVE, 0);
        // Hiding takes the focus only from the window that has it.
        if (show || state.focusWindow == record) {
            MoveFocus(show ? record : nullptr);
        }
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    WindowRecord* record = WindowFromHandle(window);
    if (!record) {
        return FALSE;
    }
    driver::RaiseWindow(record->driverWindow);
    return TRUE;
}

HWND WINAPI SetFocus(HWND window) {
    WindowRecord* record = WindowFromHandle(window);
    if (window && !record) {
        return NULL;
    }
    const HWND previous = HandleOrNull(state.focusWindow);
    if (record && record->visible) {
        driver::FocusWindow(record->driverWindow);
    }
    MoveFocus(record);
    return previous;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName) {
    const bool stock = !instance && (iconName == IDI_APPLICATION || iconName == IDI_WINLOGO);
    return stock ? reinterpret_cast<HICON>(&stockIcon) : nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    return !instance && cursorName == IDC_ARROW ? reinterpret_cast<HCURSOR>(&stockCursor) : nullptr;
}

int WINAPI ShowCursor(BOOL show) {
    state.cursorCount += show ? 1 : -1;
    driver::ShowCursor(state.cursorCount >= 0);
    return state.cursorCount;
}

}  // namespace core
