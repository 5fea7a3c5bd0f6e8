/*
 * Builds the window and its OpenGL context in stages and takes them down again. OpenGlWindow
 * registers the class, switches the display if full screen is asked for, creates the window, then
 * obtains the device context, pixel format and rendering context, each stage relying on the ones
 * before. The handles are kept in globals that drawing code also reads, and CloseGlWindow tells
 * from them what is held. From window creation on, a failed stage goes through AbandonBringUp,
 * which runs that same teardown.
 */
#include "shell/gl_window.h"

#include <cstddef>
#include <cstring>

#include "platform/win32.h"
#include "scene/bitmap_text.h"
#include "scene/scene_setup.h"
#include "shell/window_events.h"
#include "terrain/viewer_state.h"

HINSTANCE appInstance;
HWND mainWindow;
HDC deviceContext;
HGLRC renderContext;
bool fullscreenMode = true;
PIXELFORMATDESCRIPTOR pixelFormatRequest;

namespace {

constexpr const char* kClassName = "OpenGL";
constexpr BYTE kDepthBits = 16;
// The display-mode request's size: the structure up to and including
// dmReserved2, which every version of the platform accepts.
constexpr WORD kDisplayModeSize = offsetof(DEVMODEA, dmPanningWidth);
static_assert(kDisplayModeSize == 148, "display-mode request size");

void ReportBringUpFailure(const char* text) {
    MessageBoxA(NULL, text, "ERROR", MB_OK | MB_ICONEXCLAMATION);
}

// From window creation on, a failure releases everything before it is shown.
bool AbandonBringUp(const char* text) {
    CloseGlWindow();
    ReportBringUpFailure(text);
    return false;
}

// Only reports: CloseGlWindow carries on with its remaining releases afterwards.
void ReportShutdownFailure(const char* text) {
    MessageBoxA(NULL, text, "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
}

bool RegisterWindowClass() {
    WNDCLASSA windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    // CS_OWNDC gives the window a private device context, which keeps its settings for as long as
    // the window lives.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = HandleWindowMessage;
    windowClass.hInstance = appInstance;
    windowClass.hIcon = LoadIconA(NULL, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    return RegisterClassA(&windowClass) != 0;
}

bool SwitchDisplayMode(int width, int height, int bits) {
    DEVMODEA displayMode;
    std::memset(&displayMode, 0, sizeof displayMode);
    displayMode.dmSize = kDisplayModeSize;
    displayMode.dmPelsWidth = static_cast<DWORD>(width);
    displayMode.dmPelsHeight = static_cast<DWORD>(height);
    displayMode.dmBitsPerPel = static_cast<DWORD>(bits);
    displayMode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    // CDS_FULLSCREEN marks the change as temporary, so it is not saved as the user's desktop
    // setting.
    return ChangeDisplaySettingsA(&displayMode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

void BuildPixelFormatRequest(int bits) {
    std::memset(&pixelFormatRequest, 0, sizeof pixelFormatRequest);
    pixelFormatRequest.nSize = sizeof pixelFormatRequest;
    pixelFormatRequest.nVersion = 1;
    pixelFormatRequest.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pixelFormatRequest.iPixelType = PFD_TYPE_RGBA;
    pixelFormatRequest.cColorBits = static_cast<BYTE>(bits);
    pixelFormatRequest.cDepthBits = kDepthBits;
    pixelFormatRequest.iLayerType = PFD_MAIN_PLANE;
}

}  // namespace

bool OpenGlWindow(const char* title, int width, int height, int bits, bool fullscreen) {
    RECT windowRect;
    windowRect.left = 0;
    windowRect.top = 0;
    windowRect.right = width;
    windowRect.bottom = height;

    fullscreenMode = fullscreen;
    appInstance = GetModuleHandleA(NULL);
    if (!RegisterWindowClass()) {
        ReportBringUpFailure("Failed To Register The Window Class.");
        return false;
    }

    if (fullscreenMode && !SwitchDisplayMode(width, height, bits)) {
        if (MessageBoxA(NULL,
                        "The Requested Fullscreen Mode Is Not Supported By\n"
                        "Your Video Card. Use Windowed Mode Instead?",
                        "Vaxi GL", MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
            // From here on the global, not the fullscreen parameter, decides: it selects the
            // window style below and tells CloseGlWindow that there is no display mode or cursor
            // to restore.
            fullscreenMode = false;
        } else {
            MessageBoxA(NULL, "Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP);
            return false;
        }
    }

    DWORD exStyle;
    DWORD style;
    if (fullscreenMode) {
        exStyle = WS_EX_APPWINDOW;
        style = WS_POPUP;
        // ShowCursor moves a counter rather than setting a flag, so this call must stay paired
        // with the ShowCursor(TRUE) in CloseGlWindow.
        ShowCursor(FALSE);
    } else {
        exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        style = WS_OVERLAPPEDWINDOW;
    }
    // Grows the client rectangle to the outer window size. For the overlapped style left and top
    // become negative, so the size passed on is right - left and bottom - top; for WS_POPUP, 640 x
    // 480 stays as it is.
    AdjustWindowRectEx(&windowRect, style, FALSE, exStyle);

    mainWindow =
        CreateWindowExA(exStyle, kClassName, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                        windowRect.right - windowRect.left, windowRect.bottom - windowRect.top,
                        NULL, NULL, appInstance, NULL);
    if (!mainWindow) {
        return AbandonBringUp("Window Creation Error.");
    }
    deviceContext = GetDC(mainWindow);
    if (!deviceContext) {
        return AbandonBringUp("Can't Create A GL Device Context.");
    }
    // The global starts zeroed, so an nSize of 0 means the request has not been built yet. The
    // colour depth of the first bring-up stays in it.
    if (pixelFormatRequest.nSize == 0) {
        BuildPixelFormatRequest(bits);
    }
    const int pixelFormat = ChoosePixelFormat(deviceContext, &pixelFormatRequest);
    if (pixelFormat == 0) {
        return AbandonBringUp("Can't Find A Suitable PixelFormat.");
    }
    // Windows accepts a pixel format only once per window, and it must be set before
    // wglCreateContext is called.
    if (!SetPixelFormat(deviceContext, pixelFormat, &pixelFormatRequest)) {
        return AbandonBringUp("Can't Set The PixelFormat.");
    }
    renderContext = wglCreateContext(deviceContext);
    if (!renderContext) {
        return AbandonBringUp("Can't Create A GL Rendering Context.");
    }
    if (!wglMakeCurrent(deviceContext, renderContext)) {
        return AbandonBringUp("Can't Activate The GL Rendering Context.");
    }

    ShowWindow(mainWindow, SW_SHOW);
    SetForegroundWindow(mainWindow);
    SetFocus(mainWindow);
    // Makes GL calls, so it has to come after wglMakeCurrent.
    ResizeScene(width, height);
    if (!InitScene()) {
        return AbandonBringUp("Initialization Failed.");
    }
    return true;
}

// Each handle is tested before release and nulled after it, so this also works on a bring-up that
// stopped halfway. The order matters: the rendering context goes before the device context, that
// before its window, and the class last, because a class cannot be unregistered while one of its
// windows exists.
void CloseGlWindow() {
    // The desktop's mode comes back first, before anything else is released.
    if (fullscreenMode) {
        ChangeDisplaySettingsA(NULL, 0);
        ShowCursor(TRUE);
    }
    if (renderContext) {
        // The glyph lists go while their context is still current.
        FreeTextFont();
        if (!wglMakeCurrent(NULL, NULL)) {
            ReportShutdownFailure("Release Of DC And RC Failed.");
        }
        if (!wglDeleteContext(renderContext)) {
            ReportShutdownFailure("Release Rendering Context Failed.");
        }
        renderContext = NULL;
    }
    if (deviceContext) {
        if (!ReleaseDC(mainWindow, deviceContext)) {
            ReportShutdownFailure("Release Device Context Failed.");
        }
        deviceContext = NULL;
    }
    if (mainWindow) {
        if (!DestroyWindow(mainWindow)) {
            ReportShutdownFailure("Could Not Release hWnd.");
        }
        mainWindow = NULL;
    }
    if (!UnregisterClassA(kClassName, appInstance)) {
        ReportShutdownFailure("Could Not Unregister Class.");
    }
    appInstance = NULL;
}
