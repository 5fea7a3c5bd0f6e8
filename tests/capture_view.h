// The view in which GL feedback reports the terrain's grid coordinates
// exactly: window x and y are grid x and y, and window depth maps back to
// grid z through kCaptureSpan.
#pragma once

#include "platform/win32.h"

constexpr double kCaptureSpan = 2048.0;

inline void SetCaptureView() {
    glViewport(0, 0, static_cast<GLsizei>(kCaptureSpan), static_cast<GLsizei>(kCaptureSpan));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kCaptureSpan, 0, kCaptureSpan, -kCaptureSpan, kCaptureSpan);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
