// The SDL driver's OpenGL: SDL2's GL windows and contexts.
//
// SDL fixes a window's GL framebuffer when it creates the window, so the
// driver asks for it then: RGB with at least 8 bits per channel, no alpha, at
// least 16 depth bits, double buffered, a legacy-compatible 2.1 context so
// that immediate mode works. (Xvfb offers such visuals on its 15- and 16-bit
// screens too.) What SDL granted is read back from the first context made
// for the window, which is then kept for the next CreateContext instead of
// being dropped.
// Limits: SwapBuffers needs the window's context current (SDL's rule) and
// leaves the swap interval as the driver has it.
// Depends on SDL2 and its OpenGL support.
#include "platform/sdl/sdl_driver.h"

void sdl::ApplyGlAttributes() {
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

namespace {

using namespace sdl;

// Creating a context makes it current in SDL; this puts the caller's current
// context back at the end of its scope.
class KeepCurrentContext {
  public:
    ~KeepCurrentContext() { SDL_GL_MakeCurrent(context_ ? window_ : nullptr, context_); }

  private:
    SDL_Window* window_ = SDL_GL_GetCurrentWindow();
    SDL_GLContext context_ = SDL_GL_GetCurrentContext();
};

int Attribute(SDL_GLattr attribute) {
    int value = 0;
    return SDL_GL_GetAttribute(attribute, &value) == 0 ? value : 0;
}

// A new context for the window, left current; null (and nothing current)
// on failure.
SDL_GLContext NewContext(driver::Window* window) {
    SDL_GLContext context = SDL_GL_CreateContext(window->sdlWindow);
    if (!context) {
        Report("cannot create an OpenGL context: %s", SDL_GetError());
    }
    return context;
}

}  // namespace

namespace driver {

GrantedFormat DescribeFormat(Window* window) {
    GrantedFormat format{};
    const KeepCurrentContext kept;
    window->spareContext = NewContext(window);
    if (window->spareContext) {
        format.available = true;
        format.redBits = Attribute(SDL_GL_RED_SIZE);
        format.greenBits = Attribute(SDL_GL_GREEN_SIZE);
        format.blueBits = Attribute(SDL_GL_BLUE_SIZE);
        format.alphaBits = Attribute(SDL_GL_ALPHA_SIZE);
        format.depthBits = Attribute(SDL_GL_DEPTH_SIZE);
        format.stencilBits = Attribute(SDL_GL_STENCIL_SIZE);
        format.doubleBuffer = Attribute(SDL_GL_DOUBLEBUFFER) != 0;
    }
    return format;
}

Context* CreateContext(Window* window) {
    SDL_GLContext context = window->spareContext;
    window->spareContext = nullptr;
    if (!context) {
        const KeepCurrentContext kept;
        context = NewContext(window);
    }
    return static_cast<Context*>(context);
}

bool MakeCurrent(Window* window, Context* context) {
    if (!context) {
        if (VideoReady()) {
            SDL_GL_MakeCurrent(nullptr, nullptr);
        }
        return true;
    }
    if (SDL_GL_MakeCurrent(window->sdlWindow, static_cast<SDL_GLContext>(context)) != 0) {
        Report("cannot make the OpenGL context current: %s", SDL_GetError());
        return false;
    }
    return true;
}

void DeleteContext(Context* context) { SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context)); }

bool ContextCurrent() { return VideoReady() && SDL_GL_GetCurrentContext() != nullptr; }

bool SwapBuffers(Window* window) {
    if (SDL_GL_GetCurrentWindow() != window->sdlWindow) {
        return false;
    }
    SDL_GL_SwapWindow(window->sdlWindow);
    return true;
}

}  // namespace driver
