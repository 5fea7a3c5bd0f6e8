// The Win32 core's message queue: PeekMessageA, TranslateMessage,
// DispatchMessageA, PostQuitMessage and DefWindowProcA.
//
// PeekMessageA never waits. It returns, in this order: the WM_QUIT that
// PostQuitMessage posted (wParam its exit code); a message left over from the
// last driver event; then the driver's pending events as messages, skipping
// events that belong to no window (a key event that names no window goes
// to the focus window, a close request to the first window). FALSE at once
// when nothing is left. DispatchMessageA calls the procedure of the message's
// window. DefWindowProcA turns Alt+F4 (WM_SYSKEYDOWN of VK_F4 with the Alt
// context bit) into WM_SYSCOMMAND SC_CLOSE and that into WM_CLOSE, each sent
// to the window before it returns, destroys the window on WM_CLOSE and
// answers 0 to everything else.
// Limits: the window and range filters of PeekMessageA are not applied (the
// program asks for every message); MSG.pt is (0, 0) and MSG.time is the
// driver's event time in milliseconds; TranslateMessage makes no WM_CHAR;
// there are no posted messages but WM_QUIT, and several PostQuitMessage calls
// leave one WM_QUIT with the last code. No heap allocation of its own.
// Depends on the driver.
#include "platform/core/win32_core.h"

namespace core {
namespace {

// A key message's lParam bit that says Alt was down.
constexpr LPARAM kAltContextBit = LPARAM{1} << 29;

WindowRecord* TargetOf(const driver::Event& event) {
    switch (event.target) {
    case driver::Target::kWindow: return WindowFromDriver(event.window);
    case driver::Target::kFocusWindow: return state.focusWindow;
    case driver::Target::kFirstWindow: return FirstWindow();
    case driver::Target::kQuit: break;
    }
    return nullptr;
}

// Queues the messages of the next driver event that has a window to go to.
void TakeNextEvent() {
    driver::Event event;
    while (driver::NextEvent(event)) {
        if (event.target == driver::Target::kQuit) {
            PostQuitMessage(static_cast<int>(event.messages[0].wParam));
            return;
        }
        WindowRecord* record = TargetOf(event);
        if (!record || event.count == 0) {
            continue;
        }
        state.pendingHead = 0;
        for (int i = 0; i < event.count; ++i) {
            state.pending[i] = {HandleOf(*record), event.messages[i], event.time};
        }
        state.pendingCount = event.count;
        return;
    }
}

}  // namespace

BOOL WINAPI PeekMessageA(MSG* message, HWND, UINT, UINT, UINT removeFlags) {
    if (!message) {
        return FALSE;
    }
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    if (!state.quitPosted && state.pendingCount == 0) {
        TakeNextEvent();
    }
    if (state.quitPosted) {
        *message = MSG{NULL, WM_QUIT, static_cast<WPARAM>(state.quitCode), 0, 0, {}};
        state.quitPosted = !remove;
        return TRUE;
    }
    if (state.pendingCount == 0) {
        return FALSE;
    }
    const QueuedMessage& next = state.pending[state.pendingHead];
    *message = MSG{
        next.window, next.message.message, next.message.wParam, next.message.lParam, next.time, {}};
    if (remove) {
        ++state.pendingHead;
        --state.pendingCount;
    }
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* message) {
    WindowRecord* record = message ? WindowFromHandle(message->hwnd) : nullptr;
    return record ? SendToWindow(*record, message->message, message->wParam, message->lParam) : 0;
}

void WINAPI PostQuitMessage(int exitCode) {
    state.quitPosted = true;
    state.quitCode = exitCode;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = WindowFromHandle(window);
    switch (message) {
    case WM_SYSKEYDOWN:
        if (record && wParam == VK_F4 && (lParam & kAltContextBit)) {
            SendToWindow(*record, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        break;
    case WM_SYSCOMMAND:
        // The low four bits of the command are the system's own.
        if (record && (wParam & 0xFFF0) == SC_CLOSE) {
            SendToWindow(*record, WM_CLOSE, 0, 0);
        }
        break;
    case WM_CLOSE: core::DestroyWindow(window); break;
    default: break;
    }
    return 0;
}

}  // namespace core
