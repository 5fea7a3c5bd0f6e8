// The processes SDL starts to show message boxes (a forked child on X11,
// zenity on Wayland): none outlives the viewer, and none is lost to a
// launcher's settings.
//
// Every child forked from the program is tied to it with the parent-death
// signal (SIGKILL), so a box goes with the viewer whatever ends it, SIGKILL
// included; a child whose parent is already gone ends at once. SIGCHLD is
// set back to its default: a program started with it ignored has its
// children reaped by the system, and SDL, finding no child to wait for,
// takes the box for failed and shows it a second time another way.
// Depends on Linux's prctl and POSIX threads (pthread_atfork).
#pragma once

namespace sdl {

// Once, before the first box or window.
void TieBoxChildren();

}  // namespace sdl
