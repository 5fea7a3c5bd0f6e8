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

using win32_layer::Report;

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

void ReportUnshownBox(const char* text, const char* caption) {
    Report("%s: %s", caption, text);
}

}  // namespace

int driver::ShowMessageBox(Window* owner, const char* text, const char* caption, UINT type) {
    if (!win32_layer::EnsureVideo()) {
        ReportUnshownBox(text, caption);
        return 0;
    }

    const SDL_MessageBoxButtonData okButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK,
         "OK"},
    };
    const SDL_MessageBoxButtonData yesNoButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
    };
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;

    SDL_MessageBoxData box;
    box.flags = IconFlags(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = owner ? owner->sdlWindow : nullptr;
    box.title = caption;
    box.message = text;
    box.numbuttons = yesNo ? 2 : 1;
    box.buttons = yesNo ? yesNoButtons : okButtons;
    box.colorScheme = nullptr;

    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        if (!messageBoxFailedBefore) {
            messageBoxFailedBefore = true;
            Report("cannot show a message box: %s", SDL_GetError());
        }
        ReportUnshownBox(text, caption);
        return 0;
    }
    // A box closed from its frame answers like Escape.
    if (pressed < 0) {
        return yesNo ? IDNO : IDOK;
    }
    return pressed;
}
