// The core's calls under their Win32 names, for the real program and the
// contract tests; the test twin puts its own around them instead.
#include "platform/core/win32_core.h"

#define ZEMT_WIN32_CALL(result, name, failure, parameters, arguments) \
    result WINAPI name parameters { return core::name arguments; }
#define ZEMT_WIN32_SURE_CALL(result, name, parameters, arguments) \
    result WINAPI name parameters { return core::name arguments; }
#include "platform/win32_calls.h"

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return core::DefWindowProcA(window, message, wParam, lParam);
}
