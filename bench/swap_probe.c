/* Preloaded into the viewer (or the floor viewer) to time it from outside,
 * without a line of instrumentation in the program: every presented frame
 * (SDL_GL_SwapWindow), every window destroyed (SDL_DestroyWindow, which
 * marks an F1 rebuild) and the entry to and return from every message box
 * (SDL_ShowMessageBox, so that the time a question waits for its answer can
 * be left out) is written as one line "event seconds" to the file named by
 * ZEMT_SWAP_LOG, on CLOCK_REALTIME. ZEMT_START, when set, is the launcher's
 * own reading of the same clock just before exec (bash's EPOCHREALTIME),
 * written first as "start". Writes with write(2) and formats on the stack:
 * it allocates nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

struct SDL_Window;
struct SDL_MessageBoxData;

static int logFile = -1;

static void WriteLine(const char* event, const char* seconds) {
    char line[96];
    int length = snprintf(line, sizeof line, "%s %s\n", event, seconds);
    if (logFile >= 0 && length > 0 && length < (int)sizeof line) {
        (void)!write(logFile, line, (size_t)length);
    }
}

static void WriteEvent(const char* event) {
    struct timespec now;
    char seconds[48];
    clock_gettime(CLOCK_REALTIME, &now);
    snprintf(seconds, sizeof seconds, "%lld.%09ld", (long long)now.tv_sec, now.tv_nsec);
    WriteLine(event, seconds);
}

__attribute__((constructor)) static void OpenLog(void) {
    const char* path = getenv("ZEMT_SWAP_LOG");
    const char* start = getenv("ZEMT_START");
    if (!path) {
        return;
    }
    logFile = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (start) {
        WriteLine("start", start);
    }
    WriteEvent("loaded");
}

static void* Next(const char* name) {
    void* function = dlsym(RTLD_NEXT, name);
    if (!function) {
        fprintf(stderr, "swap_probe: no %s to wrap\n", name);
        abort();
    }
    return function;
}

void SDL_GL_SwapWindow(struct SDL_Window* window) {
    static void (*next)(struct SDL_Window*);
    if (!next) {
        next = (void (*)(struct SDL_Window*))Next("SDL_GL_SwapWindow");
    }
    next(window);
    WriteEvent("swap");
}

void SDL_DestroyWindow(struct SDL_Window* window) {
    static void (*next)(struct SDL_Window*);
    if (!next) {
        next = (void (*)(struct SDL_Window*))Next("SDL_DestroyWindow");
    }
    WriteEvent("destroy");
    next(window);
}

int SDL_ShowMessageBox(const struct SDL_MessageBoxData* box, int* button) {
    static int (*next)(const struct SDL_MessageBoxData*, int*);
    if (!next) {
        next = (int (*)(const struct SDL_MessageBoxData*, int*))Next("SDL_ShowMessageBox");
    }
    WriteEvent("box");
    int result = next(box, button);
    WriteEvent("answered");
    return result;
}
