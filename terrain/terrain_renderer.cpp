/*
 * Draws the height map as quads shaded by height, reading each sample through SampleHeight.
 * DrawTerrain applies the render mode first, then emits the whole grid in one glBegin block.
 */
#include "terrain/terrain_renderer.h"

#include "platform/win32.h"
#include "terrain/height_map.h"
#include "terrain/viewer_state.h"

int renderMode;
bool renderToggleLatch;

namespace {

constexpr int kToggleKey = 'Q';

}  // namespace

void SetHeightColor(const unsigned char* data, int x, int z) {
    if (!data) {
        return;
    }
    const int height = SampleHeight(data, x, z);
    // Heights 0..38 come out below zero and are clamped to black by GL.
    const float grey = static_cast<float>(height) / 256.0f - 0.15f;
    glColor3f(grey, grey, grey);
}

void ApplyRenderMode(int mode) {
    if (mode == 0) {
        glEnable(GL_TEXTURE_2D);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    if (mode == 1) {
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glColor3f(1.0f, 1.0f, 1.0f);
    }
    // The latch counts a held key once. The new mode is only stored here, so it shows from the
    // next frame on.
    if (keyDown[kToggleKey] && !renderToggleLatch) {
        renderToggleLatch = true;
        mode = mode + 1;
        if (mode > 1) {
            mode = 0;
        }
    }
    if (!keyDown[kToggleKey]) {
        renderToggleLatch = false;
    }
    renderMode = mode;
}

namespace {

void EmitVertex(const unsigned char* data, int x, int z) {
    const int y = SampleHeight(data, x, z);
    SetHeightColor(data, x, z);
    glVertex3i(x, y, z);
}

}  // namespace

void DrawTerrain(const unsigned char* data) {
    if (!data) {
        return;
    }
    // Must precede glBegin, since GL rejects polygon mode and enable changes inside a glBegin
    // block.
    ApplyRenderMode(renderMode);
    glBegin(GL_QUADS);
    // The last cell starts at 1008; its far vertices stand at 1024 but take the height and grey of
    // sample 0.
    for (int x = 0; x < kMapSize; x += kGridStep) {
        for (int z = 0; z < kMapSize; z += kGridStep) {
            EmitVertex(data, x, z);
            EmitVertex(data, x, z + kGridStep);
            EmitVertex(data, x + kGridStep, z + kGridStep);
            EmitVertex(data, x + kGridStep, z);
        }
    }
    glEnd();
    // Puts white back so that the last vertex's grey does not tint what is drawn next.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}
