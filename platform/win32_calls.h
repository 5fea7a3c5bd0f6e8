// The Win32 functions of the layer on Linux, one list: win32.h declares
// them from it, the core (under core::) and the test twin define them, each
// under the name Win32 gives it. The includer defines
// ZEMT_WIN32_CALL(result, name, failure, parameters, arguments), failure
// being Win32's result for a failed call, and ZEMT_WIN32_SURE_CALL(result,
// name, parameters, arguments) for calls that cannot fail. DefWindowProcA,
// which the twin answers its own way, is not listed. No include guard.

// Kernel.
ZEMT_WIN32_CALL(HMODULE, GetModuleHandleA, NULL, (LPCSTR moduleName), (moduleName))
ZEMT_WIN32_CALL(BOOL, QueryPerformanceCounter, FALSE, (LARGE_INTEGER * count), (count))
ZEMT_WIN32_CALL(BOOL, QueryPerformanceFrequency, FALSE, (LARGE_INTEGER * frequency), (frequency))

// Windows and classes.
ZEMT_WIN32_CALL(ATOM, RegisterClassA, 0, (const WNDCLASSA* windowClass), (windowClass))
ZEMT_WIN32_CALL(BOOL, UnregisterClassA, FALSE, (LPCSTR className, HINSTANCE instance),
                (className, instance))
ZEMT_WIN32_CALL(HWND, CreateWindowExA, NULL,
                (DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                 int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param),
                (exStyle, className, windowName, style, x, y, width, height, parent, menu, instance,
                 param))
ZEMT_WIN32_CALL(BOOL, DestroyWindow, FALSE, (HWND window), (window))
ZEMT_WIN32_CALL(BOOL, AdjustWindowRectEx, FALSE,
                (RECT * rect, DWORD style, BOOL menu, DWORD exStyle), (rect, style, menu, exStyle))
ZEMT_WIN32_CALL(BOOL, ShowWindow, FALSE, (HWND window, int command), (window, command))
ZEMT_WIN32_CALL(BOOL, SetForegroundWindow, FALSE, (HWND window), (window))
ZEMT_WIN32_CALL(HWND, SetFocus, NULL, (HWND window), (window))
ZEMT_WIN32_CALL(HICON, LoadIconA, NULL, (HINSTANCE instance, LPCSTR iconName), (instance, iconName))
ZEMT_WIN32_CALL(HCURSOR, LoadCursorA, NULL, (HINSTANCE instance, LPCSTR cursorName),
                (instance, cursorName))
ZEMT_WIN32_SURE_CALL(int, ShowCursor, (BOOL show), (show))
ZEMT_WIN32_CALL(LONG, ChangeDisplaySettingsA, DISP_CHANGE_BADMODE, (DEVMODEA * mode, DWORD flags),
                (mode, flags))
ZEMT_WIN32_CALL(int, MessageBoxA, 0, (HWND owner, LPCSTR text, LPCSTR caption, UINT type),
                (owner, text, caption, type))

// Messages.
ZEMT_WIN32_SURE_CALL(BOOL, PeekMessageA,
                     (MSG * message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags),
                     (message, window, filterMin, filterMax, removeFlags))
ZEMT_WIN32_SURE_CALL(BOOL, TranslateMessage, (const MSG* message), (message))
ZEMT_WIN32_SURE_CALL(LRESULT, DispatchMessageA, (const MSG* message), (message))
ZEMT_WIN32_SURE_CALL(void, PostQuitMessage, (int exitCode), (exitCode))

// Device contexts, pixel formats and GDI objects.
ZEMT_WIN32_CALL(HDC, GetDC, NULL, (HWND window), (window))
ZEMT_WIN32_CALL(int, ReleaseDC, 0, (HWND window, HDC dc), (window, dc))
ZEMT_WIN32_CALL(int, ChoosePixelFormat, 0, (HDC dc, const PIXELFORMATDESCRIPTOR* request),
                (dc, request))
ZEMT_WIN32_CALL(BOOL, SetPixelFormat, FALSE,
                (HDC dc, int format, const PIXELFORMATDESCRIPTOR* request), (dc, format, request))
ZEMT_WIN32_CALL(BOOL, SwapBuffers, FALSE, (HDC dc), (dc))
ZEMT_WIN32_CALL(HFONT, CreateFontA, NULL,
                (int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outputPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName),
                (height, width, escapement, orientation, weight, italic, underline, strikeOut,
                 charSet, outputPrecision, clipPrecision, quality, pitchAndFamily, faceName))
ZEMT_WIN32_CALL(HGDIOBJ, SelectObject, NULL, (HDC dc, HGDIOBJ object), (dc, object))
ZEMT_WIN32_CALL(BOOL, DeleteObject, FALSE, (HGDIOBJ object), (object))

// WGL.
ZEMT_WIN32_CALL(HGLRC, wglCreateContext, NULL, (HDC dc), (dc))
ZEMT_WIN32_CALL(BOOL, wglMakeCurrent, FALSE, (HDC dc, HGLRC context), (dc, context))
ZEMT_WIN32_CALL(BOOL, wglDeleteContext, FALSE, (HGLRC context), (context))
ZEMT_WIN32_CALL(BOOL, wglUseFontBitmapsA, FALSE, (HDC dc, DWORD first, DWORD count, DWORD listBase),
                (dc, first, count, listBase))
