/*
 * Stands in for a display: windows are slots in a table, GL contexts wrap a HeadlessGl, and
 * events, message box answers and counter readings come from queues filled through the headless
 * functions. Both namespaces work on the one State that TheState returns. NextEvent consumes the
 * script in order and reports a quit once it is empty, so a message loop comes to its end.
 */
#include "platform/headless/headless_driver.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <string>

#include "platform/core/tables.h"
#include "platform/headless/headless_gl.h"

struct driver::Window {
    bool inUse;
    // Taken from windowsMade, so it grows with each window and tells their age even when slots are
    // reused.
    unsigned serial;
    std::string title;
    RECT client;
};

struct driver::Context {
    HeadlessGl* gl;
};

namespace {

// The sizes of the display's modes, the desktop's first.
constexpr int kModeSizes[][2] = {{1024, 768}, {800, 600}, {640, 480}};

struct ScriptEntry {
    // kIdle makes one NextEvent call report no event; kAction runs inside NextEvent and yields no
    // event itself.
    enum Kind { kMessage, kIdle, kAction } kind;
    TranslatedMessage message;
    std::function<void()> action;
};

struct State {
    driver::Window windows[kMaxWindows] = {};
    unsigned windowsMade = 0;
    driver::Context* current = nullptr;
    std::deque<ScriptEntry> script;
    std::deque<int> answers;
    LONGLONG frequency = 1000000;
    std::deque<LONGLONG> readings;
    // At the default frequency of 1000000, 16667 ticks are about a sixtieth of a second.
    LONGLONG step = 16667;
    LONGLONG lastReading = 0;
};

State& TheState() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static State* state = new State;
    return *state;
}

}  // namespace

namespace headless {

// Empties the window slots in place and forgets the current context without deleting it;
// DeleteContext is what frees one.
void Reset() { TheState() = State{}; }

void ScriptMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    TheState().script.push_back({ScriptEntry::kMessage, {message, wParam, lParam}, nullptr});
}

void ScriptIdle(int passes) {
    for (int i = 0; i < passes; ++i) {
        TheState().script.push_back({ScriptEntry::kIdle, {}, nullptr});
    }
}

void ScriptKeyPress(WPARAM virtualKey, int idlePasses) {
    // The lParam 1 is a repeat count of 1; the release below also sets bits 30 and 31, key was
    // down and key is going up.
    ScriptMessage(WM_KEYDOWN, virtualKey, 1);
    ScriptIdle(idlePasses);
    ScriptMessage(WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

void ScriptAction(std::function<void()> action) {
    TheState().script.push_back({ScriptEntry::kAction, {}, std::move(action)});
}

void SetCounterFrequency(LONGLONG ticksPerSecond) { TheState().frequency = ticksPerSecond; }
void SetCounterStep(LONGLONG ticks) { TheState().step = ticks; }

void ScriptCounter(std::initializer_list<LONGLONG> readings) {
    TheState().readings.insert(TheState().readings.end(), readings);
}

void ScriptMessageBoxAnswers(std::initializer_list<int> answers) {
    TheState().answers.insert(TheState().answers.end(), answers);
}

const char* TitleOf(const driver::Window* window) { return window->title.c_str(); }

driver::Window* NewestWindow() {
    driver::Window* newest = nullptr;
    for (driver::Window& window : TheState().windows) {
        if (window.inUse && (!newest || window.serial > newest->serial)) {
            newest = &window;
        }
    }
    return newest;
}

}  // namespace headless

namespace driver {

bool StartVideo() { return true; }

Window* CreateWindow(const WindowRequest& request) {
    Window* window = FreeSlot(TheState().windows);
    if (!window) {
        return nullptr;
    }
    *window = Window{true, ++TheState().windowsMade, request.title, request.client};
    return window;
}

// Clearing inUse gives the slot back to CreateWindow; windowsMade is not lowered, so serials do
// not repeat.
void DestroyWindow(Window* window) { *window = Window{}; }

void ShowWindow(Window*, bool) {}
void RaiseWindow(Window*) {}
void FocusWindow(Window*) {}
void SetFullscreen(Window*, bool) {}
void ShowCursor(bool) {}

// The third argument is ignored: 800 by 600 is accepted at whatever value it has, 1280 by 720 is
// refused.
bool ChooseMode(int width, int height, int) {
    return std::any_of(std::begin(kModeSizes), std::end(kModeSizes),
                       [&](const int(&size)[2]) { return size[0] == width && size[1] == height; });
}

void LeaveMode() {}
GrantedFormat DescribeFormat(Window*) {
    return GrantedFormat{true, 8, 8, 8, 0, kHeadlessDepthBits, 0, true};
}

Context* CreateContext(Window* window) {
    // The size is read once, here; the context takes the client size the window was created with.
    const RECT& client = window->client;
    HeadlessGl* gl = CreateHeadlessGl(client.right - client.left, client.bottom - client.top);
    return gl ? new Context{gl} : nullptr;
}

bool MakeCurrent(Window*, Context* context) {
    if (!MakeHeadlessGlCurrent(context ? context->gl : nullptr)) {
        return false;
    }
    // Set only after the switch succeeded, so a failure leaves the recorded context as it was.
    TheState().current = context;
    return true;
}

void DeleteContext(Context* context) {
    // Forgotten before it is freed, so ContextCurrent does not go on reporting a deleted context.
    // The context must not be null.
    if (TheState().current == context) {
        TheState().current = nullptr;
    }
    DestroyHeadlessGl(context->gl);
    delete context;
}

bool ContextCurrent() { return TheState().current != nullptr; }

bool SwapBuffers(Window*) {
    glFlush();
    return true;
}

bool NextEvent(Event& event) {
    auto& script = TheState().script;
    event = Event{};
    while (!script.empty()) {
        // Copied and popped before use, because an action may itself add script entries or call
        // Reset.
        const ScriptEntry entry = script.front();
        script.pop_front();
        switch (entry.kind) {
        case ScriptEntry::kAction: entry.action(); break;
        case ScriptEntry::kIdle: return false;
        case ScriptEntry::kMessage:
            event.target = Target::kWindow;
            // Looked up at delivery, so a message can be scripted before its window exists; null
            // when no window is in use.
            event.window = headless::NewestWindow();
            event.messages[0] = entry.message;
            event.count = 1;
            return true;
        }
    }
    event.target = Target::kQuit;
    event.messages[0].wParam = headless::kScriptEndCode;
    return true;
}

int ShowMessageBox(Window*, const char*, const char*, UINT type) {
    auto& answers = TheState().answers;
    if (answers.empty()) {
        // The mask drops icon and other flags, so MB_YESNO with an icon still answers IDNO.
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

LONGLONG ReadCounter() {
    State& state = TheState();
    if (!state.readings.empty()) {
        state.lastReading = state.readings.front();
        state.readings.pop_front();
    } else {
        // Continues from the last scripted reading: after 100 and 250, the default step gives
        // 16917.
        state.lastReading += state.step;
    }
    return state.lastReading;
}

LONGLONG CounterFrequency() { return TheState().frequency; }

}  // namespace driver
