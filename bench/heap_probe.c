/* Preloaded into the viewer to count every heap allocation of its steady
 * state: malloc, calloc, realloc, reallocarray, memalign, posix_memalign, aligned_alloc,
 * valloc and pvalloc (operator new and the C++ library reach the heap
 * through malloc, so they are counted there, with the code that called new
 * as the caller). Counting starts after ZEMT_HEAP_SKIP presented frames
 * (SDL_GL_SwapWindow, default 300) and stops ZEMT_HEAP_FRAMES frames later
 * (default 1000), in every thread. Each allocation is filed under its call
 * stack; when counting stops, the stacks are written to the file named by
 * ZEMT_HEAP_LOG, one line each:
 *   COUNT BYTES main|other MODULE+0xOFFSET ...   (innermost frame first)
 * followed by "frames N" and "end". Offsets are from the module's load
 * address, for addr2line; "?" is code outside any module (Mesa's JIT).
 * The probe itself allocates nothing: the real allocator is glibc's
 * __libc_* entry points, and the table is static. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);

struct SDL_Window;

enum { kDepth = 32, kSlots = 8192, kSkippedFrames = 2 };

struct Site {
    uint64_t hash;
    int depth;
    int mainThread;
    unsigned long count;
    unsigned long bytes;
    void* frames[kDepth];
};

static struct Site sites[kSlots];
static int lostStacks;
static volatile int counting;
static volatile int tableLock;
static __thread int insideProbe;
static long swaps;
static long skip = 300;
static long frames = 1000;
static pid_t mainThread;

static void Lock(void) {
    while (__atomic_test_and_set(&tableLock, __ATOMIC_ACQUIRE)) {
    }
}

static void Unlock(void) { __atomic_clear(&tableLock, __ATOMIC_RELEASE); }

static void Record(size_t size) {
    if (!counting || insideProbe) {
        return;
    }
    insideProbe = 1;
    void* stack[kDepth + kSkippedFrames];
    const int captured = backtrace(stack, kDepth + kSkippedFrames);
    /* Frame 0 is Record, frame 1 the wrapper: the caller of malloc is next. */
    void** callers = stack + kSkippedFrames;
    const int depth = captured > kSkippedFrames ? captured - kSkippedFrames : 0;
    const int onMain = (pid_t)syscall(SYS_gettid) == mainThread;
    uint64_t hash = 1469598103934665603ull ^ (uint64_t)onMain;
    for (int i = 0; i < depth; ++i) {
        hash = (hash ^ (uint64_t)(uintptr_t)callers[i]) * 1099511628211ull;
    }
    Lock();
    for (unsigned probe = 0; probe < kSlots; ++probe) {
        struct Site* site = &sites[(hash + probe) % kSlots];
        if (site->count == 0) {
            site->hash = hash;
            site->depth = depth;
            site->mainThread = onMain;
            memcpy(site->frames, callers, sizeof(void*) * (size_t)depth);
        } else if (site->hash != hash || site->depth != depth || site->mainThread != onMain ||
                   memcmp(site->frames, callers, sizeof(void*) * (size_t)depth) != 0) {
            continue;
        }
        site->count += 1;
        site->bytes += size;
        Unlock();
        insideProbe = 0;
        return;
    }
    lostStacks += 1;
    Unlock();
    insideProbe = 0;
}

void* malloc(size_t size) {
    Record(size);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    Record(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    Record(size);
    return __libc_realloc(block, size);
}

void* reallocarray(void* block, size_t count, size_t size) {
    Record(count * size);
    if (size != 0 && count > SIZE_MAX / size) {
        return NULL;
    }
    return __libc_realloc(block, count * size);
}

void* memalign(size_t alignment, size_t size) {
    Record(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    Record(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
    Record(size);
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return 22; /* EINVAL */
    }
    *block = __libc_memalign(alignment, size);
    return *block ? 0 : 12; /* ENOMEM */
}

void* valloc(size_t size) {
    Record(size);
    return __libc_valloc(size);
}

void* pvalloc(size_t size) {
    Record(size);
    return __libc_pvalloc(size);
}

static void WriteText(int file, const char* text) { (void)!write(file, text, strlen(text)); }

static void WriteFrame(int file, void* address) {
    Dl_info info;
    char text[320];
    if (dladdr(address, &info) && info.dli_fname && info.dli_fname[0]) {
        const char* name = strrchr(info.dli_fname, '/');
        snprintf(text, sizeof text, " %s+0x%lx", name ? name + 1 : info.dli_fname,
                 (unsigned long)((uintptr_t)address - (uintptr_t)info.dli_fbase));
    } else {
        snprintf(text, sizeof text, " ?+0x%lx", (unsigned long)(uintptr_t)address);
    }
    WriteText(file, text);
}

static void WriteReport(void) {
    const char* path = getenv("ZEMT_HEAP_LOG");
    int file = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : 2;
    if (file < 0) {
        return;
    }
    char text[128];
    for (int i = 0; i < kSlots; ++i) {
        const struct Site* site = &sites[i];
        if (site->count == 0) {
            continue;
        }
        snprintf(text, sizeof text, "%lu %lu %s", site->count, site->bytes,
                 site->mainThread ? "main" : "other");
        WriteText(file, text);
        for (int j = 0; j < site->depth; ++j) {
            WriteFrame(file, site->frames[j]);
        }
        WriteText(file, "\n");
    }
    snprintf(text, sizeof text, "lost %d\nframes %ld\nend\n", lostStacks, frames);
    WriteText(file, text);
    if (file != 2) {
        close(file);
    }
}

__attribute__((constructor)) static void StartProbe(void) {
    const char* skipText = getenv("ZEMT_HEAP_SKIP");
    const char* framesText = getenv("ZEMT_HEAP_FRAMES");
    if (skipText) {
        skip = atol(skipText);
    }
    if (framesText) {
        frames = atol(framesText);
    }
    mainThread = getpid();
    /* The first backtrace loads the unwinder, which allocates. */
    void* stack[4];
    insideProbe = 1;
    backtrace(stack, 4);
    insideProbe = 0;
}

void SDL_GL_SwapWindow(struct SDL_Window* window) {
    static void (*next)(struct SDL_Window*);
    if (!next) {
        insideProbe = 1;
        next = (void (*)(struct SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
        insideProbe = 0;
        if (!next) {
            abort();
        }
    }
    /* Counting covers whole passes of the frame loop: from just after one
     * swap to just after the swap frames passes later. */
    next(window);
    swaps += 1;
    if (swaps == skip) {
        counting = 1;
    } else if (swaps == skip + frames) {
        counting = 0;
        insideProbe = 1;
        WriteReport();
        insideProbe = 0;
    }
}
