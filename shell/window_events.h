// The window procedure: turns window messages into the key table, the
// minimised state and the quit request that the frame loop polls.
#pragma once

#include "platform/win32.h"

// Indexed by virtual-key code; true while the key is down.
extern bool keyDown[256];
// False while the last activation message reported the window minimised.
extern bool windowActive;

LRESULT CALLBACK HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
