// The window procedure: turns window messages into the key table, the
// minimised state and the quit request that the frame loop polls.
#pragma once

#include "platform/win32.h"

LRESULT CALLBACK HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
