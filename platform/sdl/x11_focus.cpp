#include "platform/sdl/x11_focus.h"

#include <SDL_syswm.h>
#include <X11/Xproto.h>

namespace sdl {
namespace {

// SDL's own handler, which passes every error on to Xlib's default: that
// one prints it and exits.
XErrorHandler passOn = nullptr;

// The server refuses the focus to a window that stopped being viewable
// between the check and the request (a frame unmapped in between): the
// window then simply does not take it.
int SkipRefusedFocus(Display* display, XErrorEvent* error) {
    if (error->request_code == X_SetInputFocus) {
        return 0;
    }
    return passOn ? passOn(display, error) : 0;
}

bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// _NET_ACTIVE_WINDOW, as an application asks for it (source 1); a window
// manager that knows it focuses the window once its frame is up.
void AskToActivate(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    event.xclient.data.l[1] = CurrentTime;
    const Window root = DefaultRootWindow(display);
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

}  // namespace

bool IsX11Window(SDL_Window* window, unsigned long id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
           info.info.x11.window == id;
}

bool FocusX11Window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    Display* display = info.info.x11.display;
    if (!passOn) {
        passOn = XSetErrorHandler(SkipRefusedFocus);
    }
    if (Viewable(display, info.info.x11.window)) {
        SDL_SetWindowInputFocus(window);
    } else {
        AskToActivate(display, info.info.x11.window);
    }
    return true;
}

}  // namespace sdl
