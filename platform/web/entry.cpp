// The web entry point of the viewer: runs the program's WinMain as the Linux
// entry does, then tells the page how it ended (the page stays open).
// Depends on the web Win32 layer and on WinMain.
#include <emscripten.h>

#include "platform/win32.h"

// clang-format off
EM_JS(void, PageEnded, (int status), { zemtPage.ended(status); });
// clang-format on

int main() {
    char commandLine[] = "";
    const int status = WinMain(GetModuleHandleA(NULL), NULL, commandLine, SW_SHOW);
    PageEnded(status);
    return status;
}
