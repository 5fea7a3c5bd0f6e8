// Draws one complete frame into the back buffer: the terrain from the fixed
// camera at the current scale, and the frame-rate readout over it.
#pragma once

// The uniform scale of the terrain, changed by the frame loop; unbounded.
extern float terrainScale;

// Always returns true (false would end the frame loop).
bool DrawScene();
