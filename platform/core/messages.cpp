// The real Win32 layer's message queue: PeekMessageA, TranslateMessage,
// DispatchMessageA, PostQuitMessage and DefWindowProcA.
//
// PeekMessageA never waits. It returns, in this order: the WM_QUIT that
// PostQuitMessage posted (wParam its exit code); a message left over from the
// last translated event; a close request from SIGINT / SIGTERM, as WM_CLOSE
// to the first window; then SDL's pending events translated by
// event_translation (keys, size, activation, close), skipping events that
// make no message or belong to no window of the layer (a key event that
// names no window goes to the focus window). FALSE at once when
// nothing is left. DispatchMessageA calls the procedure of the message's
// window. DefWindowProcA destroys the window on WM_CLOSE and answers 0 to
// everything else.
// Limits: the window and range filters of PeekMessageA are not applied (the
// program asks for every message); MSG.pt is (0, 0) and MSG.time is SDL's
// event time in milliseconds; TranslateMessage makes no WM_CHAR; a close
// request waits while no window exists; there are no posted messages but
// WM_QUIT, and several PostQuitMessage calls leave one WM_QUIT with the last
// code. No heap allocation of its own.
// Depends on SDL2 and event_translation.
#include "platform/sdl/sdl_driver.h"

namespace {

using namespace win32_layer;

struct QueuedMessage {
    HWND window;
    TranslatedMessage message;
    DWORD time;
};

bool quitPosted = false;
int quitCode = 0;
// Messages translated from one event, waiting their turn.
QueuedMessage pending[kMaxMessagesPerEvent];
int pendingHead = 0;
int pendingCount = 0;

void Queue(WindowRecord& record, const TranslatedMessage& message, DWORD time) {
    if (pendingCount == 0) {
        pendingHead = 0;
    }
    pending[pendingHead + pendingCount] = {HandleOf(record), message, time};
    ++pendingCount;
}

// Turns the next SDL event that makes messages into queued messages.
void TranslateNextEvent() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        WindowRecord* record = nullptr;
        TranslatedMessage messages[kMaxMessagesPerEvent];
        int count = 0;
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Until the window system reports the focus to SDL, key events
            // name no window; they belong to the window SetFocus chose.
            record = event.key.windowID != 0 ? WindowFromSdlId(event.key.windowID) : FocusWindow();
            if (record && TranslateKeyEvent(event.key, messages[0])) {
                count = 1;
            }
            break;
        case SDL_WINDOWEVENT:
            record = WindowFromSdlId(event.window.windowID);
            if (record) {
                count = TranslateWindowEvent(event.window, record->track, messages);
            }
            break;
        case SDL_QUIT:
            record = FirstWindow();
            messages[0] = {WM_CLOSE, 0, 0};
            count = record ? 1 : 0;
            break;
        default:
            break;
        }
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                Queue(*record, messages[i], event.common.timestamp);
            }
            return;
        }
    }
}

// A close request waits while there is no window to close.
void QueueCloseRequest() {
    WindowRecord* record = FirstWindow();
    if (record && TakeCloseRequest()) {
        Queue(*record, {WM_CLOSE, 0, 0}, SDL_GetTicks());
    }
}

}  // namespace

BOOL WINAPI PeekMessageA(MSG* message, HWND, UINT, UINT, UINT removeFlags) {
    if (!message) {
        return FALSE;
    }
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    if (quitPosted) {
        *message = MSG{};
        message->message = WM_QUIT;
        message->wParam = static_cast<WPARAM>(quitCode);
        quitPosted = !remove;
        return TRUE;
    }
    if (pendingCount == 0) {
        QueueCloseRequest();
    }
    if (pendingCount == 0 && VideoReady()) {
        TranslateNextEvent();
    }
    if (pendingCount == 0) {
        return FALSE;
    }
    const QueuedMessage& next = pending[pendingHead];
    *message = MSG{};
    message->hwnd = next.window;
    message->message = next.message.message;
    message->wParam = next.message.wParam;
    message->lParam = next.message.lParam;
    message->time = next.time;
    if (remove) {
        ++pendingHead;
        --pendingCount;
    }
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* message) {
    (void)message;
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message) {
    if (!message) {
        return 0;
    }
    WindowRecord* record = WindowFromHandle(message->hwnd);
    if (!record) {
        return 0;
    }
    return SendToWindow(*record, message->message, message->wParam, message->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) {
        DestroyWindow(window);
    }
    return 0;
}
