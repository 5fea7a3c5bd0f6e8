/*
 * Runs the program from the start-up question to the exit status. Each pass of the loop either
 * handles one message or, with the queue empty, draws a frame and acts on the keys that the window
 * procedure recorded in keyDown. The window is opened and closed only from here, at start, at exit
 * and around an F1 toggle.
 */
#include "shell/frame_loop.h"

#include "platform/win32.h"
#include "scene/frame_composition.h"
#include "shell/gl_window.h"
#include "shell/window_events.h"
#include "terrain/viewer_state.h"
#include "timing/frame_timer.h"

namespace {

bool OpenViewerWindow() {
    return OpenGlWindow(kWindowTitle, kWindowWidth, kWindowHeight, kWindowBits, fullscreenMode);
}

// With speedFactor 1, one pass with Up held takes the scale from 0.15 to 0.151.
void ScaleTerrain(float direction) {
    // Formed in double, stored back as float.
    terrainScale = static_cast<float>(terrainScale + direction * static_cast<double>(kScaleStep) *
                                                         frameTimer.speedFactor);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    bool done = false;
    // The quit message's code; 0 too when the loop ends on Escape.
    int exitStatus = 0;

    if (MessageBoxA(NULL, "Would You Like To Run In Fullscreen Mode? ( it's ugly... )",
                    "Start FullScreen?", MB_YESNO | MB_ICONQUESTION) == IDNO) {
        fullscreenMode = false;
    }
    if (!OpenViewerWindow()) {
        return kBringUpFailedStatus;
    }
    frameTimer.Start(kTargetFps);

    MSG message;
    while (!done) {
        // One message is taken per pass and the rest of the pass is skipped, so drawing waits
        // until the queue is empty.
        if (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                done = true;
                exitStatus = static_cast<int>(message.wParam);
            } else {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            continue;
        }

        // Idle pass. A minimised window draws nothing but still swaps.
        if ((windowActive && !DrawScene()) || keyDown[VK_ESCAPE]) {
            done = true;
        } else {
            SwapBuffers(deviceContext);
        }
        if (keyDown[VK_F1]) {
            // Cleared by hand so that one press toggles once: the key-up message may never arrive
            // once its window is destroyed.
            keyDown[VK_F1] = false;
            CloseGlWindow();
            fullscreenMode = !fullscreenMode;
            if (!OpenViewerWindow()) {
                return kBringUpFailedStatus;
            }
        }
        if (keyDown[VK_UP]) {
            ScaleTerrain(1.0f);
        }
        if (keyDown[VK_DOWN]) {
            ScaleTerrain(-1.0f);
        }
        frameTimer.Tick();
    }

    CloseGlWindow();
    return exitStatus;
}
