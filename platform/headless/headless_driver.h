// The headless driver of the Win32 core, for tests: no window system. Its
// windows are records with a title and a client rectangle; behind each GL
// context stands a real Mesa context (headless_gl) the size of the window's
// client area, so drawing is real and can be read back. Events, counter
// readings and message-box answers come from scripts.
// - Events: the script's entries in order. A message goes to the newest
//   window; an idle entry reports an empty queue once; an action runs when
//   the queue reaches it. Once the script is used up, every look at the queue
//   finds WM_QUIT with kScriptEndCode, so that a loop under test always ends.
// - Counter: frequency 1,000,000 unless set; readings from the script, then
//   each reading the previous one plus the step (default 16,667).
// - Message boxes take the scripted answers in order; unscripted, an OK box
//   answers IDOK and a Yes/No box IDNO.
// - Display: modes of 1024 x 768 (the desktop's), 800 x 600 and 640 x 480.
// - Pixel format: 8/8/8 colour, no alpha, 24 depth bits, no stencil, double
//   buffered (SwapBuffers flushes).
// Test use only: it allocates freely and is not thread-safe.
// Depends on headless_gl (EGL, Mesa).
#pragma once

#include <functional>
#include <initializer_list>

#include "platform/core/driver.h"

namespace headless {

constexpr WPARAM kScriptEndCode = 0x7E57;

// Forgets every script and window; the core's records of them must go too.
void Reset();

void ScriptMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void ScriptIdle(int passes = 1);
// A key held for the given number of idle passes: key down, idles, key up.
void ScriptKeyPress(WPARAM virtualKey, int idlePasses);
void ScriptAction(std::function<void()> action);

void SetCounterFrequency(LONGLONG ticksPerSecond);
void ScriptCounter(std::initializer_list<LONGLONG> readings);
void SetCounterStep(LONGLONG ticks);

void ScriptMessageBoxAnswers(std::initializer_list<int> answers);

// The title a window was made with.
const char* TitleOf(const driver::Window* window);
// The window made last of those still there, or null.
driver::Window* NewestWindow();

}  // namespace headless
