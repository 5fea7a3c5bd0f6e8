// Internal to the SDL driver of the Win32 core: the state its files share.
//
// Windows live in a small fixed table, so nothing is allocated on the heap.
// All of it runs on the program's one thread.
// Depends on SDL2 and event_translation.
#pragma once

#include <SDL.h>

#include "platform/core/driver.h"
#include "platform/core/report.h"
#include "platform/core/tables.h"
#include "platform/sdl/event_translation.h"

// An SDL window with its OpenGL drawable.
struct driver::Window {
    bool inUse;
    SDL_Window* sdlWindow;
    Uint32 sdlId;
    sdl::WindowTrack track;
    // The first context made for the window, to read back what SDL granted;
    // the next CreateContext hands it out.
    SDL_GLContext spareContext;
    // Full screen left when the window lost the focus, not yet taken again.
    bool fullscreenLeft;
    // X11: the focus as the window system last reported it, and whether
    // that report is still to be followed.
    bool systemFocus;
    bool systemFocusChanged;
};

namespace sdl {

// Video: whether SDL's video subsystem is up on a real display, as
// driver::StartVideo brings it up on first use.
bool VideoReady();

// Events: sorts out SDL's own key events at focus changes as SDL queues
// them; once, as video comes up.
void SortFocusKeys();

// Termination signals turn into a close request that PeekMessageA delivers.
bool TakeCloseRequest();
// Tells the signal handler whether the display mode is switched away from
// the desktop's, in which case the program must not die without restoring it.
void SetDisplayModeChanged(bool changed);
// Tells it whether there is a window to send a close request to.
void SetWindowsOpen(bool open);

// Windows.
driver::Window* WindowFromSdlId(Uint32 id);
driver::Window* WindowFromX11Id(unsigned long id);
// Follows the window system's focus reports noted since the last call.
void FollowSystemFocus();
bool AnyWindowOpen();
// Hides the SDL window of a window just destroyed, kept for the next one.
void HideReleasedWindow();

// Display mode: the one ChooseMode chose last, for full-screen windows.
const SDL_DisplayMode& ChosenMode();
// Puts a full-screen window back into its mode and state when it regains
// the focus after SDL took them away at the loss, if nothing else did.
void RegainFullscreen(driver::Window& window, const SDL_WindowEvent& event);
// X11: leaves a full-screen window's mode as the window system takes the
// focus away, as SDL does, and takes it again with the focus.
void FollowFocus(driver::Window& window, bool focused);

// GL: the attributes SDL needs before it creates a window.
void ApplyGlAttributes();

// Cursor: applies the last ShowCursor state to SDL once video is up.
void ApplyCursorVisibility();

}  // namespace sdl
