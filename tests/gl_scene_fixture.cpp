/*
 * Gives a test a visible popup window with a current GL context, and ways to read back what was
 * drawn into it. SetUp opens a 640 x 480 window. A test draws, then takes pixels through ReadFrame
 * for the counting functions, or vertices through CaptureFeedback. Both need the context that
 * OpenWindow makes current. TearDown releases it and resets the viewer state again.
 */
#include "tests/gl_scene_fixture.h"

#include <algorithm>

#include "platform/twin/win32_twin.h"
#include "shell/gl_window.h"
#include "terrain/viewer_state.h"
#include "tests/test_support.h"
#include "tests/win32_requests.h"

namespace {

constexpr const char* kFixtureClass = "GlSceneTest";

LRESULT CALLBACK FixtureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int CountPixels(const Frame& frame, const PixelRect& rect,
                const std::function<bool(const unsigned char*)>& test) {
    int count = 0;
    // Clips the rectangle to the frame, so At stays inside the buffer. In a 480-row frame, bottom
    // -5 and top 500 give rows 0 to 479.
    for (int y = std::max(rect.bottom, 0); y < std::min(rect.top, frame.height); ++y) {
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, frame.width); ++x) {
            count += test(frame.At(x, y)) ? 1 : 0;
        }
    }
    return count;
}

int CountPixelsOutside(const Frame& frame, const PixelRect& rect,
                       const std::function<bool(const unsigned char*)>& test) {
    int count = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            count += !rect.Contains(x, y) && test(frame.At(x, y)) ? 1 : 0;
        }
    }
    return count;
}

bool IsLit(const unsigned char* pixel) { return pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0; }

bool IsWhite(const unsigned char* pixel) {
    return pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
}

std::vector<GLfloat> CaptureFeedback(GLenum type, const std::function<void()>& draw) {
    // Room for the whole terrain, as triangles or as lines of colour vertices.
    std::vector<GLfloat> buffer(1 << 20);
    // GL must be given the buffer before feedback mode is entered, or glRenderMode raises an
    // error.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), type, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative number on
    // overflow, which becomes an empty result below.
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflowed";
    buffer.resize(used > 0 ? static_cast<std::size_t>(used) : 0);
    return buffer;
}

void GlSceneTest::SetUp() {
    ResetViewerState();
    OpenWindow(640, 480);
}

void GlSceneTest::TearDown() {
    CloseWindow();
    ResetViewerState();
}

void GlSceneTest::OpenWindow(int width, int height) {
    CloseWindow();
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = FixtureWindowProc;
    windowClass.lpszClassName = kFixtureClass;
    // A failed assertion leaves this function early. CloseWindow releases whatever exists by then,
    // going by the members set so far.
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    classRegistered_ = true;
    // A popup has no frame: the client area is the whole window.
    window_ = CreateWindowExA(0, kFixtureClass, "fixture", WS_POPUP | WS_VISIBLE, 0, 0, width,
                              height, NULL, NULL, NULL, NULL);
    ASSERT_NE(window_, nullptr);
    dc_ = GetDC(window_);
    ASSERT_NE(dc_, nullptr);
    PIXELFORMATDESCRIPTOR request = ViewerRequest();
    request.cColorBits = 24;
    const int format = ChoosePixelFormat(dc_, &request);
    ASSERT_NE(format, 0);
    ASSERT_TRUE(SetPixelFormat(dc_, format, &request));
    context_ = wglCreateContext(dc_);
    ASSERT_NE(context_, nullptr) << "no headless GL context";
    ASSERT_TRUE(wglMakeCurrent(dc_, context_));
    width_ = width;
    height_ = height;
    deviceContext = dc_;
}

Frame GlSceneTest::ReadFrame() const {
    Frame frame;
    frame.width = width_;
    frame.height = height_;
    frame.rgb.assign(static_cast<std::size_t>(width_) * height_ * 3, 0);
    glFinish();
    // Rows are packed without padding, as Frame::At expects. With GL's default alignment of 4, a
    // 641-pixel row would take 1924 bytes instead of 1923.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
    return frame;
}

void GlSceneTest::CloseWindow() {
    // Releases in reverse order of creation: a context is unbound before deletion, and the class
    // outlasts its window. Clearing each member lets this run again, as OpenWindow and TearDown
    // both call it.
    if (context_) {
        wglMakeCurrent(NULL, NULL);
        wglDeleteContext(context_);
        context_ = NULL;
    }
    if (dc_) {
        ReleaseDC(window_, dc_);
        dc_ = NULL;
    }
    if (window_) {
        DestroyWindow(window_);
        window_ = NULL;
    }
    if (classRegistered_) {
        UnregisterClassA(kFixtureClass, NULL);
        classRegistered_ = false;
    }
    deviceContext = NULL;
}
