// The Win32 core's device contexts, pixel formats and OpenGL contexts:
// GetDC / ReleaseDC, ChoosePixelFormat, SetPixelFormat, SwapBuffers,
// wglCreateContext, wglMakeCurrent and wglDeleteContext.
//
// A driver fixes a window's GL framebuffer when it makes the window, so each
// window offers exactly one pixel format, number 1: what the driver granted,
// asked for the first time it is needed. ChoosePixelFormat returns 1 when
// that format has everything the request asks for (RGBA, double buffer if
// asked, at least the colour, alpha, depth and stencil bits, no accumulation
// or auxiliary buffers) and 0 when it does not.
// Limits: every window has its own device context (CS_OWNDC): GetDC always
// gives the same one and ReleaseDC keeps it; SetPixelFormat works once per
// window; a context is made for one window's format and can be made current
// on any window whose pixel format is set; wglCreateContext leaves the
// current context as it was; at most 4 contexts. What SwapBuffers needs
// beyond a set pixel format is the driver's.
// Depends on the driver.
#include "platform/core/win32_core.h"

namespace core {
namespace {

constexpr int kOfferedFormat = 1;

ContextRecord* ContextFromHandle(HGLRC context) {
    return FindInUse(state.contexts, [&](ContextRecord& record) {
        return reinterpret_cast<HGLRC>(&record) == context;
    });
}

const driver::GrantedFormat& FormatOf(WindowRecord& record) {
    if (!record.formatKnown) {
        record.formatKnown = true;
        record.format = driver::DescribeFormat(record.driverWindow);
    }
    return record.format;
}

bool FormatFits(const driver::GrantedFormat& format, const PIXELFORMATDESCRIPTOR& request) {
    const int colourBits = format.redBits + format.greenBits + format.blueBits;
    return format.available && request.iPixelType == PFD_TYPE_RGBA &&
           (format.doubleBuffer || !(request.dwFlags & PFD_DOUBLEBUFFER)) &&
           colourBits >= request.cColorBits && format.alphaBits >= request.cAlphaBits &&
           format.depthBits >= request.cDepthBits && format.stencilBits >= request.cStencilBits &&
           request.cAccumBits == 0 && request.cAuxBuffers == 0;
}

WindowRecord* WindowWithFormat(HDC dc) {
    WindowRecord* record = WindowFromDc(dc);
    return record && record->pixelFormatSet ? record : nullptr;
}

}  // namespace

HDC WINAPI GetDC(HWND window) {
    WindowRecord* record = WindowFromHandle(window);
    return record ? DcOf(*record) : NULL;
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
    WindowRecord* record = WindowFromHandle(window);
    return record && DcOf(*record) == dc ? 1 : 0;
}

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    WindowRecord* record = WindowFromDc(dc);
    return record && request && FormatFits(FormatOf(*record), *request) ? kOfferedFormat : 0;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
    WindowRecord* record = WindowFromDc(dc);
    if (!record || record->pixelFormatSet || format != kOfferedFormat ||
        !FormatOf(*record).available) {
        return FALSE;
    }
    record->pixelFormatSet = true;
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC dc) {
    WindowRecord* record = WindowWithFormat(dc);
    return record && driver::SwapBuffers(record->driverWindow) ? TRUE : FALSE;
}

HGLRC WINAPI wglCreateContext(HDC dc) {
    WindowRecord* window = WindowWithFormat(dc);
    ContextRecord* record = FreeSlot(state.contexts);
    if (!window || !record) {
        return NULL;
    }
    driver::Context* driverContext = driver::CreateContext(window->driverWindow);
    if (!driverContext) {
        return NULL;
    }
    *record = ContextRecord{true, driverContext};
    return reinterpret_cast<HGLRC>(record);
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
    if (!context) {
        return driver::MakeCurrent(nullptr, nullptr) ? TRUE : FALSE;
    }
    ContextRecord* record = ContextFromHandle(context);
    WindowRecord* window = WindowWithFormat(dc);
    return record && window && driver::MakeCurrent(window->driverWindow, record->driverContext)
               ? TRUE
               : FALSE;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
    ContextRecord* record = ContextFromHandle(context);
    if (!record) {
        return FALSE;
    }
    driver::DeleteContext(record->driverContext);
    *record = ContextRecord{};
    return TRUE;
}

}  // namespace core
