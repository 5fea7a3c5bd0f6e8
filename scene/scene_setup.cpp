/*
 * Sets the GL state, font and height data once per rendering context, and recomputes viewport and
 * projection for each new client size.
 */
#include "scene/scene_setup.h"

#include "platform/win32.h"
#include "scene/bitmap_text.h"
#include "terrain/height_map.h"
#include "terrain/viewer_state.h"

bool InitScene() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.05f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    BuildTextFont();
    LoadHeightFile("Data/Terrain.raw", kMapBytes, heightData);
    return true;
}

void ResizeScene(int width, int height) {
    if (height == 0) {
        // Keeps the aspect ratio below from dividing by zero when the client area has no height.
        height = 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<GLdouble>(width) / static_cast<GLdouble>(height), 0.1f, 500.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
