#include "platform/twin/win32_twin.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <ostream>

#include "platform/fonts/font_raster.h"
#include "platform/headless/headless_gl.h"

namespace twin {

namespace {

struct Failure {
    int successes;
    int failures;
};

struct ScriptEntry {
    enum Kind { kMessage, kIdle, kAction } kind;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::function<void()> action;
};

struct WindowClass {
    WNDPROC procedure;
    HINSTANCE instance;
};

struct Window {
    WindowInfo info;
    WNDPROC procedure;
    bool alive;
};

struct DeviceContext {
    HWND window;
    bool released;
    int pixelFormat;
    HGDIOBJ selectedFont;
};

struct Context {
    HeadlessGl* gl;
};

struct State {
    std::vector<Call> calls;
    std::map<std::string, Failure> failures;
    std::multimap<std::string, std::function<void()>> hooks;
    std::deque<int> messageBoxAnswers;
    LONGLONG frequency = 1000000;
    std::deque<LONGLONG> counterReadings;
    LONGLONG counterStep = 16667;
    LONGLONG lastReading = 0;
    std::deque<MSG> posted;
    std::deque<ScriptEntry> script;
    std::map<std::string, WindowClass> classes;  // lower-case name
    std::map<UINT_PTR, Window> windows;
    std::map<UINT_PTR, DeviceContext> deviceContexts;
    std::map<UINT_PTR, Context> contexts;
    std::map<UINT_PTR, FontRequest> fonts;
    UINT_PTR currentContext = 0;
    UINT_PTR nextHandle = 0x1000;
    bool displayModeChanged = false;
    bool displayModeRequested = false;
    DEVMODEA lastDisplayMode{};
    LRESULT defWindowProcResult = 0;
    int cursorCount = 0;
};

State& TheState() {
    static State* state = new State;
    return *state;
}

// Stock objects live outside the handle maps and survive Reset.
const UINT_PTR kInstance = 0x400000;
const UINT_PTR kDefaultFont = 0x30;

std::string Text(LPCSTR text) {
    if (!text) {
        return "NULL";
    }
    // A MAKEINTRESOURCE value is an integer in pointer's clothing.
    if (reinterpret_cast<UINT_PTR>(text) < 0x10000) {
        return "#" + std::to_string(reinterpret_cast<UINT_PTR>(text));
    }
    return text;
}

std::string Number(long long value) {
    return std::to_string(value);
}

template <typename Handle>
std::string HandleText(Handle handle) {
    return handle ? "#" + std::to_string(reinterpret_cast<UINT_PTR>(handle)) : "NULL";
}

template <typename Handle>
UINT_PTR Key(Handle handle) {
    return reinterpret_cast<UINT_PTR>(handle);
}

template <typename Handle>
Handle MakeHandle() {
    return reinterpret_cast<Handle>(TheState().nextHandle++);
}

void Record(const char* name, std::vector<std::string> args) {
    TheState().calls.push_back(Call{name, std::move(args)});
    // Copied first: a hook may add hooks.
    std::vector<std::function<void()>> hooks;
    auto range = TheState().hooks.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        hooks.push_back(it->second);
    }
    for (const auto& hook : hooks) {
        hook();
    }
}

// True when this call of name is to fail.
bool Failing(const char* name) {
    auto found = TheState().failures.find(name);
    if (found == TheState().failures.end()) {
        return false;
    }
    Failure& failure = found->second;
    if (failure.successes > 0) {
        --failure.successes;
        return false;
    }
    if (failure.failures == 0) {
        return false;
    }
    if (failure.failures > 0) {
        --failure.failures;
    }
    return true;
}

std::string LowerCase(LPCSTR text) {
    std::string lower = text ? text : "";
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

Window* FindWindow(HWND window) {
    auto found = TheState().windows.find(Key(window));
    return found != TheState().windows.end() && found->second.alive ? &found->second : nullptr;
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Record(kSentMessage, {Number(message), Number(static_cast<long long>(wParam)),
                          Number(static_cast<long long>(lParam))});
    Window* target = FindWindow(window);
    return target && target->procedure ? target->procedure(window, message, wParam, lParam) : 0;
}

bool HasFrame(DWORD style) {
    return (style & WS_CAPTION) != 0 && (style & WS_POPUP) == 0;
}

void ClientSize(const WindowInfo& info, int* width, int* height) {
    *width = info.width;
    *height = info.height;
    if (HasFrame(info.style)) {
        *width -= kFrameLeft + kFrameRight;
        *height -= kFrameTop + kFrameBottom;
    }
}

HWND NewestLiveWindow() {
    for (auto it = TheState().windows.rbegin(); it != TheState().windows.rend(); ++it) {
        if (it->second.alive) {
            return reinterpret_cast<HWND>(it->first);
        }
    }
    return NULL;
}

LPARAM SizeParameter(int width, int height) {
    return static_cast<LPARAM>((static_cast<UINT_PTR>(height & 0xffff) << 16) |
                               static_cast<UINT_PTR>(width & 0xffff));
}

}  // namespace

bool operator==(const Call& left, const Call& right) {
    return left.name == right.name && left.args == right.args;
}

void PrintTo(const Call& call, std::ostream* stream) {
    *stream << call.name << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        *stream << (i ? ", " : "") << '"' << call.args[i] << '"';
    }
    *stream << ")";
}

void Reset() {
    State& state = TheState();
    MakeHeadlessGlCurrent(nullptr);
    for (auto& entry : state.contexts) {
        DestroyHeadlessGl(entry.second.gl);
    }
    state = State();
}

const std::vector<Call>& Calls() {
    return TheState().calls;
}

std::vector<Call> CallsTo(const std::string& name) {
    std::vector<Call> matching;
    for (const Call& call : TheState().calls) {
        if (call.name == name) {
            matching.push_back(call);
        }
    }
    return matching;
}

std::vector<Call> CallsFrom(std::size_t first, std::initializer_list<const char*> skip) {
    std::vector<Call> kept;
    const std::vector<Call>& calls = TheState().calls;
    for (std::size_t i = first; i < calls.size(); ++i) {
        bool skipped = calls[i].name == kSentMessage;
        for (const char* name : skip) {
            skipped = skipped || calls[i].name == name;
        }
        if (!skipped) {
            kept.push_back(calls[i]);
        }
    }
    return kept;
}

std::vector<std::string> CallNames(std::initializer_list<const char*> skip, std::size_t first) {
    std::vector<std::string> names;
    for (const Call& call : CallsFrom(first, skip)) {
        names.push_back(call.name);
    }
    return names;
}

int CountCalls(const std::string& name) {
    return static_cast<int>(CallsTo(name).size());
}

void Fail(const std::string& name, int successes, int failures) {
    TheState().failures[name] = Failure{successes, failures};
}

void OnCall(const std::string& name, std::function<void()> hook) {
    TheState().hooks.emplace(name, std::move(hook));
}

void ScriptMessageBoxAnswers(std::initializer_list<int> answers) {
    TheState().messageBoxAnswers.insert(TheState().messageBoxAnswers.end(), answers);
}

void SetCounterFrequency(LONGLONG ticksPerSecond) {
    TheState().frequency = ticksPerSecond;
}

void ScriptCounter(std::initializer_list<LONGLONG> readings) {
    TheState().counterReadings.insert(TheState().counterReadings.end(), readings);
}

void SetCounterStep(LONGLONG ticks) {
    TheState().counterStep = ticks;
}

void ScriptMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    TheState().script.push_back(ScriptEntry{ScriptEntry::kMessage, message, wParam, lParam, nullptr});
}

void ScriptIdle(int passes) {
    for (int i = 0; i < passes; ++i) {
        TheState().script.push_back(ScriptEntry{ScriptEntry::kIdle, 0, 0, 0, nullptr});
    }
}

void ScriptKeyPress(WPARAM virtualKey, int idlePasses) {
    ScriptMessage(WM_KEYDOWN, virtualKey, 1);
    ScriptIdle(idlePasses);
    ScriptMessage(WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

void ScriptAction(std::function<void()> action) {
    TheState().script.push_back(ScriptEntry{ScriptEntry::kAction, 0, 0, 0, std::move(action)});
}

void SetDefWindowProcResult(LRESULT result) {
    TheState().defWindowProcResult = result;
}

int LiveWindowCount() {
    int count = 0;
    for (const auto& entry : TheState().windows) {
        count += entry.second.alive ? 1 : 0;
    }
    return count;
}

bool NewestWindow(WindowInfo* info) {
    Window* window = FindWindow(NewestLiveWindow());
    if (!window) {
        return false;
    }
    *info = window->info;
    return true;
}

bool ClassRegistered(const std::string& name) {
    return TheState().classes.count(LowerCase(name.c_str())) != 0;
}

WNDPROC ClassProcedure(const std::string& name) {
    auto found = TheState().classes.find(LowerCase(name.c_str()));
    return found != TheState().classes.end() ? found->second.procedure : nullptr;
}

bool DisplayModeChanged() {
    return TheState().displayModeChanged;
}

bool LastDisplayModeRequest(DEVMODEA* mode) {
    if (!TheState().displayModeRequested) {
        return false;
    }
    *mode = TheState().lastDisplayMode;
    return true;
}

int CursorCount() {
    return TheState().cursorCount;
}

bool ContextCurrent() {
    return TheState().currentContext != 0;
}

int LiveContextCount() {
    return static_cast<int>(TheState().contexts.size());
}

}  // namespace twin

using twin::Failing;
using twin::HandleText;
using twin::Key;
using twin::Number;
using twin::Record;
using twin::Text;
using twin::TheState;

// ---- Kernel -------------------------------------------------------------

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    Record("GetModuleHandleA", {Text(moduleName)});
    return Failing("GetModuleHandleA") ? NULL : reinterpret_cast<HMODULE>(twin::kInstance);
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    Record("QueryPerformanceCounter", {});
    if (Failing("QueryPerformanceCounter")) {
        return FALSE;
    }
    auto& state = TheState();
    if (!state.counterReadings.empty()) {
        state.lastReading = state.counterReadings.front();
        state.counterReadings.pop_front();
    } else {
        state.lastReading += state.counterStep;
    }
    count->QuadPart = state.lastReading;
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    Record("QueryPerformanceFrequency", {});
    if (Failing("QueryPerformanceFrequency")) {
        return FALSE;
    }
    frequency->QuadPart = TheState().frequency;
    return TRUE;
}

// ---- Message boxes --------------------------------------------------------

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    Record("MessageBoxA", {HandleText(owner), Text(text), Text(caption), Number(type)});
    if (Failing("MessageBoxA")) {
        return 0;
    }
    auto& answers = TheState().messageBoxAnswers;
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

// ---- Classes and windows --------------------------------------------------

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    Record("RegisterClassA",
           {Text(windowClass->lpszClassName), Number(windowClass->style),
            HandleText(windowClass->hInstance), HandleText(windowClass->hIcon),
            HandleText(windowClass->hCursor), HandleText(windowClass->hbrBackground),
            Text(windowClass->lpszMenuName), Number(windowClass->cbClsExtra),
            Number(windowClass->cbWndExtra)});
    const std::string name = twin::LowerCase(windowClass->lpszClassName);
    if (Failing("RegisterClassA") || TheState().classes.count(name)) {
        return 0;
    }
    TheState().classes[name] = twin::WindowClass{windowClass->lpfnWndProc, windowClass->hInstance};
    return static_cast<ATOM>(0xC000 + TheState().classes.size());
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    Record("UnregisterClassA", {Text(className), HandleText(instance)});
    const std::string name = twin::LowerCase(className);
    auto found = TheState().classes.find(name);
    // A class is known by its name together with the instance that registered it.
    if (Failing("UnregisterClassA") || found == TheState().classes.end() ||
        found->second.instance != instance) {
        return FALSE;
    }
    // As on the platform, a class with a live window cannot go.
    for (const auto& entry : TheState().windows) {
        if (entry.second.alive && twin::LowerCase(entry.second.info.className.c_str()) == name) {
            return FALSE;
        }
    }
    TheState().classes.erase(name);
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    Record("CreateWindowExA",
           {Number(exStyle), Text(className), Text(windowName), Number(style), Number(x),
            Number(y), Number(width), Number(height), HandleText(parent), HandleText(menu),
            HandleText(instance), HandleText(param)});
    auto found = TheState().classes.find(twin::LowerCase(className));
    if (Failing("CreateWindowExA") || found == TheState().classes.end()) {
        return NULL;
    }
    HWND window = twin::MakeHandle<HWND>();
    TheState().windows[Key(window)] = twin::Window{
        twin::WindowInfo{Text(className), Text(windowName), exStyle, style, x, y, width, height,
                         (style & WS_VISIBLE) != 0},
        found->second.procedure, true};
    int clientWidth = 0;
    int clientHeight = 0;
    twin::ClientSize(TheState().windows[Key(window)].info, &clientWidth, &clientHeight);
    twin::Send(window, WM_CREATE, 0, 0);
    twin::Send(window, WM_SIZE, SIZE_RESTORED, twin::SizeParameter(clientWidth, clientHeight));
    return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    Record("DestroyWindow", {HandleText(window)});
    if (Failing("DestroyWindow") || !twin::FindWindow(window)) {
        return FALSE;
    }
    twin::Send(window, WM_DESTROY, 0, 0);
    twin::FindWindow(window)->alive = false;
    return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    Record("AdjustWindowRectEx", {Number(rect->left), Number(rect->top), Number(rect->right),
                                  Number(rect->bottom), Number(style), Number(menu),
                                  Number(exStyle)});
    if (Failing("AdjustWindowRectEx")) {
        return FALSE;
    }
    if (twin::HasFrame(style)) {
        rect->left -= twin::kFrameLeft;
        rect->top -= twin::kFrameTop;
        rect->right += twin::kFrameRight;
        rect->bottom += twin::kFrameBottom;
    }
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND window, int command) {
    Record("ShowWindow", {HandleText(window), Number(command)});
    twin::Window* target = twin::FindWindow(window);
    if (Failing("ShowWindow") || !target) {
        return FALSE;
    }
    const bool wasVisible = target->info.visible;
    target->info.visible = command != SW_HIDE;
    if (command != SW_HIDE && !wasVisible) {
        twin::Send(window, WM_SHOWWINDOW, TRUE, 0);
        twin::Send(window, WM_ACTIVATE, WA_ACTIVE, 0);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
    Record("SetForegroundWindow", {HandleText(window)});
    return !Failing("SetForegroundWindow") && twin::FindWindow(window) ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND window) {
    Record("SetFocus", {HandleText(window)});
    return Failing("SetFocus") ? NULL : window;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName) {
    Record("LoadIconA", {HandleText(instance), Text(iconName)});
    return Failing("LoadIconA") ? NULL : reinterpret_cast<HICON>(twin::kStockIcon);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    Record("LoadCursorA", {HandleText(instance), Text(cursorName)});
    return Failing("LoadCursorA") ? NULL : reinterpret_cast<HCURSOR>(twin::kStockCursor);
}

int WINAPI ShowCursor(BOOL show) {
    Record("ShowCursor", {Number(show)});
    TheState().cursorCount += show ? 1 : -1;
    return TheState().cursorCount;
}

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    if (mode) {
        Record("ChangeDisplaySettingsA",
               {Number(mode->dmSize), Number(mode->dmFields), Number(mode->dmPelsWidth),
                Number(mode->dmPelsHeight), Number(mode->dmBitsPerPel), Number(flags)});
        TheState().displayModeRequested = true;
        std::memcpy(&TheState().lastDisplayMode, mode, sizeof *mode);
    } else {
        Record("ChangeDisplaySettingsA", {"NULL", Number(flags)});
    }
    if (Failing("ChangeDisplaySettingsA")) {
        return DISP_CHANGE_BADMODE;
    }
    TheState().displayModeChanged = mode != nullptr && (flags & CDS_FULLSCREEN) != 0;
    return DISP_CHANGE_SUCCESSFUL;
}

// ---- Messages ---------------------------------------------------------------

BOOL WINAPI PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeFlags) {
    Record("PeekMessageA", {HandleText(window), Number(filterMin), Number(filterMax),
                            Number(removeFlags)});
    auto& state = TheState();
    std::memset(message, 0, sizeof *message);
    if (!state.posted.empty()) {
        *message = state.posted.front();
        state.posted.pop_front();
        return TRUE;
    }
    while (!state.script.empty()) {
        const twin::ScriptEntry entry = state.script.front();
        state.script.pop_front();
        switch (entry.kind) {
        case twin::ScriptEntry::kAction:
            entry.action();
            break;
        case twin::ScriptEntry::kIdle:
            return FALSE;
        case twin::ScriptEntry::kMessage:
            message->hwnd = twin::NewestLiveWindow();
            message->message = entry.message;
            message->wParam = entry.wParam;
            message->lParam = entry.lParam;
            return TRUE;
        }
    }
    message->message = WM_QUIT;
    message->wParam = twin::kScriptEndCode;
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* message) {
    Record("TranslateMessage", {Number(message->message)});
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message) {
    Record("DispatchMessageA", {Number(message->message), Number(static_cast<long long>(message->wParam)),
                                Number(static_cast<long long>(message->lParam))});
    twin::Window* target = twin::FindWindow(message->hwnd);
    return target && target->procedure
               ? target->procedure(message->hwnd, message->message, message->wParam,
                                   message->lParam)
               : 0;
}

void WINAPI PostQuitMessage(int exitCode) {
    Record("PostQuitMessage", {Number(exitCode)});
    MSG quit;
    std::memset(&quit, 0, sizeof quit);
    quit.message = WM_QUIT;
    quit.wParam = static_cast<WPARAM>(exitCode);
    TheState().posted.push_back(quit);
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Record("DefWindowProcA", {HandleText(window), Number(message),
                              Number(static_cast<long long>(wParam)),
                              Number(static_cast<long long>(lParam))});
    if (message == WM_CLOSE) {
        DestroyWindow(window);
    }
    return TheState().defWindowProcResult;
}

// ---- Device contexts, pixel formats and GDI objects ---------------------------

HDC WINAPI GetDC(HWND window) {
    Record("GetDC", {HandleText(window)});
    if (Failing("GetDC") || !twin::FindWindow(window)) {
        return NULL;
    }
    // A class with CS_OWNDC has one device context a window: hand it out again.
    for (auto& entry : TheState().deviceContexts) {
        if (entry.second.window == window) {
            entry.second.released = false;
            return reinterpret_cast<HDC>(entry.first);
        }
    }
    HDC dc = twin::MakeHandle<HDC>();
    TheState().deviceContexts[Key(dc)] =
        twin::DeviceContext{window, false, 0, reinterpret_cast<HGDIOBJ>(twin::kDefaultFont)};
    return dc;
}

namespace {

twin::DeviceContext* FindDeviceContext(HDC dc) {
    auto found = TheState().deviceContexts.find(Key(dc));
    return found != TheState().deviceContexts.end() && !found->second.released &&
                   twin::FindWindow(found->second.window)
               ? &found->second
               : nullptr;
}

}  // namespace

int WINAPI ReleaseDC(HWND window, HDC dc) {
    Record("ReleaseDC", {HandleText(window), HandleText(dc)});
    twin::DeviceContext* context = FindDeviceContext(dc);
    if (Failing("ReleaseDC") || !context || context->window != window) {
        return 0;
    }
    context->released = true;
    return 1;
}

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    Record("ChoosePixelFormat", {HandleText(dc), Number(request->nSize), Number(request->nVersion),
                                 Number(request->dwFlags), Number(request->iPixelType),
                                 Number(request->cColorBits), Number(request->cDepthBits),
                                 Number(request->iLayerType)});
    return Failing("ChoosePixelFormat") || !FindDeviceContext(dc) ? 0 : twin::kPixelFormat;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    Record("SetPixelFormat", {HandleText(dc), Number(format), Number(request ? request->nSize : 0)});
    twin::DeviceContext* context = FindDeviceContext(dc);
    if (Failing("SetPixelFormat") || !context || context->pixelFormat != 0 ||
        format != twin::kPixelFormat) {
        return FALSE;
    }
    context->pixelFormat = format;
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC dc) {
    Record("SwapBuffers", {HandleText(dc)});
    if (Failing("SwapBuffers") || !FindDeviceContext(dc)) {
        return FALSE;
    }
    glFlush();
    return TRUE;
}

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outputPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCSTR faceName) {
    Record("CreateFontA",
           {Number(height), Number(width), Number(escapement), Number(orientation), Number(weight),
            Number(italic), Number(underline), Number(strikeOut), Number(charSet),
            Number(outputPrecision), Number(clipPrecision), Number(quality),
            Number(pitchAndFamily), Text(faceName)});
    if (Failing("CreateFontA")) {
        return NULL;
    }
    FontRequest request;
    std::memset(&request, 0, sizeof request);
    request.height = height;
    request.weight = weight;
    request.italic = italic != 0;
    request.charSet = charSet;
    request.quality = quality;
    std::snprintf(request.faceName, sizeof request.faceName, "%s", faceName ? faceName : "");
    HFONT font = twin::MakeHandle<HFONT>();
    TheState().fonts[Key(font)] = request;
    return font;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    Record("SelectObject", {HandleText(dc), HandleText(object)});
    twin::DeviceContext* context = FindDeviceContext(dc);
    const bool known = object == reinterpret_cast<HGDIOBJ>(twin::kDefaultFont) ||
                       TheState().fonts.count(Key(object));
    if (Failing("SelectObject") || !context || !known) {
        return NULL;
    }
    HGDIOBJ previous = context->selectedFont;
    context->selectedFont = object;
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    Record("DeleteObject", {HandleText(object)});
    if (Failing("DeleteObject") || !TheState().fonts.count(Key(object))) {
        return FALSE;
    }
    TheState().fonts.erase(Key(object));
    return TRUE;
}

// ---- WGL ----------------------------------------------------------------------

HGLRC WINAPI wglCreateContext(HDC dc) {
    Record("wglCreateContext", {HandleText(dc)});
    twin::DeviceContext* context = FindDeviceContext(dc);
    if (Failing("wglCreateContext") || !context || context->pixelFormat == 0) {
        return NULL;
    }
    int width = 0;
    int height = 0;
    twin::ClientSize(twin::FindWindow(context->window)->info, &width, &height);
    HeadlessGl* gl = CreateHeadlessGl(width > 0 ? width : 1, height > 0 ? height : 1);
    if (!gl) {
        return NULL;
    }
    HGLRC renderContext = twin::MakeHandle<HGLRC>();
    TheState().contexts[Key(renderContext)] = twin::Context{gl};
    return renderContext;
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
    Record("wglMakeCurrent", {HandleText(dc), HandleText(context)});
    if (Failing("wglMakeCurrent")) {
        return FALSE;
    }
    if (!context) {
        TheState().currentContext = 0;
        return MakeHeadlessGlCurrent(nullptr) ? TRUE : FALSE;
    }
    auto found = TheState().contexts.find(Key(context));
    if (found == TheState().contexts.end() || !FindDeviceContext(dc) ||
        !MakeHeadlessGlCurrent(found->second.gl)) {
        return FALSE;
    }
    TheState().currentContext = Key(context);
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
    Record("wglDeleteContext", {HandleText(context)});
    auto found = TheState().contexts.find(Key(context));
    if (Failing("wglDeleteContext") || found == TheState().contexts.end()) {
        return FALSE;
    }
    if (TheState().currentContext == Key(context)) {
        TheState().currentContext = 0;
    }
    DestroyHeadlessGl(found->second.gl);
    TheState().contexts.erase(found);
    return TRUE;
}

BOOL WINAPI wglUseFontBitmapsA(HDC dc, DWORD first, DWORD count, DWORD listBase) {
    Record("wglUseFontBitmapsA", {HandleText(dc), Number(first), Number(count), Number(listBase)});
    twin::DeviceContext* context = FindDeviceContext(dc);
    if (Failing("wglUseFontBitmapsA") || !context || !twin::ContextCurrent()) {
        return FALSE;
    }
    auto font = TheState().fonts.find(Key(context->selectedFont));
    if (font == TheState().fonts.end()) {
        return FALSE;
    }
    return RasterizeFontBitmaps(font->second, first, count, listBase) ? TRUE : FALSE;
}
