// The messages a test's window procedure receives, kept in order, for the
// tests that check what the Win32 layer sends and when.
#pragma once

#include <vector>

#include "platform/win32.h"

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Received> received;
// What the last WM_CREATE carried.
inline CREATESTRUCTA createSeen;

inline void Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({window, message, wParam, lParam});
    if (message == WM_CREATE) {
        createSeen = *reinterpret_cast<CREATESTRUCTA*>(lParam);
    }
}

inline std::vector<UINT> MessagesReceived() {
    std::vector<UINT> messages;
    for (const Received& entry : received) {
        messages.push_back(entry.message);
    }
    return messages;
}

// Records, and refuses to let its window be created.
inline LRESULT CALLBACK RefuseCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Record(window, message, wParam, lParam);
    return message == WM_CREATE ? -1 : 0;
}
