// The Win32 core's message boxes and high-resolution counter: MessageBoxA,
// QueryPerformanceCounter and QueryPerformanceFrequency.
//
// A box is modal to its owner when that is one of the core's windows, else to
// nothing; a null text shows empty and a null caption as "Error". The box and
// the counter themselves are the driver's.
// Limits: the counter calls fail only for a null pointer.
// Depends on the driver.
#include "platform/core/win32_core.h"

namespace core {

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
