// Signals while the viewer runs on a display.
//
// Every signal whose default action ends the process, and that a handler
// can catch, is watched: all signals (real-time ones too) but the few whose
// default is to ignore, stop or continue, and SIGKILL. SIGINT, SIGTERM,
// SIGHUP and SIGQUIT ask the program to close: while a window is open (or
// the display mode is switched, between the two windows of a rebuild), such
// a signal becomes a close request that PeekMessageA delivers as WM_CLOSE,
// so the program shuts down through its own path and exits with status 0.
// Another one while that request is in hand is the same request: before the
// program has taken it, and for as long again after it took it (it is
// carrying it out). Only a program that has not taken its request within
// that time is stuck: a close signal then, one with nothing to close, and
// every other watched signal end the program by that signal, with the
// desktop's display mode restored first.
//
// The restoring cannot happen inside a signal handler (it talks to the X
// server), so a watcher thread does it: the handler wakes the watcher
// through a pipe, waits up to a second for it to restore the mode over its
// own X connection, then ends the process with the signal's default action.
// The watcher also times a pending request that a second signal found, and
// sends that signal again once the program is stuck; it takes no part in
// anything else, and the handler ends the process also when the watcher
// cannot answer. A signal that the program was started with ignored, or
// that something else already handles (a sanitizer's fault handlers), is
// left alone.
// Depends on POSIX signals and threads, and on x11_desktop_mode.
#pragma once

namespace sdl {

// How long a close request is in hand: the time the program has to take it,
// and the time it is taken to be carrying it out after that.
constexpr long long kCloseRequestMilliseconds = 1000;

// Installs the handlers and starts the watcher; once, when video is up.
void WatchSignals();

}  // namespace sdl
