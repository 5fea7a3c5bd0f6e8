// The desktop's display mode on X11, as ChangeDisplaySettingsA(NULL, 0) must
// bring it back: the mode the screen had before any full-screen viewer
// switched it, which is not always what SDL takes for the desktop's (SDL
// reads the mode current when it starts, and a second viewer starts while a
// first one holds the display switched).
//
// The first viewer to switch records the desktop's mode on the root window
// (property _ZEMT_DESKTOP_MODE, with the size it switched to); a viewer that
// finds the screen in that size with the record present takes the recorded
// mode as the desktop's, and the viewer that restores it removes the record.
// The layer talks to the X server over a connection of its own, so that the
// signal watcher can restore the mode from its thread while the program's
// thread is busy, even inside SDL. Only the primary output's CRTC (or the
// first one in use) is recorded and restored, with the screen's size.
// Depends on Xlib and XRandR.
#pragma once

namespace sdl {

// Records the desktop's mode before the display is switched to width x
// height; true when that switch moves the display away from it.
bool RememberDesktopMode(int width, int height);

// Puts the recorded desktop mode back if the screen is not in it. Safe from
// any thread, and a no-op when nothing was recorded.
void RestoreDesktopMode();

}  // namespace sdl
