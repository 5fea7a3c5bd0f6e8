// The viewer's module-level state, declared once on the ground floor so
// that every unit reaches it without including a unit of a floor above its
// own. Each variable is defined, with its start value, by the unit named
// over it; a variable without one there starts zero.
#pragma once

#include "platform/win32.h"
#include "terrain/map_format.h"

class FrameTimer;

// terrain/height_map.cpp: sample (x, z) is the byte at x + z * kMapSize;
// zero until the first load.
extern unsigned char heightData[kMapBytes];

// terrain/terrain_renderer.cpp: 0 = filled, 1 = wireframe.
extern int renderMode;
// Set once a Q press has been counted, cleared when Q is seen released.
extern bool renderToggleLatch;

// timing/frame_timer.cpp.
extern FrameTimer frameTimer;

// scene/bitmap_text.cpp: the first of the 96 glyph lists; the list of code
// c is fontListBase + c - 32.
extern GLuint fontListBase;

// scene/frame_composition.cpp: the uniform scale of the terrain, changed by
// the frame loop; unbounded. Starts at 0.15.
extern float terrainScale;

// shell/gl_window.cpp: null whenever not held.
extern HINSTANCE appInstance;
extern HWND mainWindow;
extern HDC deviceContext;
extern HGLRC renderContext;
// True when the display mode has been, or is to be, switched. Starts true.
extern bool fullscreenMode;
// Built on the first bring-up and reused by later ones.
extern PIXELFORMATDESCRIPTOR pixelFormatRequest;

// shell/window_events.cpp: indexed by virtual-key code; true while the key
// is down.
extern bool keyDown[256];
// False while the last activation message reported the window minimised.
// Starts true.
extern bool windowActive;
