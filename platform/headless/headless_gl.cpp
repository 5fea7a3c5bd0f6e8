/*
 * Builds off-screen GL contexts on one EGL display that all of them share. Creation opens the
 * display, picks a config, then makes the pbuffer and the context from that same config and hands
 * both out in one heap record. The caller makes that record current before issuing GL calls and
 * later gives it back for destruction. The display stays initialised for the rest of the process,
 * so contexts can come and go without reopening it.
 */
#include "platform/headless/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

struct HeadlessGl {
    EGLDisplay display;
    EGLSurface surface;
    EGLContext context;
};

namespace {

EGLDisplay OpenDisplay() {
    // Set only once initialisation has succeeded, so a failed attempt is tried again by the next
    // call.
    static EGLDisplay display = EGL_NO_DISPLAY;
    if (display != EGL_NO_DISPLAY) {
        return display;
    }
    EGLDisplay candidate =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, nullptr, nullptr)) {
        std::fprintf(stderr, "headless GL: no surfaceless EGL display (0x%x)\n", eglGetError());
        return EGL_NO_DISPLAY;
    }
    display = candidate;
    return display;
}

// The first config offered may have 10-bit channels, which shift read-back
// values: take one with exactly 8 bits a channel.
bool ChooseConfig(EGLDisplay display, EGLConfig* chosen) {
    // EGL takes the colour and depth sizes as minimums, so the loop below has to test for equality
    // itself.
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_PBUFFER_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_DEPTH_SIZE,
                             kHeadlessDepthBits,
                             EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, configs, 64, &count)) {
        return false;
    }
    for (EGLint i = 0; i < count; ++i) {
        EGLint red = 0, green = 0, blue = 0, depth = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(display, configs[i], EGL_DEPTH_SIZE, &depth);
        if (red == 8 && green == 8 && blue == 8 && depth == kHeadlessDepthBits) {
            *chosen = configs[i];
            return true;
        }
    }
    return false;
}

}  // namespace

HeadlessGl* CreateHeadlessGl(int width, int height) {
    EGLDisplay display = OpenDisplay();
    // The bound API decides what kind of context eglCreateContext makes; without this call EGL
    // would default to OpenGL ES.
    if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) {
        return nullptr;
    }
    EGLConfig config;
    if (!ChooseConfig(display, &config)) {
        std::fprintf(stderr, "headless GL: no 8/8/8 pbuffer config with a 24-bit depth buffer\n");
        return nullptr;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        std::fprintf(stderr, "headless GL: no pbuffer (0x%x)\n", eglGetError());
        return nullptr;
    }
    // Version 2.1 predates the split into profiles, so the fixed-function calls stay available.
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "headless GL: no context (0x%x)\n", eglGetError());
        // No record owns the surface yet, so it has to be freed here.
        eglDestroySurface(display, surface);
        return nullptr;
    }
    return new HeadlessGl{display, surface, context};
}

bool MakeHeadlessGlCurrent(HeadlessGl* context) {
    EGLDisplay display = OpenDisplay();
    // Releasing names no context, so the shared display stands in for the one a record would
    // carry.
    if (!context) {
        return display != EGL_NO_DISPLAY &&
               eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    return eglMakeCurrent(context->display, context->surface, context->surface, context->context);
}

void DestroyHeadlessGl(HeadlessGl* context) {
    if (!context) {
        return;
    }
    // EGL puts off destroying a context and surface that are still current; releasing them first
    // lets both go at once.
    if (eglGetCurrentContext() == context->context) {
        eglMakeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(context->display, context->context);
    eglDestroySurface(context->display, context->surface);
    delete context;
}
