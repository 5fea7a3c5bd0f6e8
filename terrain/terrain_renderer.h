// Draws the height map as a grid of grey-shaded quads in immediate mode and
// keeps the filled / wireframe render mode that the Q key switches.
#pragma once

constexpr int kGridStep = 16;

// Emits 64 x 64 quads over every kGridStep-th sample, in the current
// modelview; needs a current rendering context. A null map draws nothing.
void DrawTerrain(const unsigned char* data);

// Sets the current colour to the grey of the height at (x, z).
void SetHeightColor(const unsigned char* data, int x, int z);

// Applies the GL state of mode, counts a new Q press, and stores the
// (possibly advanced) mode in renderMode.
void ApplyRenderMode(int mode);
