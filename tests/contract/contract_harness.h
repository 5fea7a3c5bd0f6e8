// What the contract cases need of the driver under test beyond Win32 calls:
// the window system's own input, and time for it to settle. One harness per
// driver, linked with the contract cases into that driver's test program.
#pragma once

#include "platform/win32.h"

namespace harness {

// A close request for window, as a click on its frame makes it.
void QueueClose(HWND window);
// A press of F4 in window, with Alt held or not, as the keyboard makes it.
void QueueF4Press(HWND window, bool altHeld);
// Lets the window system deliver what it sends on its own (exposure, focus),
// taking those messages off the queue.
void Settle();
// Has the next message box with this caption answered with Escape; Finish
// says whether that happened.
void AnswerWithEscape(const char* caption);
bool AnswerFinished();

}  // namespace harness
