#include "shell/window_events.h"

#include "scene/scene_setup.h"
#include "terrain/viewer_state.h"

bool keyDown[256];
bool windowActive = true;

namespace {

constexpr WPARAM kKeyCount = sizeof keyDown / sizeof keyDown[0];

}  // namespace

LRESULT CALLBACK HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        // The high word is the minimised flag; activation itself does not matter.
        windowActive = HIWORD(wParam) == 0;
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) {
            return 0;
        }
        break;
    case WM_CLOSE: PostQuitMessage(0); return 0;
    case WM_KEYDOWN:
        // A key code past the table is ignored rather than written out of bounds.
        if (wParam < kKeyCount) {
            keyDown[wParam] = true;
        }
        return 0;
    case WM_KEYUP:
        if (wParam < kKeyCount) {
            keyDown[wParam] = false;
        }
        return 0;
    case WM_SIZE: ResizeScene(LOWORD(lParam), HIWORD(lParam)); return 0;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
