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
#include <cstring>
#include <strings.h>

#include "platform/core/win32_core.h"

namespace core {

State state;

namespace {

constexpr ATOM kFirstClassAtom = 0xC000;
// Below this a class-name pointer would be an atom, which the core does not
// take.
constexpr UINT_PTR kFirstNamePointer = 0x10000;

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

int FindClass(LPCSTR name, HINSTANCE instance) {
    if (!UsableName(name)) {
        return -1;
    }
    for (int i = 0; i < kMaxClasses; ++i) {
        const ClassRecord& entry = state.classes[i];
        if (entry.inUse && entry.instance == instance && strcasecmp(entry.name, name) == 0) {
            return i;
        }
    }
    return -1;
}

HWND HandleOrNull(WindowRecord* record) {
    return record ? HandleOf(*record) : NULL;
}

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

}  // namespace

namespace {

// The window in use for which matches holds, or null.
template <typename Test>
WindowRecord* FindWindow(Test matches) {
    for (WindowRecord& record : state.windows) {
        if (record.inUse && matches(record)) {
            return &record;
        }
    }
    return nullptr;
}

}  // namespace

WindowRecord* WindowFromHandle(HWND window) {
    return FindWindow([&](WindowRecord& record) { return HandleOf(record) == window; });
}

WindowRecord* WindowFromDc(HDC dc) {
    return FindWindow([&](WindowRecord& record) { return DcOf(record) == dc; });
}

WindowRecord* WindowFromDriver(const driver::Window* window) {
    return FindWindow([&](WindowRecord& record) { return record.driverWindow == window; });
}

WindowRecord* FirstWindow() {
    return FindWindow([](WindowRecord& record) { return !record.destroying; });
}

HWND HandleOf(WindowRecord& record) {
    return reinterpret_cast<HWND>(&record);
}

HDC DcOf(WindowRecord& record) {
    return reinterpret_cast<HDC>(&record.deviceContext);
}

LRESULT SendToWindow(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam) {
    return record.procedure(HandleOf(record), message, wParam, lParam);
}

RECT FrameMargins(DWORD style, BOOL menu, DWORD) {
    LONG border = 0;
    if (style & WS_THICKFRAME) {
        border = kSizingBorder;
    } else if (style & WS_CAPTION) {
        border = kFixedBorder;
    }
    LONG top = border;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        top += kCaptionHeight;
    }
    if (menu) {
        top += kMenuHeight;
    }
    RECT margins;
    margins.left = border;
    margins.top = top;
    margins.right = border;
    margins.bottom = border;
    return margins;
}

RECT ClientRectFromOuter(DWORD style, DWORD exStyle, int x, int y, int width, int height) {
    const RECT margins = FrameMargins(style, FALSE, exStyle);
    RECT client;
    client.left = x + margins.left;
    client.top = y + margins.top;
    const LONG clientWidth = width - margins.left - margins.right;
    const LONG clientHeight = height - margins.top - margins.bottom;
    client.right = client.left + (clientWidth > 1 ? clientWidth : 1);
    client.bottom = client.top + (clientHeight > 1 ? clientHeight : 1);
    return client;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName) {
        return NULL;
    }
    return reinterpret_cast<HMODULE>(&programModule);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpfnWndProc || !UsableName(windowClass->lpszClassName) ||
        std::strlen(windowClass->lpszClassName) >= kClassNameCapacity ||
        FindClass(windowClass->lpszClassName, windowClass->hInstance) >= 0) {
        return 0;
    }
    for (int i = 0; i < kMaxClasses; ++i) {
        ClassRecord& entry = state.classes[i];
        if (!entry.inUse) {
            entry.inUse = true;
            std::strcpy(entry.name, windowClass->lpszClassName);
            entry.instance = windowClass->hInstance;
            entry.procedure = windowClass->lpfnWndProc;
            return static_cast<ATOM>(kFirstClassAtom + i);
        }
    }
    return 0;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    const int index = FindClass(className, instance);
    if (index < 0 ||
        FindWindow([&](WindowRecord& record) { return record.classIndex == index; })) {
        return FALSE;
    }
    state.classes[index] = ClassRecord{};
    return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) {
        return FALSE;
    }
    const RECT margins = FrameMargins(style, menu, exStyle);
    rect->left -= margins.left;
    rect->top -= margins.top;
    rect->right += margins.right;
    rect->bottom += margins.bottom;
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    const int classIndex = FindClass(className, instance);
    if (classIndex < 0 || parent || menu || !driver::StartVideo()) {
        return NULL;
    }
    WindowRecord* record = FreeSlot(state.windows);
    if (!record) {
        return NULL;
    }

    driver::WindowRequest request;
    request.title = windowName ? windowName : "";
    request.client = ClientRectFromOuter(style, exStyle, x, y, width, height);
    request.caption = (style & WS_CAPTION) != 0;
    request.resizable = (style & WS_THICKFRAME) != 0;
    request.fullscreen = (style & WS_POPUP) && state.modeChosen;
    driver::Window* driverWindow = driver::CreateWindow(request);
    if (!driverWindow) {
        return NULL;
    }

    *record = WindowRecord{};
    record->inUse = true;
    record->classIndex = classIndex;
    record->style = style;
    record->exStyle = exStyle;
    record->outer = RECT{x, y, x + width, y + height};
    record->procedure = state.classes[classIndex].procedure;
    record->driverWindow = driverWindow;
    record->deviceContext.selectedFont = DefaultFont();
    const HWND window = HandleOf(*record);

    CREATESTRUCTA creation;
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
    const LPARAM clientSize =
        static_cast<LPARAM>((static_cast<DWORD>(client.bottom - client.top) << 16) |
                            static_cast<DWORD>(client.right - client.left));
    SendToWindow(*record, WM_SIZE, SIZE_RESTORED, clientSize);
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
    if (command == SW_HIDE) {
        if (wasVisible) {
            SendToWindow(*record, WM_SHOWWINDOW, FALSE, 0);
            driver::ShowWindow(record->driverWindow, false);
            record->visible = false;
            SendToWindow(*record, WM_ACTIVATE, WA_INACTIVE, 0);
            if (state.focusWindow == record) {
                MoveFocus(nullptr);
            }
        }
    } else if (!wasVisible) {
        SendToWindow(*record, WM_SHOWWINDOW, TRUE, 0);
        driver::ShowWindow(record->driverWindow, true);
        record->visible = true;
        SendToWindow(*record, WM_ACTIVATE, WA_ACTIVE, 0);
        MoveFocus(record);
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
    WindowRecord* record = nullptr;
    if (window) {
        record = WindowFromHandle(window);
        if (!record) {
            return NULL;
        }
    }
    const HWND previous = HandleOrNull(state.focusWindow);
    if (record && record->visible) {
        driver::FocusWindow(record->driverWindow);
    }
    MoveFocus(record);
    return previous;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName) {
    if (instance || (iconName != IDI_APPLICATION && iconName != IDI_WINLOGO)) {
        return NULL;
    }
    return reinterpret_cast<HICON>(&stockIcon);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    if (instance || cursorName != IDC_ARROW) {
        return NULL;
    }
    return reinterpret_cast<HCURSOR>(&stockCursor);
}

int WINAPI ShowCursor(BOOL show) {
    state.cursorCount += show ? 1 : -1;
    driver::ShowCursor(state.cursorCount >= 0);
    return state.cursorCount;
}

}  // namespace core
