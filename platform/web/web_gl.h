// The OpenGL 1.1 and GLU calls the program makes, over WebGL 1, for the web
// driver. Each rendering context has its own GL state here (matrices,
// current colour and raster position, display lists, the attribute stack)
// beside its WebGL context; the GL calls work on the state in use and are
// ignored while none is, as desktop GL ignores calls without a current
// context.
// What it draws: glBegin(GL_QUADS) .. glEnd with glVertex3i and glColor3f /
// glColor4f (colours clamped, smooth or flat shading, glPolygonMode GL_FILL
// or GL_LINE as the quads' edges), the depth test and function, clear
// colour and depth, the viewport; glMatrixMode, glLoadIdentity,
// glTranslatef, glScalef, gluPerspective and gluLookAt, each multiplying the
// current matrix; glRasterPos2f and glBitmap (MSB first, rows bottom-up,
// tightly packed), in display lists too (glGenLists, glNewList, glEndList,
// glCallList, glCallLists of GL_UNSIGNED_BYTE, glListBase, glDeleteLists);
// glPushAttrib / glPopAttrib of the current, enable, depth, polygon,
// lighting, list, colour-buffer and viewport groups.
// Limits: no textures (GL_TEXTURE_2D is kept as a flag and draws as desktop
// GL does with no complete texture bound: untextured), no lighting, no
// other primitives (their vertices are dropped), no matrix stack; up to 255
// display lists a context, each holding at most one bitmap; 16 attribute
// levels.
// Depends on emscripten's WebGL calls (emscripten_gl*).
#pragma once

namespace webgl {

struct State;

// A fresh state, or null when all are in use. Its WebGL objects are made the
// first time it is used, with its WebGL context current.
State* CreateState();
// The state the GL calls work on, with its WebGL context current; null for
// none.
void UseState(State* state);
// Forgets a state; its WebGL objects go with its context.
void DestroyState(State* state);

}  // namespace webgl
