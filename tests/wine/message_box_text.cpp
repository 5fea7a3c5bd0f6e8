// message_box_text CAPTION [SECONDS]
// Waits up to SECONDS (default 10) for a visible message box whose caption
// is CAPTION, in any process of the Wine session, and prints what it holds,
// one control a line: "text: ...", "button: ..." (with its & mnemonic), and
// "icon" when it shows one. Exits 1 when no such box appears. It only reads:
// the end-to-end test answers the box with real key presses.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Search {
    const char* caption;
    HWND box;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM argument) {
    Search* search = reinterpret_cast<Search*>(argument);
    char className[16] = {};
    char caption[256] = {};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, caption, sizeof caption);
    // Message boxes are dialogs of the class "#32770".
    if (std::strcmp(className, "#32770") == 0 && std::strcmp(caption, search->caption) == 0 &&
        IsWindowVisible(window)) {
        search->box = window;
        return FALSE;
    }
    return TRUE;
}

void PrintControl(HWND control) {
    char className[16] = {};
    char text[512] = {};
    GetClassNameA(control, className, sizeof className);
    GetWindowTextA(control, text, sizeof text);
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    if (_stricmp(className, "Button") == 0) {
        std::printf("button: %s\n", text);
    } else if (_stricmp(className, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
        // A box without an icon may still keep an empty icon control.
        if (SendMessageA(control, STM_GETICON, 0, 0)) {
            std::printf("icon\n");
        }
    } else if (_stricmp(className, "Static") == 0) {
        std::printf("text: %s\n", text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: message_box_text CAPTION [SECONDS]\n");
        return 2;
    }
    const DWORD waitMs = 1000u * static_cast<DWORD>(argc == 3 ? std::atoi(argv[2]) : 10);
    const DWORD start = GetTickCount();
    Search search{argv[1], nullptr};
    while (!search.box && GetTickCount() - start < waitMs) {
        EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
        if (!search.box) {
            Sleep(50);
        }
    }
    if (!search.box) {
        std::fprintf(stderr, "message_box_text: no message box \"%s\"\n", argv[1]);
        return 1;
    }
    for (HWND child = GetWindow(search.box, GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsWindowVisible(child)) {
            PrintControl(child);
        }
    }
    return 0;
}
