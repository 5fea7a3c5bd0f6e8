// The contract cases on the SDL driver, on a private 1024 x 768 Xvfb: close
// requests and box answers are real X input.
#include <SDL.h>

#include "platform/core/win32_core.h"
#include "platform/sdl/sdl_driver.h"
#include "tests/contract/contract_harness.h"
#include "tests/xvfb_server.h"

namespace {

pid_t answering = -1;

const testing::Environment* const kXvfb =
    testing::AddGlobalTestEnvironment(new XvfbEnvironment("1024x768x24"));

}  // namespace

namespace harness {

void QueueClose(HWND window) {
    SDL_Event event{};
    event.window.type = SDL_WINDOWEVENT;
    event.window.windowID = core::WindowFromHandle(window)->driverWindow->sdlId;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
}

// Straight into the queue, as SDL's own keyboard events are.
void QueueF4Press(HWND window, bool altHeld) {
    SDL_Event event{};
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.windowID = core::WindowFromHandle(window)->driverWindow->sdlId;
    event.key.keysym.scancode = SDL_SCANCODE_F4;
    event.key.keysym.sym = SDLK_F4;
    event.key.keysym.mod = altHeld ? KMOD_LALT : KMOD_NONE;
    SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0);
}

void Settle() {
    MSG message;
    for (int i = 0; i < 1000 && PeekMessageA(&message, NULL, 0, 0, PM_REMOVE); ++i) {
    }
}

void AnswerWithEscape(const char* caption) { answering = AnswerBox(caption, "Escape"); }

bool AnswerFinished() { return FinishAnswer(answering) == 0; }

}  // namespace harness
