// The keyboard focus for a window on X11, which Xlib's default error
// handling would make fatal: the focus request fails (BadMatch) while a
// window manager has mapped the window into a frame it has not mapped yet,
// as fluxbox does for a new window.
// Depends on SDL2 and Xlib.
#pragma once

#include <SDL.h>

namespace sdl {

// On X11: focuses the window if it can take the focus now, else asks the
// window manager to activate it once it can, and keeps a failed focus
// request from ending the program. False when the window is not on X11.
bool FocusX11Window(SDL_Window* window);

// Whether the window is the X11 window of that id.
bool IsX11Window(SDL_Window* window, unsigned long id);

}  // namespace sdl
