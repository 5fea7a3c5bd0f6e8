// A test fixture with a real GL rendering context made through the twin's
// window, device context and wglCreateContext, so the viewer's drawing code
// runs against Mesa and its pixels, feedback stream and state can be read
// back. deviceContext is the twin's, so BuildTextFont rasterises real glyphs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/win32.h"
#include "terrain/viewer_state.h"

// Pixels read back from the colour buffer, RGB, row 0 at the bottom as GL
// numbers them.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* At(int x, int y) const { return &rgb[(y * width + x) * 3]; }
};

// A window-coordinate rectangle, left and bottom inclusive, right and top exclusive.
struct PixelRect {
    int left;
    int bottom;
    int right;
    int top;

    bool Contains(int x, int y) const { return x >= left && x < right && y >= bottom && y < top; }
};

// Pixels of frame inside rect (clipped to the frame) for which test holds.
int CountPixels(const Frame& frame, const PixelRect& rect,
                const std::function<bool(const unsigned char*)>& test);
// Pixels of frame outside rect for which test holds.
int CountPixelsOutside(const Frame& frame, const PixelRect& rect,
                       const std::function<bool(const unsigned char*)>& test);
bool IsLit(const unsigned char* pixel);
bool IsWhite(const unsigned char* pixel);

// Runs draw in feedback mode with the given vertex type and returns the
// buffer GL filled (empty when nothing reached it).
std::vector<GLfloat> CaptureFeedback(GLenum type, const std::function<void()>& draw);

class GlSceneTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the current window and context with ones whose client area
    // is width x height; the context is current and deviceContext is set.
    void OpenWindow(int width, int height);
    void CloseWindow();
    // The whole client area, whatever the viewport.
    Frame ReadFrame() const;
    int ClientWidth() const { return width_; }
    int ClientHeight() const { return height_; }

  private:
    int width_ = 0;
    int height_ = 0;
    bool classRegistered_ = false;
    HWND window_ = NULL;
    HDC dc_ = NULL;
    HGLRC context_ = NULL;
};
