// Signals while the viewer runs on a display.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT ask the program to close: while a
// window is open (or the display mode is switched, between the two windows
// of a rebuild), the first one becomes a close request that PeekMessageA
// delivers as WM_CLOSE, so the program shuts down through its own path and
// exits with status 0. Any later one while that request is still pending
// (the program is stuck in a message box, a blocking call or the driver),
// one with nothing to close, and every other fatal signal the layer can
// catch end the program by that signal, within about a second, with the
// desktop's display mode restored first.
//
// The restoring cannot happen inside a signal handler (it talks to the X
// server), so a watcher thread does it: the handler wakes the watcher
// through a pipe, waits up to a second for it to restore the mode over its
// own X connection, then ends the process with the signal's default action.
// The watcher takes no part in anything else, and the handler ends the
// process also when the watcher cannot answer. A signal that the program
// was started with ignored, or that something else already handles (a
// sanitizer's fault handlers), is left alone.
// Depends on POSIX signals and threads, and on x11_desktop_mode.
#pragma once

namespace sdl {

// Installs the handlers and starts the watcher; once, when video is up.
void WatchSignals();

}  // namespace sdl
