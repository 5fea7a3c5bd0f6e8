// The Linux entry point of the viewer: runs the program's WinMain as Windows
// would start a GUI program, with this module's instance, no previous
// instance, an empty command line and SW_SHOW, and exits with its result.
// The program takes no command line, so main() has no arguments.
// Depends on the real Win32 layer (GetModuleHandleA) and on WinMain.
#include "platform/win32.h"

int main() {
    char commandLine[] = "";
    return WinMain(GetModuleHandleA(NULL), NULL, commandLine, SW_SHOW);
}
