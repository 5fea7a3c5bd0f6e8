/*
 * Defines the Win32 entry points so that a test can watch and steer them. The macros at the end
 * turn the list in win32_calls.h into functions that log the call with its arguments as text, run
 * the hooks set for its name, and then either return a planned failure or pass the call on to
 * core. The log, hooks and planned failures live in one State, which the query functions read and
 * Reset clears together with the core and the headless driver.
 */
#include "platform/twin/win32_twin.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <ostream>
#include <strings.h>

#include "platform/core/win32_core.h"

namespace twin {

namespace {

// What is left of a plan: the calls that still succeed, then those that fail. A negative failures
// count is not counted down, so the failing goes on until the plan is replaced or reset.
struct Failure {
    int successes;
    int failures;
};

struct State {
    std::vector<Call> calls;
    std::map<std::string, Failure> failures;
    // Hooks of one name run in the order they were added.
    std::multimap<std::string, std::function<void()>> hooks;
    bool displayModeRequested = false;
    DEVMODEA lastDisplayMode{};
    LRESULT defWindowProcResult = 0;
};

// The state is allocated and not deleted, so calls made while static objects are destroyed still
// find it.
State& TheState() {
    static State* state = new State;
    return *state;
}

using Texts = std::vector<std::string>;

// One formatter per argument type; out-parameters add nothing.
template <typename Number, std::enable_if_t<std::is_integral_v<Number>, int> = 0>
void Format(Number value, Texts& texts) {
    texts.push_back(Text(value));
}

// Catches pointers that have no overload of their own. The plain functions win over this template
// on an equal match, so a new structure needs an overload or it is logged as a handle.
template <typename Handle>
void Format(Handle* handle, Texts& texts) {
    texts.push_back(HandleText(handle));
}

void Format(LPCSTR text, Texts& texts) { texts.push_back(Text(text)); }

// Taken by the calls that fill in a message, whose content means nothing yet when the call is
// logged; a const MSG* is input and is formatted further down.
void Format(MSG*, Texts&) {}
void Format(LARGE_INTEGER*, Texts&) {}

// For the members of the structures below, which are numbers, handles and texts.
template <typename... Members>
void FormatEach(Texts& texts, const Members&... members) {
    (Format(members, texts), ...);
}

void Format(const MSG* message, Texts& texts) {
    FormatEach(texts, message->message, message->wParam, message->lParam);
}

void Format(RECT* rect, Texts& texts) {
    FormatEach(texts, rect->left, rect->top, rect->right, rect->bottom);
}

void Format(const WNDCLASSA* c, Texts& texts) {
    FormatEach(texts, c->lpszClassName, c->style, c->hInstance, c->hIcon, c->hCursor,
               c->hbrBackground, c->lpszMenuName, c->cbClsExtra, c->cbWndExtra);
}

// The request is also kept whole, for LastDisplayModeRequest.
void Format(DEVMODEA* mode, Texts& texts) {
    // A null mode, the request to go back to the desktop's, is logged but leaves the last stored
    // request in place.
    if (!mode) {
        texts.push_back("NULL");
        return;
    }
    // Stored while the arguments are formatted, so a request that is then made to fail is kept
    // too.
    TheState().displayModeRequested = true;
    TheState().lastDisplayMode = *mode;
    FormatEach(texts, mode->dmSize, mode->dmFields, mode->dmPelsWidth, mode->dmPelsHeight,
               mode->dmBitsPerPel);
}

void Format(const PIXELFORMATDESCRIPTOR* r, Texts& texts) {
    if (!r) {
        texts.push_back("NULL");
        return;
    }
    FormatEach(texts, r->nSize, r->nVersion, r->dwFlags, r->iPixelType, r->cColorBits,
               r->cDepthBits, r->iLayerType);
}

// Records the call and runs its hooks.
template <typename... Arguments>
void Record(const char* name, const Arguments&... arguments) {
    // The Format overloads must stand above this template: the Win32 types are global, so the
    // lookup at instantiation does not search twin for later ones.
    Texts texts;
    (Format(arguments, texts), ...);
    // Logged before the hooks run, so a hook finds this call in Calls() and the calls it makes
    // itself come after it.
    TheState().calls.push_back(Call{name, std::move(texts)});
    // Copied first: a hook may add hooks.
    const auto range = TheState().hooks.equal_range(name);
    const std::vector<std::pair<const std::string, std::function<void()>>> hooks(range.first,
                                                                                 range.second);
    for (const auto& hook : hooks) {
        hook.second();
    }
}

// True when this call of name is to fail.
bool Failing(const char* name) {
    // The lookup does not create an entry, so names without a plan stay out of the map.
    auto found = TheState().failures.find(name);
    if (found == TheState().failures.end() || found->second.failures == 0) {
        return false;
    }
    Failure& failure = found->second;
    if (failure.successes > 0) {
        --failure.successes;
        return false;
    }
    failure.failures -= failure.failures > 0 ? 1 : 0;
    return true;
}

template <typename... Arguments>
bool RecordAndFail(const char* name, const Arguments&... arguments) {
    // The hooks run before the plan is consulted, so a hook may call Fail for the very call it is
    // attached to.
    Record(name, arguments...);
    return Failing(name);
}

template <typename Entry, std::size_t kCount>
int InUse(const Entry (&table)[kCount]) {
    return static_cast<int>(
        std::count_if(table, table + kCount, [](const Entry& entry) { return entry.inUse; }));
}

const core::ClassRecord* FindClass(const std::string& name) {
    return FindInUse(core::state.classes, [&](core::ClassRecord& entry) {
        // Class names are compared without regard to case, as Win32 does.
        return strcasecmp(entry.name, name.c_str()) == 0;
    });
}

}  // namespace

std::string Text(LPCSTR text) {
    if (!text) {
        return "NULL";
    }
    // Win32 passes small numbers in place of names, for resource ids and atoms. Such a pointer
    // must not be read as text: 100, if below the bound, becomes "#100". Zero has already been
    // taken as NULL.
    if (reinterpret_cast<UINT_PTR>(text) < core::kFirstNamePointer) {
        return "#" + std::to_string(reinterpret_cast<UINT_PTR>(text));
    }
    return text;
}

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

// The order matters: no context is current when the contexts are deleted, and they are deleted
// while the core's records still hold them, before those are overwritten.
void Reset() {
    driver::MakeCurrent(nullptr, nullptr);
    for (core::ContextRecord& context : core::state.contexts) {
        if (context.inUse) {
            driver::DeleteContext(context.driverContext);
        }
    }
    core::state = core::State{};
    headless::Reset();
    TheState() = State{};
}

// A reference to the live log: it grows with later calls and is emptied by Reset, so keep an index
// or a copy rather than an iterator.
const std::vector<Call>& Calls() { return TheState().calls; }

std::vector<Call> CallsTo(const std::string& name) {
    std::vector<Call> matching;
    std::copy_if(Calls().begin(), Calls().end(), std::back_inserter(matching),
                 [&](const Call& call) { return call.name == name; });
    return matching;
}

std::vector<Call> CallsFrom(std::size_t first, std::initializer_list<const char*> skip) {
    std::vector<Call> kept;
    // A start past the end gives an empty result: with 5 calls logged, first = 7 is cut to 5.
    std::copy_if(Calls().begin() + static_cast<std::ptrdiff_t>(std::min(first, Calls().size())),
                 Calls().end(), std::back_inserter(kept), [&](const Call& call) {
                     return std::none_of(skip.begin(), skip.end(),
                                         [&](const char* name) { return call.name == name; });
                 });
    return kept;
}

// Takes its two arguments in the opposite order to CallsFrom.
std::vector<std::string> CallNames(std::initializer_list<const char*> skip, std::size_t first) {
    std::vector<std::string> names;
    for (const Call& call : CallsFrom(first, skip)) {
        names.push_back(call.name);
    }
    return names;
}

int CountCalls(const std::string& name) { return static_cast<int>(CallsTo(name).size()); }

// Replaces any earlier plan for the name. With successes 1 and failures 2, the first call
// succeeds, the second and third fail, and those after succeed again.
void Fail(const std::string& name, int successes, int failures) {
    TheState().failures[name] = Failure{successes, failures};
}

void OnCall(const std::string& name, std::function<void()> hook) {
    TheState().hooks.emplace(name, std::move(hook));
}

void SetDefWindowProcResult(LRESULT result) { TheState().defWindowProcResult = result; }

// Goes straight to core, so fetching the icon leaves no entry in the log; StockCursor does the
// same.
HICON StockIcon() { return core::LoadIconA(NULL, IDI_WINLOGO); }

HCURSOR StockCursor() { return core::LoadCursorA(NULL, IDC_ARROW); }

int LiveWindowCount() { return InUse(core::state.windows); }

// Returns false and leaves info alone when the core has no window for the driver's newest one. The
// size is worked out from the outer rectangle: left 10 and right 110 give a width of 100.
bool NewestWindow(WindowInfo* info) {
    const core::WindowRecord* newest = core::WindowFromDriver(headless::NewestWindow());
    if (!newest) {
        return false;
    }
    const RECT& outer = newest->outer;
    *info = WindowInfo{newest->windowClass->name,
                       headless::TitleOf(newest->driverWindow),
                       newest->exStyle,
                       newest->style,
                       outer.left,
                       outer.top,
                       outer.right - outer.left,
                       outer.bottom - outer.top,
                       newest->visible};
    return true;
}

bool ClassRegistered(const std::string& name) { return FindClass(name) != nullptr; }

WNDPROC ClassProcedure(const std::string& name) {
    const core::ClassRecord* entry = FindClass(name);
    return entry ? entry->procedure : nullptr;
}

bool DisplayModeChanged() { return core::state.modeChosen; }

// Leaves mode untouched when no request with a mode was logged since the last Reset.
bool LastDisplayModeRequest(DEVMODEA* mode) {
    if (!TheState().displayModeRequested) {
        return false;
    }
    *mode = TheState().lastDisplayMode;
    return true;
}

int CursorCount() { return core::state.cursorCount; }

bool ContextCurrent() { return driver::ContextCurrent(); }

int LiveContextCount() { return InUse(core::state.contexts); }

}  // namespace twin

// Strips the parentheses from an argument list, so that (a, b) can follow the name as separate
// arguments; the call to core uses the list with its parentheses.
#define ZEMT_ARGUMENTS(...) __VA_ARGS__
// On a planned failure core is not called, so its state stays as it was.
#define ZEMT_WIN32_CALL(result, name, failure, parameters, arguments) \
    result WINAPI name parameters {                                   \
        if (twin::RecordAndFail(#name, ZEMT_ARGUMENTS arguments)) {   \
            return failure;                                           \
        }                                                             \
        return core::name arguments;                                  \
    }
// For calls without a failure value; a plan set with Fail has no effect on them.
#define ZEMT_WIN32_SURE_CALL(result, name, parameters, arguments) \
    result WINAPI name parameters {                               \
        twin::Record(#name, ZEMT_ARGUMENTS arguments);            \
        return core::name arguments;                              \
    }
#include "platform/win32_calls.h"

// Written out by hand because the core's result is dropped: the call still has its effects there,
// but the caller gets the value from SetDefWindowProcResult, 0 by default.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    twin::Record("DefWindowProcA", window, message, wParam, lParam);
    core::DefWindowProcA(window, message, wParam, lParam);
    return twin::TheState().defWindowProcResult;
}
