/*
 * Draws the terrain through a fixed camera, then resets the modelview matrix so that the frame
 * rate keeps its place on screen.
 */
#include "scene/frame_composition.h"

#include "platform/win32.h"
#include "scene/bitmap_text.h"
#include "terrain/height_map.h"
#include "terrain/terrain_renderer.h"
#include "terrain/viewer_state.h"
#include "timing/frame_timer.h"

float terrainScale = 0.15f;

bool DrawScene() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glLoadIdentity();
    // The eye stands beyond the terrain's far corner and looks back across it.
    gluLookAt(212, 60, 194, 186, 55, 171, 0, 1, 0);
    glScalef(terrainScale, terrainScale, terrainScale);
    DrawTerrain(heightData);

    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glDisable(GL_TEXTURE_2D);
    // The raster position captures the current colour, so white must be set before glRasterPos2f,
    // not after it.
    glColor3f(1.0f, 1.0f, 1.0f);
    glRasterPos2f(-0.51f, 0.35f);
    PrintText("fps: %4.0f", frameTimer.fps);
    return true;
}
