// The scriptable twin of the Win32 layer, linked by tests instead of the
// real one: a shim over the same Win32 core on the headless driver, whose
// scripts give the messages, counter readings and box answers. Every call of
// platform/win32.h is recorded in order with its arguments as text (Text,
// HandleText), runs the hooks set for it, fails if asked to (returning
// Win32's result for a failed call; the message-queue calls, ShowCursor and
// DefWindowProcA cannot fail), and then goes to the core.
// Test use only: it allocates freely and is not thread-safe.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/headless/headless_driver.h"
#include "platform/win32.h"

namespace twin {

struct Call {
    std::string name;
    std::vector<std::string> args;
};
bool operator==(const Call& left, const Call& right);
// Prints as name(arg, arg, ...) in test failure messages.
void PrintTo(const Call& call, std::ostream* stream);

// An argument as the twin records it: a number in decimal; a text as
// written, a resource number in its place as #number, a null one as NULL.
template <typename Number, std::enable_if_t<std::is_integral_v<Number>, int> = 0>
std::string Text(Number value) {
    return std::to_string(value);
}
std::string Text(LPCSTR text);
// A handle as #address, a null one as NULL.
template <typename Handle>
std::string HandleText(Handle handle) {
    return handle ? "#" + std::to_string(reinterpret_cast<UINT_PTR>(handle)) : "NULL";
}

// The one pixel format the core offers a window.
constexpr int kPixelFormat = 1;

// Forgets every call, script, failure, window, class, context and font.
void Reset();

const std::vector<Call>& Calls();
// The calls to name, in order.
std::vector<Call> CallsTo(const std::string& name);
// The calls from index first on (a Calls().size() taken earlier), leaving
// out the calls named in skip.
std::vector<Call> CallsFrom(std::size_t first, std::initializer_list<const char*> skip = {});
// The names of the calls from index first on, leaving out the calls named
// in skip.
std::vector<std::string> CallNames(std::initializer_list<const char*> skip = {},
                                   std::size_t first = 0);
int CountCalls(const std::string& name);

// Calls to name fail after the first `successes` of them, `failures` times
// (-1: every time from then on).
void Fail(const std::string& name, int successes = 0, int failures = -1);

// Runs hook at every call to name, once the call is recorded and before it
// acts: e.g. to look at the GL state of the context that is current then.
void OnCall(const std::string& name, std::function<void()> hook);

// DefWindowProcA's result (0 unless set); WM_CLOSE still destroys the window.
void SetDefWindowProcResult(LRESULT result);

// The stock handles that LoadIconA and LoadCursorA give.
HICON StockIcon();
HCURSOR StockCursor();

// What the core knows of a window.
struct WindowInfo {
    std::string className;
    std::string title;
    DWORD exStyle;
    DWORD style;
    int x;
    int y;
    int width;  // outer size, as passed to CreateWindowExA
    int height;
    bool visible;
};
int LiveWindowCount();
// The newest live window; false when there is none.
bool NewestWindow(WindowInfo* info);
bool ClassRegistered(const std::string& name);
// The window procedure of a registered class; null when there is none.
WNDPROC ClassProcedure(const std::string& name);
// True while the display is in the mode of the last successful
// ChangeDisplaySettingsA(mode, CDS_FULLSCREEN).
bool DisplayModeChanged();
// A copy of the last mode passed to ChangeDisplaySettingsA; false when none
// was passed.
bool LastDisplayModeRequest(DEVMODEA* mode);
// The ShowCursor display counter (0 at start: cursor shown).
int CursorCount();
// True while a context made by wglCreateContext is current.
bool ContextCurrent();
int LiveContextCount();

}  // namespace twin
