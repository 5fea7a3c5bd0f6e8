// Draws one complete frame into the back buffer: the terrain from the fixed
// camera at the current scale, and the frame-rate readout over it.
#pragma once

// Always returns true (false would end the frame loop).
bool DrawScene();
