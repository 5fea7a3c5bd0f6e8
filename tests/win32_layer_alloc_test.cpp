// The real Win32 layer makes no heap allocation per frame: the frame loop's
// calls into it (PeekMessageA with and without pending events, SwapBuffers)
// are counted at the C allocator, on a private Xvfb with a real context.
// The counting replaces the C allocator, so this test is not built with the
// sanitizers, which replace it themselves.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/win32.h"
#include "platform/core/win32_core.h"
#include "platform/sdl/sdl_driver.h"
#include "tests/win32_requests.h"
#include "tests/xvfb_server.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

// Only the calling thread's allocations count: Mesa's rasteriser threads
// are not the layer.
thread_local bool counting = false;
long allocations = 0;

void Count() {
    if (counting) {
        ++allocations;
    }
}

}  // namespace

// glibc lets a program supply its own allocator by defining these.
extern "C" {
void* malloc(std::size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    Count();
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** pointer, std::size_t alignment, std::size_t size) {
    Count();
    *pointer = __libc_memalign(alignment, size);
    return *pointer ? 0 : 12;
}
void free(void* pointer) { __libc_free(pointer); }
}

namespace {

constexpr int kWarmUpFrames = 30;
constexpr int kCountedFrames = 300;

LRESULT CALLBACK IgnoreMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

class FrameAllocations : public testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA windowClass;
        std::memset(&windowClass, 0, sizeof windowClass);
        windowClass.lpfnWndProc = IgnoreMessage;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = "OpenGL";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        RECT rect = {0, 0, 640, 480};
        AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
        window_ = CreateWindowExA(0, "OpenGL", "Zemt.exe - Debug v0.1", WS_OVERLAPPEDWINDOW, 0, 0,
                                  rect.right - rect.left, rect.bottom - rect.top, NULL, NULL,
                                  GetModuleHandleA(NULL), NULL);
        ASSERT_NE(window_, nullptr);
        dc_ = GetDC(window_);
        const PIXELFORMATDESCRIPTOR request = ViewerRequest();
        ASSERT_TRUE(SetPixelFormat(dc_, ChoosePixelFormat(dc_, &request), &request));
        context_ = wglCreateContext(dc_);
        ASSERT_TRUE(wglMakeCurrent(dc_, context_));
        ShowWindow(window_, SW_SHOW);
        for (int frame = 0; frame < kWarmUpFrames; ++frame) {
            Frame();
        }
    }

    void TearDown() override {
        counting = false;
        wglMakeCurrent(NULL, NULL);
        wglDeleteContext(context_);
        DestroyWindow(window_);
        UnregisterClassA("OpenGL", GetModuleHandleA(NULL));
    }

    // One pass of the viewer's loop: drain the queue, draw, present through
    // the layer, or straight through SDL for comparison.
    void Frame(bool throughLayer = true) {
        MSG message;
        while (Counted([&] { return PeekMessageA(&message, NULL, 0, 0, PM_REMOVE); }, peeks_)) {
            DispatchMessageA(&message);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (throughLayer) {
            Counted([&] { return SwapBuffers(dc_); }, swaps_);
        } else {
            SDL_Window* sdlWindow = core::WindowFromHandle(window_)->driverWindow->sdlWindow;
            Counted(
                [&] {
                    SDL_GL_SwapWindow(sdlWindow);
                    return TRUE;
                },
                driverSwaps_);
        }
    }

    template <typename Call>
    BOOL Counted(Call call, long& total) {
        const long before = allocations;
        counting = measuring_;
        const BOOL result = call();
        counting = false;
        total += allocations - before;
        return result;
    }

    void PushKey(Uint32 type) {
        SDL_Event event{};
        event.key.type = type;
        event.key.windowID = core::WindowFromHandle(window_)->driverWindow->sdlId;
        event.key.keysym.sym = SDLK_UP;
        SDL_PushEvent(&event);
    }

    HWND window_ = NULL;
    HDC dc_ = NULL;
    HGLRC context_ = NULL;
    bool measuring_ = false;
    long peeks_ = 0;
    long swaps_ = 0;
    long driverSwaps_ = 0;
};

// Mesa's swap on X allocates a few buffers of its own each time; the
// layer's SwapBuffers adds none to them, and the message pump has none.
TEST_F(FrameAllocations, NoneInTheMessagePumpOrTheLayersSwap) {
    measuring_ = true;
    for (int frame = 0; frame < kCountedFrames; ++frame) {
        if (frame % 3 == 0) {
            PushKey(frame % 2 ? SDL_KEYUP : SDL_KEYDOWN);
        }
        Frame();
    }
    for (int frame = 0; frame < kCountedFrames; ++frame) {
        Frame(false);
    }
    EXPECT_EQ(peeks_, 0) << "allocations in PeekMessageA over " << 2 * kCountedFrames << " frames";
    EXPECT_LE(swaps_, driverSwaps_) << "allocations in " << kCountedFrames
                                    << " swaps through the layer, against SDL's own swap";
    std::printf("allocations per swap: %.2f through the layer, %.2f through SDL\n",
                static_cast<double>(swaps_) / kCountedFrames,
                static_cast<double>(driverSwaps_) / kCountedFrames);
}

const testing::Environment* const kXvfb =
    testing::AddGlobalTestEnvironment(new XvfbEnvironment("1024x768x24"));

}  // namespace
