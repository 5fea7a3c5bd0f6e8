// The scriptable twin of the Win32 layer, linked by tests instead of the
// real one. It implements every function of platform/win32.h:
// - each call is recorded in order, with its arguments as text;
// - any call that can fail on the platform can be made to fail on request,
//   returning the value by which Win32 reports that call's failure (the
//   message-queue calls, ShowCursor and DefWindowProcA cannot);
// - hooks run at chosen calls, while the state of that moment can be seen;
// - message-box answers, window messages and counter readings come from
//   scripts;
// - behind wglCreateContext stands a real headless Mesa context the size of
//   the window's client area, so GL drawing is real and can be read back;
// - wglUseFontBitmapsA renders real glyphs through the font rasteriser.
// Windows get the messages that creating, showing and destroying them send,
// synchronously, and a fixed frame (kFrame*) around overlapped styles. A
// class is known by its name and instance; a device context takes the one
// pixel format on offer (kPixelFormat) once; DefWindowProcA answers a set
// result and destroys the window on WM_CLOSE.
// Test use only: it allocates freely and is not thread-safe.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace twin {

struct Call {
    std::string name;
    std::vector<std::string> args;
};
bool operator==(const Call& left, const Call& right);
// Prints as name(arg, arg, ...) in test failure messages.
void PrintTo(const Call& call, std::ostream* stream);

// Messages sent to a window procedure by the twin itself (creation, show,
// destroy) are recorded as calls named kSentMessage with the message number,
// wParam and lParam in decimal.
constexpr const char* kSentMessage = "(sent)";

// The stock handles that LoadIconA and LoadCursorA give.
constexpr UINT_PTR kStockIcon = 0x10;
constexpr UINT_PTR kStockCursor = 0x20;

// The frame the twin puts around a window with a caption.
constexpr LONG kFrameLeft = 4;
constexpr LONG kFrameTop = 24;
constexpr LONG kFrameRight = 4;
constexpr LONG kFrameBottom = 4;

// The one pixel format the twin offers. Not 1, so that a caller that sets a
// format other than the one ChoosePixelFormat gave is caught.
constexpr int kPixelFormat = 3;

// PeekMessageA's answer once its script is used up: WM_QUIT with this code,
// so that a loop under test always ends.
constexpr WPARAM kScriptEndCode = 0x7E57;

// Forgets every call, script, failure, window, class, context and font.
void Reset();

const std::vector<Call>& Calls();
// The calls to name, in order.
std::vector<Call> CallsTo(const std::string& name);
// The calls from index first on (a Calls().size() taken earlier), leaving
// out kSentMessage and the calls named in skip.
std::vector<Call> CallsFrom(std::size_t first, std::initializer_list<const char*> skip = {});
// The names of the calls from index first on, leaving out kSentMessage and
// the calls named in skip.
std::vector<std::string> CallNames(std::initializer_list<const char*> skip = {},
                                   std::size_t first = 0);
int CountCalls(const std::string& name);

// Calls to name fail after the first `successes` of them, `failures` times
// (-1: every time from then on).
void Fail(const std::string& name, int successes = 0, int failures = -1);

// Runs hook at every call to name, once the call is recorded and before it
// acts: e.g. to look at the GL state of the context that is current then.
void OnCall(const std::string& name, std::function<void()> hook);

// Message boxes take these answers in order; unscripted, an OK box answers
// IDOK and a Yes/No box IDNO.
void ScriptMessageBoxAnswers(std::initializer_list<int> answers);

// The counter: frequency 1,000,000 unless set; readings from the script,
// then each reading the previous one plus the step (default 16,667).
void SetCounterFrequency(LONGLONG ticksPerSecond);
void ScriptCounter(std::initializer_list<LONGLONG> readings);
void SetCounterStep(LONGLONG ticks);

// The message queue: PeekMessageA returns posted messages (PostQuitMessage)
// first, then takes the scripted entries in order. A scripted message goes
// to the newest live window; an idle entry reports an empty queue once.
void ScriptMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void ScriptIdle(int passes = 1);
// A key held for the given number of idle passes: key down, idles, key up.
void ScriptKeyPress(WPARAM virtualKey, int idlePasses);
// Calls action when PeekMessageA reaches this point of the script, e.g. to
// look at the state between two passes.
void ScriptAction(std::function<void()> action);

// DefWindowProcA's result (0 unless set); WM_CLOSE still destroys the window.
void SetDefWindowProcResult(LRESULT result);

// What the twin knows of a window.
struct WindowInfo {
    std::string className;
    std::string title;
    DWORD exStyle;
    DWORD style;
    int x;
    int y;
    int width;   // outer size, as passed to CreateWindowExA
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
