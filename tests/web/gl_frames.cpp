#include "tests/web/gl_frames.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>

namespace {

GLubyte pixels[kFrameWidth * kFrameHeight * 4];

void StartFrame() {
    glViewport(0, 0, kFrameWidth, kFrameHeight);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(kFrameWidth) / kFrameHeight, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void Quad(int x0, int y0, int x1, int y1, int z) {
    glVertex3i(x0, y0, z);
    glVertex3i(x1, y0, z);
    glVertex3i(x1, y1, z);
    glVertex3i(x0, y1, z);
}

// Two overlapping quads, the near one drawn first: the depth test keeps it.
void DepthTested() {
    glTranslatef(0, 0, -10);
    glBegin(GL_QUADS);
    glColor3f(0.2f, 0.9f, 0.3f);
    Quad(-1, -1, 3, 2, 0);
    glColor3f(0.9f, 0.1f, 0.2f);
    Quad(-3, -2, 1, 1, -3);
    glEnd();
}

// A terrain-like grid seen from above a corner, smooth greys between its
// vertices, as the program draws its map.
void ShadedGrid() {
    gluLookAt(12, 9, 14, 4, 0, 4, 0, 1, 0);
    glScalef(0.5f, 0.5f, 0.5f);
    glBegin(GL_QUADS);
    for (int x = 0; x < 16; x += 2) {
        for (int z = 0; z < 16; z += 2) {
            const int corners[4][2] = {{x, z}, {x, z + 2}, {x + 2, z + 2}, {x + 2, z}};
            for (const auto& corner : corners) {
                const int height = (corner[0] * 7 + corner[1] * 3) % 5;
                glColor3f(height / 5.0f, 0.5f, 1.0f - height / 5.0f);
                glVertex3i(corner[0], height, corner[1]);
            }
        }
    }
    glEnd();
}

void Wireframe() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    ShadedGrid();
}

// Flat shading: each quad in the colour of its last vertex.
void FlatShaded() {
    glShadeModel(GL_FLAT);
    glTranslatef(0, 0, -6);
    glBegin(GL_QUADS);
    glColor3f(1, 0, 0);
    glVertex3i(-2, -1, 0);
    glColor3f(0, 1, 0);
    glVertex3i(0, -1, 0);
    glColor3f(0, 0, 1);
    glVertex3i(0, 1, 0);
    glColor3f(1, 1, 0);
    glVertex3i(-2, 1, 0);
    glEnd();
}

// Colours out of 0..1 are clamped; GL_TEXTURE_2D with no texture draws
// untextured; the colour left after glEnd is the last one set.
void ClampedUntextured() {
    glEnable(GL_TEXTURE_2D);
    glTranslatef(0, 0, -6);
    glBegin(GL_QUADS);
    glColor3f(-0.5f, 1.5f, 0.5f);
    Quad(-2, -2, 2, 2, 0);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

// Glyph-like bitmaps in display lists at raster positions: one glyph a
// list, called through glListBase inside glPushAttrib(GL_LIST_BIT), which
// glPopAttrib puts back; a raster position outside the view draws nothing.
void Bitmaps() {
    static const GLubyte block[4 * 12] = {0xFF, 0xF0, 0, 0, 0xFF, 0xF0, 0, 0, 0xC0, 0x30, 0, 0,
                                          0xC0, 0x30, 0, 0, 0xC0, 0x30, 0, 0, 0xC0, 0x30, 0, 0,
                                          0xFF, 0xF0, 0, 0, 0xFF, 0xF0, 0, 0, 0xC0, 0x00, 0, 0,
                                          0xC0, 0x00, 0, 0, 0xC0, 0x00, 0, 0, 0xC0, 0x00, 0, 0};
    static GLubyte packed[2 * 12];
    for (int row = 0; row < 12; ++row) {
        packed[row * 2] = block[row * 4];
        packed[row * 2 + 1] = block[row * 4 + 1];
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLuint base = glGenLists(2);
    glNewList(base, GL_COMPILE);
    glBitmap(12, 12, 0, 0, 14, 0, packed);
    glEndList();
    // A blank that only moves, as the readout's space is: one clear bit (Mesa
    // leaves a 0 x 0 bitmap in a list called by glCallLists unmoved).
    static const GLubyte blank = 0;
    glNewList(base + 1, GL_COMPILE);
    glBitmap(1, 1, 0, 0, 30, 0, &blank);
    glEndList();
    glListBase(7);
    glLoadIdentity();
    glTranslatef(0, 0, -1);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 0.8f, 0.2f);
    glRasterPos2f(-0.35f, 0.2f);
    const GLubyte text[] = {0, 0, 1, 0, 0};
    glPushAttrib(GL_LIST_BIT);
    glListBase(base);
    glCallLists(sizeof text, GL_UNSIGNED_BYTE, text);
    glPopAttrib();
    // Base 7 again: lists 7.. do not exist, nothing is drawn.
    glCallLists(sizeof text, GL_UNSIGNED_BYTE, text);
    glColor3f(0.3f, 0.6f, 1.0f);
    glRasterPos2f(-0.3f, -0.2f);
    glCallList(base);
    glRasterPos2f(5.0f, 0.0f);
    glCallList(base);
    glDeleteLists(base, 2);
}

// Calls made while no context is current change nothing.
void WithoutContext() {
    ReleaseContext();
    glClearColor(1, 1, 1, 1);
    glShadeModel(GL_FLAT);
    glBegin(GL_QUADS);
    glVertex3i(0, 0, 0);
    glEnd();
    glTranslatef(0, 0, 50);
    RestoreContext();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    FlatShaded();
}

struct Frame {
    const char* name;
    void (*draw)();
};

constexpr Frame kFrames[] = {
    {"depth_tested", DepthTested},
    {"shaded_grid", ShadedGrid},
    {"wireframe", Wireframe},
    {"flat_shaded", FlatShaded},
    {"clamped_untextured", ClampedUntextured},
    {"bitmaps", Bitmaps},
    {"without_context", WithoutContext},
};

void Report(const char* name) {
    glReadPixels(0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    long lit = 0;
    double sum[3] = {};
    double centre[2] = {};
    int box[4] = {kFrameWidth, kFrameHeight, -1, -1};
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            const GLubyte* pixel = &pixels[(y * kFrameWidth + x) * 4];
            for (int c = 0; c < 3; ++c) {
                sum[c] += pixel[c];
            }
            if (pixel[0] > 8 || pixel[1] > 8 || pixel[2] > 8) {
                ++lit;
                centre[0] += x;
                centre[1] += y;
                box[0] = x < box[0] ? x : box[0];
                box[1] = y < box[1] ? y : box[1];
                box[2] = x > box[2] ? x : box[2];
                box[3] = y > box[3] ? y : box[3];
            }
        }
    }
    const double count = kFrameWidth * kFrameHeight;
    std::printf(
        "frame %s {\"lit\": %.4f, \"red\": %.2f, \"green\": %.2f, \"blue\": %.2f, "
        "\"x\": %.2f, \"y\": %.2f, \"box\": [%d, %d, %d, %d]}\n",
        name, lit / count, sum[0] / count, sum[1] / count, sum[2] / count,
        lit ? centre[0] / lit : -1, lit ? centre[1] / lit : -1, box[0], box[1], box[2], box[3]);
}

}  // namespace

void DrawAndReportFrames() {
    for (const Frame& frame : kFrames) {
        StartFrame();
        frame.draw();
        Report(frame.name);
    }
    std::fflush(stdout);
}
