// A probe preloaded into the real viewer (LD_PRELOAD) for the robustness
// runs. It counts the frames presented and the SDL windows and GL contexts
// alive, by wrapping the SDL calls that the Win32 layer makes, and keeps the
// counts in the file named by ZEMT_PROBE_REPORT as one fixed-width line
//   "frames F windows W contexts C\n"
// rewritten in place at every frame and every window or context change. The
// file is opened once, before the first window, so the probe adds no
// descriptor after that. With ZEMT_PROBE_WINDOW_DELAY_MS set, every window
// after the first is made that many milliseconds late, which holds open the
// gap between the two windows of an F1 rebuild. Test use only.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int reportFile = -1;
unsigned long frames = 0;
long windows = 0;
long contexts = 0;
long windowsMade = 0;
long windowDelayMilliseconds = 0;

template <typename Function>
Function Next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "viewer probe: no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

void Report() {
    if (reportFile < 0) {
        return;
    }
    char line[96];
    const int length = std::snprintf(line, sizeof line, "frames %12lu windows %6ld contexts %6ld\n",
                                     frames, windows, contexts);
    if (length > 0 && pwrite(reportFile, line, static_cast<size_t>(length), 0) != length) {
        std::fprintf(stderr, "viewer probe: cannot write the report\n");
    }
}

__attribute__((constructor)) void StartProbe() {
    const char* delay = std::getenv("ZEMT_PROBE_WINDOW_DELAY_MS");
    windowDelayMilliseconds = delay ? std::atol(delay) : 0;
    const char* path = std::getenv("ZEMT_PROBE_REPORT");
    if (path) {
        reportFile = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Report();
    }
}

}  // namespace

extern "C" {

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    using Create = SDL_Window* (*)(const char*, int, int, int, int, Uint32);
    static auto next = Next<Create>("SDL_CreateWindow");
    if (windowsMade++ > 0 && windowDelayMilliseconds > 0) {
        const timespec delay = {windowDelayMilliseconds / 1000,
                                windowDelayMilliseconds % 1000 * 1000000};
        nanosleep(&delay, nullptr);
    }
    SDL_Window* window = next(title, x, y, w, h, flags);
    windows += window ? 1 : 0;
    Report();
    return window;
}

void SDL_DestroyWindow(SDL_Window* window) {
    static auto next = Next<void (*)(SDL_Window*)>("SDL_DestroyWindow");
    next(window);
    windows -= window ? 1 : 0;
    Report();
}

SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
    static auto next = Next<SDL_GLContext (*)(SDL_Window*)>("SDL_GL_CreateContext");
    SDL_GLContext context = next(window);
    contexts += context ? 1 : 0;
    Report();
    return context;
}

void SDL_GL_DeleteContext(SDL_GLContext context) {
    static auto next = Next<void (*)(SDL_GLContext)>("SDL_GL_DeleteContext");
    next(context);
    contexts -= context ? 1 : 0;
    Report();
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static auto next = Next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    next(window);
    ++frames;
    Report();
}

}  // extern "C"
