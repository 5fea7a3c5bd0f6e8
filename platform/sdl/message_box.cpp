// The SDL driver's MessageBoxA: a modal SDL2 message box with the
// caption as its title, the text with its line breaks, and OK or Yes / No
// buttons. Return answers the first button (OK, Yes), Escape answers OK or
// No, and so does closing the box from its frame. The icon kinds map to
// SDL's: stop to error, exclamation to warning, question and information to
// information.
// Without a display, or when SDL cannot show the box, the caption and text go
// to stderr instead (SDL's reason with the first failure) and the result is
// 0, as when Win32 fails to show a box.
// Limits: only MB_OK and MB_YESNO buttons (other button types show OK);
// the text is taken as UTF-8, so ASCII shows as written.
// Depends on SDL2 (brought up lazily, so a box may come before any window).
#include "platform/sdl/sdl_driver.h"

namespace {

bool messageBoxFailedBefore = false;

Uint32 IconFlags(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION: return SDL_MESSAGEBOX_WARNING;
    case MB_ICONQUESTION:
    case MB_ICONASTERISK: return SDL_MESSAGEBOX_INFORMATION;
    default: return 0;
    }
}

}  // namespace

int driver::ShowMessageBox(Window* owner, const char* text, const char* caption, UINT type) {
    const SDL_MessageBoxButtonData okButton = {
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK,
        "OK"};
    const SDL_MessageBoxButtonData yesNoButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
    };
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;

    const SDL_MessageBoxData box = {IconFlags(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                    owner ? owner->sdlWindow : nullptr,
                                    caption,
                                    text,
                                    yesNo ? 2 : 1,
                                    yesNo ? yesNoButtons : &okButton,
                                    nullptr};
    const bool videoReady = StartVideo();
    sdl::HideReleasedWindow();
    int pressed = -1;
    if (!videoReady || SDL_ShowMessageBox(&box, &pressed) != 0) {
        if (videoReady && !messageBoxFailedBefore) {
            messageBoxFailedBefore = true;
            Report("cannot show a message box: %s", SDL_GetError());
        }
        Report("%s: %s", caption, text);
        return 0;
    }
    // A box closed from its frame answers like Escape.
    if (pressed < 0) {
        return yesNo ? IDNO : IDOK;
    }
    return pressed;
}
