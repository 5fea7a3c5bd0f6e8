// The requests the viewer makes of Win32, for the tests that make them
// directly: its pixel format and a display mode.
#pragma once

#include <cstring>

#include "platform/win32.h"

inline PIXELFORMATDESCRIPTOR ViewerRequest() {
    PIXELFORMATDESCRIPTOR request;
    std::memset(&request, 0, sizeof request);
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 16;
    request.cDepthBits = 16;
    request.iLayerType = PFD_MAIN_PLANE;
    return request;
}

inline DEVMODEA ModeRequest(DWORD width, DWORD height, DWORD bits,
                            DWORD fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT) {
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = 148;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmBitsPerPel = bits;
    mode.dmFields = fields;
    return mode;
}
