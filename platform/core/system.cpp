// The Win32 core's display modes, message boxes and counter:
// ChangeDisplaySettingsA, MessageBoxA, QueryPerformanceCounter and
// QueryPerformanceFrequency.
//
// A display-mode request succeeds when the driver's display offers a mode of
// exactly the asked width and height (the colour depth is only a
// preference); otherwise the result is DISP_CHANGE_BADMODE
// (DISP_CHANGE_FAILED without a display). The chosen mode takes effect
// through the WS_POPUP windows, made before or after, which then cover
// exactly that mode full screen. ChangeDisplaySettingsA(NULL, 0) goes back to
// the desktop's mode by taking those windows out of full screen. As on
// Win32, a switched mode does not outlive the process: from the first switch
// on, an exit handler goes back to the desktop's mode (endings by a signal
// are the driver's signal watcher's).
// A box is modal to its owner when that is one of the core's windows, else to
// nothing; a null text shows empty and a null caption as "Error".
// Limits: one display; every change is temporary, as with CDS_FULLSCREEN;
// width and height must both be given; the counter calls fail only for a
// null pointer.
// Depends on the driver.
#include <cstdlib>

#include "platform/core/win32_core.h"

namespace core {
namespace {

// Outside State, which the tests reset: the handler is registered once.
bool restoreAtExitRegistered = false;

void RestoreDesktopModeAtExit() { ChangeDisplaySettingsA(NULL, 0); }

// Puts the popup windows in or out of the chosen full-screen mode.
void ApplyToPopups(bool fullscreen) {
    for (WindowRecord& record : state.windows) {
        if (record.inUse && (record.style & WS_POPUP)) {
            driver::SetFullscreen(record.driverWindow, fullscreen);
        }
    }
}

}  // namespace

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD) {
    if (!mode) {
        if (state.modeChosen) {
            state.modeChosen = false;
            ApplyToPopups(false);
            driver::LeaveMode();
        }
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (!driver::StartVideo()) {
        return DISP_CHANGE_FAILED;
    }
    if ((mode->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) != (DM_PELSWIDTH | DM_PELSHEIGHT)) {
        return DISP_CHANGE_BADMODE;
    }
    const int bits = (mode->dmFields & DM_BITSPERPEL) ? static_cast<int>(mode->dmBitsPerPel) : 0;
    if (!driver::ChooseMode(static_cast<int>(mode->dmPelsWidth),
                            static_cast<int>(mode->dmPelsHeight), bits)) {
        return DISP_CHANGE_BADMODE;
    }
    state.modeChosen = true;
    if (!restoreAtExitRegistered) {
        restoreAtExitRegistered = true;
        std::atexit(RestoreDesktopModeAtExit);
    }
    ApplyToPopups(true);
    return DISP_CHANGE_SUCCESSFUL;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    WindowRecord* ownerRecord = WindowFromHandle(owner);
    return driver::ShowMessageBox(ownerRecord ? ownerRecord->driverWindow : nullptr,
                                  text ? text : "", caption ? caption : "Error", type);
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) {
        return FALSE;
    }
    count->QuadPart = driver::ReadCounter();
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) {
        return FALSE;
    }
    frequency->QuadPart = driver::CounterFrequency();
    return TRUE;
}

}  // namespace core
