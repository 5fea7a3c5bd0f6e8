// Prepares a new rendering context for the terrain view and keeps the
// projection in step with the window's client size.
#pragma once

// Fixes the GL state the frames rely on, builds the glyph lists and loads
// the height file. Always reports success.
bool InitScene();

// Viewport and 45-degree perspective for a client of width x height pixels;
// leaves the modelview matrix current and reset.
void ResizeScene(int width, int height);
