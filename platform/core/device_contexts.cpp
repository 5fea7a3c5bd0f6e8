// The real Win32 layer's device contexts, pixel formats and OpenGL contexts:
// GetDC / ReleaseDC, ChoosePixelFormat, SetPixelFormat, SwapBuffers,
// wglCreateContext, wglMakeCurrent and wglDeleteContext, on SDL2's GL
// windows and contexts.
//
// SDL fixes a window's GL framebuffer when it creates the window, so the
// layer asks for it then: RGB with at least 8 bits per channel, no alpha, at
// least 16 depth bits, double buffered, a legacy-compatible 2.1 context so
// that immediate mode works. (Xvfb offers such visuals on its 15- and 16-bit
// screens too.)
// Each window then offers exactly one pixel format, number 1: what SDL
// granted, as read back from a context of that window the first time it is
// asked. ChoosePixelFormat returns 1 when that format has everything the
// request asks for (RGBA, double buffer if asked, at least the colour, alpha,
// depth and stencil bits, no accumulation or auxiliary buffers) and 0 when it
// does not.
// Limits: every window has its own device context (CS_OWNDC): GetDC always
// gives the same one and ReleaseDC keeps it; SetPixelFormat works once per
// window; a context is made for one window's format and can be made current
// on any window whose pixel format is set; wglCreateContext leaves the
// current context as it was; SwapBuffers needs the window's context current
// (SDL's rule) and leaves the swap interval as the driver has it; at most 4
// contexts.
// Depends on SDL2 and its OpenGL support.
#include "platform/sdl/sdl_driver.h"

namespace win32_layer {

void ApplyGlAttributes() {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
}

}  // namespace win32_layer

namespace {

using namespace win32_layer;

constexpr int kOfferedFormat = 1;
constexpr int kMaxContexts = 4;

struct ContextRecord {
    bool inUse;
    SDL_GLContext sdlContext;
};

ContextRecord contexts[kMaxContexts];

ContextRecord* ContextFromHandle(HGLRC context) {
    for (ContextRecord& record : contexts) {
        if (record.inUse && reinterpret_cast<HGLRC>(&record) == context) {
            return &record;
        }
    }
    return nullptr;
}

// Creating a context makes it current in SDL; the caller's current context
// is put back afterwards.
struct CurrentContext {
    SDL_Window* window;
    SDL_GLContext context;
};

CurrentContext SaveCurrentContext() {
    return {SDL_GL_GetCurrentWindow(), SDL_GL_GetCurrentContext()};
}

void RestoreCurrentContext(const CurrentContext& saved) {
    SDL_GL_MakeCurrent(saved.context ? saved.window : nullptr, saved.context);
}

int Attribute(SDL_GLattr attribute) {
    int value = 0;
    return SDL_GL_GetAttribute(attribute, &value) == 0 ? value : 0;
}

// Reads back what SDL granted the window, from a context made for the
// purpose and dropped again.
const GrantedFormat& ProbeFormat(WindowRecord& record) {
    GrantedFormat& format = record.format;
    if (format.probed) {
        return format;
    }
    format.probed = true;
    const CurrentContext saved = SaveCurrentContext();
    SDL_GLContext probe = SDL_GL_CreateContext(record.sdlWindow);
    if (!probe) {
        Report("cannot create an OpenGL context: %s", SDL_GetError());
        RestoreCurrentContext(saved);
        return format;
    }
    format.available = true;
    format.redBits = Attribute(SDL_GL_RED_SIZE);
    format.greenBits = Attribute(SDL_GL_GREEN_SIZE);
    format.blueBits = Attribute(SDL_GL_BLUE_SIZE);
    format.alphaBits = Attribute(SDL_GL_ALPHA_SIZE);
    format.depthBits = Attribute(SDL_GL_DEPTH_SIZE);
    format.stencilBits = Attribute(SDL_GL_STENCIL_SIZE);
    format.doubleBuffer = Attribute(SDL_GL_DOUBLEBUFFER) != 0;
    RestoreCurrentContext(saved);
    SDL_GL_DeleteContext(probe);
    return format;
}

bool FormatFits(const GrantedFormat& format, const PIXELFORMATDESCRIPTOR& request) {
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
    if (!record || !request) {
        return 0;
    }
    return FormatFits(ProbeFormat(*record), *request) ? kOfferedFormat : 0;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
    WindowRecord* record = WindowFromDc(dc);
    if (!record || record->pixelFormatSet || format != kOfferedFormat ||
        !ProbeFormat(*record).available) {
        return FALSE;
    }
    record->pixelFormatSet = true;
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC dc) {
    WindowRecord* record = WindowWithFormat(dc);
    if (!record || SDL_GL_GetCurrentWindow() != record->sdlWindow) {
        return FALSE;
    }
    SDL_GL_SwapWindow(record->sdlWindow);
    return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC dc) {
    WindowRecord* window = WindowWithFormat(dc);
    ContextRecord* record = FreeSlot(contexts);
    if (!window || !record) {
        return NULL;
    }
    const CurrentContext saved = SaveCurrentContext();
    SDL_GLContext sdlContext = SDL_GL_CreateContext(window->sdlWindow);
    if (!sdlContext) {
        Report("cannot create an OpenGL context: %s", SDL_GetError());
    }
    RestoreCurrentContext(saved);
    if (!sdlContext) {
        return NULL;
    }
    record->inUse = true;
    record->sdlContext = sdlContext;
    return reinterpret_cast<HGLRC>(record);
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
    if (!context) {
        if (VideoReady()) {
            SDL_GL_MakeCurrent(nullptr, nullptr);
        }
        return TRUE;
    }
    ContextRecord* record = ContextFromHandle(context);
    WindowRecord* window = WindowWithFormat(dc);
    if (!record || !window) {
        return FALSE;
    }
    if (SDL_GL_MakeCurrent(window->sdlWindow, record->sdlContext) != 0) {
        Report("cannot make the OpenGL context current: %s", SDL_GetError());
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
    ContextRecord* record = ContextFromHandle(context);
    if (!record) {
        return FALSE;
    }
    SDL_GL_DeleteContext(record->sdlContext);
    *record = ContextRecord{};
    return TRUE;
}
