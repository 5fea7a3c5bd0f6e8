// Brings up and tears down the window, the full-screen display mode, the
// pixel format and the OpenGL rendering context.
#pragma once

// Creates a window with a client of width x height (or switches the display
// to that mode at bits per pixel), a current double-buffered RGBA context
// and a set-up scene. On failure it reports the cause, releases what it made
// and returns false.
bool OpenGlWindow(const char* title, int width, int height, int bits, bool fullscreen);

// Releases whatever is held, reporting each release that fails.
void CloseGlWindow();
