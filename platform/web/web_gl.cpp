// Quads go to WebGL in batches from one fixed vertex array (shared: only one
// state draws at a time), sent only when they differ from the last batch
// sent, as triangles or edges through index buffers made
// once a context; a bitmap is a texture made when its list is compiled,
// drawn as a window-aligned rectangle whose zero bits are discarded.
// Matrices are kept in double, as GLU computes them, and sent as float.
#include "platform/web/web_gl.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <webgl/webgl1.h>

#include <cmath>
#include <cstring>

#include "platform/core/report.h"
#include "platform/core/tables.h"

namespace webgl {
namespace {

// CreateState clears a slot of this table for reuse, so states need no heap.
constexpr int kMaxStates = 4;
// List names run from 1 to 255: 0 is never a list, which lets State::compiling use 0 for none.
constexpr GLuint kMaxLists = 256;
constexpr int kAttribDepth = 16;
// Quads sent in one draw: the terrain's 64 x 64 in one, 16-bit indices.
constexpr int kBatchQuads = 4096;
// 16384 vertices, so the highest index is 16383 and fits a 16-bit index. Being a multiple of 4, a
// full batch never splits a quad.
constexpr int kBatchVertices = kBatchQuads * 4;
// Both programs are linked with these two locations, so the arrays are enabled once and only the
// pointers change between quads and bitmaps.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kColourAttribute = 1;

// 12 bytes of position and 4 of colour, with no padding: FlushQuads compares whole batches with
// memcmp and gives the colour's offset as three floats.
struct Vertex {
    GLfloat position[3];
    GLubyte colour[4];
};

// A bitmap rectangle's corner: clip coordinates and texture coordinates.
struct Corner {
    GLfloat position[3];
    GLfloat place[2];
};

// Column-major, as GL keeps them.
struct Matrix {
    // Row r of column c is m[c * 4 + r]; a translation therefore sits in m[12], m[13] and m[14].
    double m[16];
};

constexpr Matrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

struct List {
    bool inUse;
    // Set by glBitmap alone: a list that was only reserved or opened has none, and calling it does
    // nothing.
    bool hasBitmap;
    GLsizei width;
    GLsizei height;
    GLfloat xorig;
    GLfloat yorig;
    GLfloat xmove;
    GLfloat ymove;
    // 0 when there is nothing to draw (an empty, null or too large bitmap); the list still moves
    // the raster position by xmove and ymove.
    GLuint texture;
};

// What glPushAttrib can save.
struct Attributes {
    GLfloat colour[4];
    // The same colour as bytes, converted once by SetColour so that glVertex3i only copies it.
    GLubyte colourBytes[4];
    bool rasterValid;
    GLfloat raster[3];  // window x, y and depth 0..1
    // The colour at the last valid glRasterPos2f. Bitmaps are drawn in it, so a later glColor call
    // does not change them.
    GLfloat rasterColour[4];
    bool depthTest;
    bool texture2d;
    bool lighting;
    GLenum depthFunc;
    GLclampd clearDepth;
    GLfloat clearColour[4];
    GLenum polygonMode;
    GLenum shadeModel;
    GLuint listBase;
    GLint viewport[4];
};

// GL's own starting values, except that the viewport is 0 x 0 until glViewport is called;
// DrawBitmap tests for that before it divides by the size.
constexpr Attributes kStartAttributes = {{1, 1, 1, 1}, {255, 255, 255, 255},
                                         true,         {0, 0, 0},
                                         {1, 1, 1, 1}, false,
                                         false,        false,
                                         GL_LESS,      1.0,
                                         {0, 0, 0, 0}, GL_FILL,
                                         GL_SMOOTH,    0,
                                         {0, 0, 0, 0}};

struct SavedAttributes {
    // The groups to restore. The whole set is copied whatever the mask, and glPopAttrib picks from
    // it.
    GLbitfield mask;
    Attributes attributes;
};

}  // namespace

struct State {
    bool inUse;
    // True once MakeObjects has run. That needs the WebGL context current, so it waits for the
    // first UseState.
    bool ready;
    GLuint colourProgram;
    GLint colourMatrix;
    GLuint bitmapProgram;
    GLint bitmapColour;
    GLuint vertexBuffer;
    GLuint quadIndices;
    GLuint edgeIndices;
    GLuint bitmapBuffer;
    Matrix modelview;
    Matrix projection;
    GLenum matrixMode;
    Attributes attributes;
    SavedAttributes saved[kAttribDepth];
    int savedCount;
    List lists[kMaxLists];
    // The list between glNewList and glEndList, 0 outside them.
    GLuint compiling;
    GLenum compileMode;
    bool inBegin;
    GLenum primitive;
    // Vertices waiting in batch, always below kBatchVertices between calls, since glVertex3i
    // flushes a full batch at once.
    int vertexCount;
};

namespace {

State states[kMaxStates];
// The state that the gl functions below act on, null for none. Its WebGL context must be the
// current one, as web_driver's MakeCurrent arranges, or the calls would reach another canvas.
State* current;
Vertex batch[kBatchVertices];
// What the vertex buffer of uploadedBy holds: the program sends the same
// quads frame after frame, and an unchanged batch is not sent again.
Vertex uploaded[kBatchVertices];
State* uploadedBy;
int uploadedCount;
// Sized for the larger of the two patterns, the edges with 8 indices a quad; the triangles use 6.
GLushort indexScratch[kBatchQuads * 8];

// The matrix is projection times modelview, multiplied in FlushQuads. The colour is interpolated
// across the triangle, which gives GL_SMOOTH; FlushQuads makes GL_FLAT by giving all four corners
// one colour.
constexpr const char* kColourVertexShader = R"(
attribute vec3 position;
attribute vec4 colour;
uniform mat4 matrix;
varying vec4 shade;
void main() {
    gl_Position = matrix * vec4(position, 1.0);
    shade = colour;
})";
constexpr const char* kColourFragmentShader = R"(
precision mediump float;
varying vec4 shade;
void main() { gl_FragColor = shade; })";
// Bitmap rectangles come in clip coordinates, with texture coordinates.
constexpr const char* kBitmapVertexShader = R"(
attribute vec3 position;
attribute vec4 colour;
varying vec2 place;
void main() {
    gl_Position = vec4(position, 1.0);
    place = colour.xy;
})";
// A texel's alpha is 0 or 1, so 0.5 parts clear bits from set ones. The sampler is never assigned:
// it keeps its initial value 0, the texture unit that the textures here are bound to.
constexpr const char* kBitmapFragmentShader = R"(
precision mediump float;
uniform sampler2D bits;
uniform vec4 ink;
varying vec2 place;
void main() {
    if (texture2D(bits, place).a < 0.5) discard;
    gl_FragColor = ink;
})";

// Does not ask whether the source compiled: a shader that failed makes the link fail, and
// LinkProgram reports that.
GLuint CompileShader(GLenum kind, const char* source) {
    const GLuint shader = emscripten_glCreateShader(kind);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

GLuint LinkProgram(const char* vertexSource, const char* fragmentSource) {
    const GLuint program = emscripten_glCreateProgram();
    const GLuint vertexShader = CompileShader(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragmentShader = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
    emscripten_glAttachShader(program, vertexShader);
    emscripten_glAttachShader(program, fragmentShader);
    // Locations take effect at the next link, so they must be bound before it.
    emscripten_glBindAttribLocation(program, kPositionAttribute, "position");
    emscripten_glBindAttribLocation(program, kColourAttribute, "colour");
    emscripten_glLinkProgram(program);
    // An attached shader is only marked here and goes when the program does.
    emscripten_glDeleteShader(vertexShader);
    emscripten_glDeleteShader(fragmentShader);
    GLint linked = GL_FALSE;
    emscripten_glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        Report("the WebGL shaders did not link: nothing will be drawn");
    }
    return program;
}

// Repeats one quad's pattern for every quad of a batch. With {0, 1, 2, 0, 2, 3}, quad 1 gets 4, 5,
// 6, 4, 6, 7. The indices never change, so a draw of fewer quads just uses the front of the
// buffer.
GLuint MakeIndexBuffer(int indicesPerQuad, const GLushort (&pattern)[8]) {
    for (int quad = 0; quad < kBatchQuads; ++quad) {
        for (int i = 0; i < indicesPerQuad; ++i) {
            indexScratch[quad * indicesPerQuad + i] = static_cast<GLushort>(quad * 4 + pattern[i]);
        }
    }
    GLuint buffer = 0;
    emscripten_glGenBuffers(1, &buffer);
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    emscripten_glBufferData(
        GL_ELEMENT_ARRAY_BUFFER,
        static_cast<GLsizeiptr>(sizeof(GLushort) * indicesPerQuad * kBatchQuads), indexScratch,
        GL_STATIC_DRAW);
    return buffer;
}

// Makes everything a context needs once. The buffers get their full size here, so that later draws
// only replace their contents.
void MakeObjects(State& state) {
    state.ready = true;
    state.colourProgram = LinkProgram(kColourVertexShader, kColourFragmentShader);
    state.colourMatrix = emscripten_glGetUniformLocation(state.colourProgram, "matrix");
    state.bitmapProgram = LinkProgram(kBitmapVertexShader, kBitmapFragmentShader);
    state.bitmapColour = emscripten_glGetUniformLocation(state.bitmapProgram, "ink");
    emscripten_glGenBuffers(1, &state.vertexBuffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, state.vertexBuffer);
    emscripten_glBufferData(GL_ARRAY_BUFFER, sizeof batch, nullptr, GL_DYNAMIC_DRAW);
    emscripten_glGenBuffers(1, &state.bitmapBuffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, state.bitmapBuffer);
    emscripten_glBufferData(GL_ARRAY_BUFFER, sizeof(Corner) * 4, nullptr, GL_DYNAMIC_DRAW);
    state.quadIndices = MakeIndexBuffer(6, {0, 1, 2, 0, 2, 3});
    state.edgeIndices = MakeIndexBuffer(8, {0, 1, 1, 2, 2, 3, 3, 0});
    // The texture rows that glBitmap uploads are width bytes with no padding. With the default
    // alignment of 4, a 9-pixel row would be read as 12 bytes.
    emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    emscripten_glEnableVertexAttribArray(kPositionAttribute);
    emscripten_glEnableVertexAttribArray(kColourAttribute);
}

// Gives a times b, so b acts on a vertex first. The result is built apart from its operands, which
// lets MultiplyCurrent store it over one of them.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix product;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            }
            product.m[column * 4 + row] = sum;
        }
    }
    return product;
}

Matrix& CurrentMatrix() {
    return current->matrixMode == GL_PROJECTION ? current->projection : current->modelview;
}

// Multiplies on the right as GL does: the call made last acts on a vertex first. After
// glTranslatef(10, 0, 0) and glScalef(2, 2, 2), x = 3 becomes 6 and then 16.
void MultiplyCurrent(const Matrix& by) { CurrentMatrix() = Multiply(CurrentMatrix(), by); }

// Clamps to 0..1 and rounds to nearest: 0.5 gives 127.5 and so 128, and 1.5 gives 255.
GLubyte ColourByte(GLfloat value) {
    const GLfloat clamped = value < 0 ? 0 : (value > 1 ? 1 : value);
    return static_cast<GLubyte>(std::lround(clamped * 255.0f));
}

void SetColour(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    Attributes& attributes = current->attributes;
    const GLfloat colour[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i) {
        attributes.colour[i] = colour[i];
        attributes.colourBytes[i] = ColourByte(colour[i]);
    }
}

// Only the depth test has a switch in WebGL. Texturing and lighting are just remembered, so that
// glPushAttrib and glPopAttrib keep them; other capabilities are ignored.
void SetCapability(GLenum capability, bool enabled) {
    Attributes& attributes = current->attributes;
    switch (capability) {
    case GL_DEPTH_TEST:
        attributes.depthTest = enabled;
        (enabled ? emscripten_glEnable : emscripten_glDisable)(GL_DEPTH_TEST);
        break;
    case GL_TEXTURE_2D: attributes.texture2d = enabled; break;
    case GL_LIGHTING: attributes.lighting = enabled; break;
    default: break;
    }
}

// Puts the WebGL side of the attributes in force again.
void ApplyAttributes() {
    // Colour, polygon mode, shade model and list base have no WebGL counterpart: they are read
    // from the attributes when something is drawn, so there is nothing to send for them.
    const Attributes& attributes = current->attributes;
    (attributes.depthTest ? emscripten_glEnable : emscripten_glDisable)(GL_DEPTH_TEST);
    emscripten_glDepthFunc(attributes.depthFunc);
    emscripten_glClearDepthf(static_cast<GLfloat>(attributes.clearDepth));
    const GLfloat* clear = attributes.clearColour;
    emscripten_glClearColor(clear[0], clear[1], clear[2], clear[3]);
    const GLint* view = attributes.viewport;
    emscripten_glViewport(view[0], view[1], view[2], view[3]);
}

// The pointers refer to the array buffer bound at the time, so bind it first. Colour bytes are
// normalised: 255 reaches the shader as 1.0.
void PointAttributes(GLsizei stride, const void* position, const void* colour) {
    emscripten_glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, stride, position);
    emscripten_glVertexAttribPointer(kColourAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                     colour);
}

// Draws the quads gathered since glBegin or the last full batch.
void FlushQuads() {
    State& state = *current;
    // Vertices short of a quad are dropped, as GL does: 7 vertices draw one quad.
    const int quads = state.vertexCount / 4;
    state.vertexCount = 0;
    if (quads == 0) {
        return;
    }
    // WebGL 1 has no flat shading. This must come before the comparison below, which has to see
    // the colours that would be sent.
    if (state.attributes.shadeModel == GL_FLAT) {
        // A quad takes the colour of its last vertex.
        for (int quad = 0; quad < quads; ++quad) {
            Vertex* vertices = &batch[quad * 4];
            for (int i = 0; i < 3; ++i) {
                std::memcpy(vertices[i].colour, vertices[3].colour, sizeof vertices[i].colour);
            }
        }
    }
    GLfloat matrix[16];
    // Sent on every draw, apart from the vertices: when only the camera moves, the batch is
    // unchanged and needs no upload.
    const Matrix combined = Multiply(state.projection, state.modelview);
    for (int i = 0; i < 16; ++i) {
        matrix[i] = static_cast<GLfloat>(combined.m[i]);
    }
    emscripten_glUseProgram(state.colourProgram);
    emscripten_glUniformMatrix4fv(state.colourMatrix, 1, GL_FALSE, matrix);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, state.vertexBuffer);
    const std::size_t bytes = sizeof(Vertex) * 4 * quads;
    // The cheap tests come first. The count must match too, since only the first uploadedCount
    // vertices of uploaded are known to be in the buffer.
    if (uploadedBy != &state || uploadedCount != quads * 4 ||
        std::memcmp(uploaded, batch, bytes) != 0) {
        emscripten_glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), batch);
        std::memcpy(uploaded, batch, bytes);
        uploadedBy = &state;
        uploadedCount = quads * 4;
    }
    // Needed on every draw, because DrawBitmap points the same two attributes at its own buffer.
    PointAttributes(sizeof(Vertex), nullptr, reinterpret_cast<const void*>(sizeof(GLfloat) * 3));
    // WebGL has no polygon mode, so GL_LINE draws each quad's four edges as lines. The diagonal
    // between its two triangles does not appear.
    const bool edges = state.attributes.polygonMode == GL_LINE;
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, edges ? state.edgeIndices : state.quadIndices);
    emscripten_glDrawElements(edges ? GL_LINES : GL_TRIANGLES, quads * (edges ? 8 : 6),
                              GL_UNSIGNED_SHORT, nullptr);
}

// Draws a compiled bitmap at the raster position and moves it on.
void DrawBitmap(const List& list) {
    State& state = *current;
    Attributes& attributes = state.attributes;
    // GL ignores a bitmap at an invalid raster position altogether: it neither draws nor moves the
    // position.
    if (!attributes.rasterValid) {
        return;
    }
    const GLint* view = attributes.viewport;
    if (list.texture && view[2] > 0 && view[3] > 0) {
        // The fragments whose centres lie in the bitmap's rectangle.
        const GLfloat left = std::ceil(attributes.raster[0] - list.xorig - 0.5f);
        // A pixel's centre is at its number plus a half, hence the 0.5. An edge at 10.0 gives
        // ceil(9.5) = 10; one at 10.6 gives ceil(10.1) = 11, since the centre 10.5 lies outside.
        const GLfloat bottom = std::ceil(attributes.raster[1] - list.yorig - 0.5f);
        // Undoes the 0..1 mapping of glRasterPos2f, because the corners are given in clip
        // coordinates.
        const GLfloat depth = attributes.raster[2] * 2 - 1;
        // Window to clip coordinates: in a viewport 640 wide from 0, left = 10 gives 20 / 640 - 1
        // = -0.96875. The corners fall on pixel borders, so each fragment samples the centre of
        // its own texel.
        const GLfloat x0 = (left - view[0]) * 2 / view[2] - 1;
        const GLfloat y0 = (bottom - view[1]) * 2 / view[3] - 1;
        const GLfloat x1 = (left + list.width - view[0]) * 2 / view[2] - 1;
        const GLfloat y1 = (bottom + list.height - view[1]) * 2 / view[3] - 1;
        const Corner corners[4] = {{{x0, y0, depth}, {0, 0}},
                                   {{x1, y0, depth}, {1, 0}},
                                   {{x1, y1, depth}, {1, 1}},
                                   {{x0, y1, depth}, {0, 1}}};
        emscripten_glUseProgram(state.bitmapProgram);
        const GLfloat* ink = attributes.rasterColour;
        emscripten_glUniform4f(state.bitmapColour, ink[0], ink[1], ink[2], ink[3]);
        emscripten_glBindTexture(GL_TEXTURE_2D, list.texture);
        emscripten_glBindBuffer(GL_ARRAY_BUFFER, state.bitmapBuffer);
        emscripten_glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof corners, corners);
        emscripten_glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, sizeof(Corner),
                                         nullptr);
        emscripten_glVertexAttribPointer(kColourAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(Corner),
                                         reinterpret_cast<const void*>(sizeof(GLfloat) * 3));
        emscripten_glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    // Done even when nothing was drawn: a blank glyph has no texture but must still make room
    // before the next one.
    attributes.raster[0] += list.xmove;
    attributes.raster[1] += list.ymove;
}

void CallList(GLuint name) {
    // Names come from the caller, and glCallLists adds a base to them, so the range is tested
    // before the table is read.
    if (name > 0 && name < kMaxLists && current->lists[name].inUse &&
        current->lists[name].hasBitmap) {
        DrawBitmap(current->lists[name]);
    }
}

// Needs the owning context current, since it deletes a texture. It also clears inUse, so a caller
// that keeps the list must set it again.
void FreeList(List& list) {
    if (list.texture) {
        emscripten_glDeleteTextures(1, &list.texture);
    }
    list = List{};
}

// A GL call does something only with a state in use and outside glBegin,
// as GL ignores the calls it does not allow there.
bool Usable() { return current && !current->inBegin; }

}  // namespace

// Null when there is no free slot. It makes no WebGL call, so the context need not be current yet;
// the start values are only recorded.
State* CreateState() {
    State* state = FreeSlot(states);
    if (state) {
        *state = State{};
        state->inUse = true;
        state->modelview = kIdentity;
        state->projection = kIdentity;
        state->matrixMode = GL_MODELVIEW;
        state->attributes = kStartAttributes;
    }
    return state;
}

void UseState(State* state) {
    current = state;
    // Runs once a state, on its first use. The caller must have made the WebGL context current
    // before this.
    if (state && !state->ready) {
        MakeObjects(*state);
    }
}

// Deletes no WebGL objects itself: they go with the context, which the driver destroys next.
void DestroyState(State* state) {
    if (current == state) {
        current = nullptr;
    }
    // The slot can be taken again by a state with a new, empty vertex buffer at the same address.
    // Without this, an equal batch would be taken as already sent.
    if (uploadedBy == state) {
        uploadedBy = nullptr;
    }
    *state = State{};
}

}  // namespace webgl

using webgl::current;

extern "C" {

void glClear(GLbitfield mask) {
    if (webgl::Usable()) {
        // WebGL refuses the whole call when the mask has a bit it does not know, such as the
        // accumulation buffer's.
        emscripten_glClear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    }
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    if (webgl::Usable()) {
        const GLfloat colour[4] = {red, green, blue, alpha};
        std::memcpy(current->attributes.clearColour, colour, sizeof colour);
        emscripten_glClearColor(red, green, blue, alpha);
    }
}

void glClearDepth(GLclampd depth) {
    if (webgl::Usable()) {
        current->attributes.clearDepth = depth;
        emscripten_glClearDepthf(static_cast<GLfloat>(depth));
    }
}

void glEnable(GLenum capability) {
    if (webgl::Usable()) {
        webgl::SetCapability(capability, true);
    }
}

void glDisable(GLenum capability) {
    if (webgl::Usable()) {
        webgl::SetCapability(capability, false);
    }
}

void glDepthFunc(GLenum function) {
    if (webgl::Usable()) {
        current->attributes.depthFunc = function;
        emscripten_glDepthFunc(function);
    }
}

void glShadeModel(GLenum model) {
    if (webgl::Usable() && (model == GL_FLAT || model == GL_SMOOTH)) {
        current->attributes.shadeModel = model;
    }
}

void glPolygonMode(GLenum face, GLenum mode) {
    // Only both faces together are supported; FlushQuads picks the index buffer by this mode.
    if (webgl::Usable() && face == GL_FRONT_AND_BACK && (mode == GL_FILL || mode == GL_LINE)) {
        current->attributes.polygonMode = mode;
    }
}

void glHint(GLenum, GLenum) {}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (webgl::Usable() && width >= 0 && height >= 0) {
        const GLint view[4] = {x, y, width, height};
        // Kept besides being sent, because glRasterPos2f and DrawBitmap work out window
        // coordinates themselves.
        std::memcpy(current->attributes.viewport, view, sizeof view);
        emscripten_glViewport(x, y, width, height);
    }
}

void glFinish() {
    if (webgl::Usable()) {
        emscripten_glFinish();
    }
}

void glMatrixMode(GLenum mode) {
    if (webgl::Usable() && (mode == GL_MODELVIEW || mode == GL_PROJECTION)) {
        current->matrixMode = mode;
    }
}

void glLoadIdentity() {
    if (webgl::Usable()) {
        webgl::CurrentMatrix() = webgl::kIdentity;
    }
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    if (webgl::Usable()) {
        webgl::MultiplyCurrent({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}});
    }
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    if (webgl::Usable()) {
        webgl::MultiplyCurrent({{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}});
    }
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    const double depth = zFar - zNear;
    // Half the angle, in radians. The test below covers each divisor of the matrix, so a
    // degenerate view leaves the current matrix as it was.
    const double radians = fovy / 2 * M_PI / 180;
    const double sine = std::sin(radians);
    if (!webgl::Usable() || depth == 0 || sine == 0 || aspect == 0) {
        return;
    }
    const double cotangent = std::cos(radians) / sine;
    // Maps the near plane to -1 and the far one to 1 after division by w = -z. For 90 degrees,
    // aspect 1, near 1 and far 3, z is scaled by -2 and moved by -3: z = -1 gives -1 / 1, and z =
    // -3 gives 3 / 3.
    webgl::MultiplyCurrent({{cotangent / aspect, 0, 0, 0, 0, cotangent, 0, 0, 0, 0,
                             -(zFar + zNear) / depth, -1, 0, 0, -2 * zNear * zFar / depth, 0}});
}

void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY,
               GLdouble centreZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    if (!webgl::Usable()) {
        return;
    }
    double forward[3] = {centreX - eyeX, centreY - eyeY, centreZ - eyeZ};
    const double up[3] = {upX, upY, upZ};
    const auto normalise = [](double* v) {
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero vector stays zero, so an eye placed at the centre, or an up along the view, gives
        // no NaN.
        if (length != 0) {
            v[0] /= length;
            v[1] /= length;
            v[2] /= length;
        }
    };
    const auto cross = [](const double* a, const double* b, double* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    normalise(forward);
    double side[3];
    cross(forward, up, side);
    normalise(side);
    double trueUp[3];
    // Needs no normalising: side and forward are unit vectors at right angles.
    cross(side, forward, trueUp);
    // The rows are side, up and backward, since the eye looks along -z. For an eye at (0, 0, 5)
    // looking at the origin with up (0, 1, 0) this is the identity, and the move below puts the
    // origin at z = -5.
    webgl::MultiplyCurrent({{side[0], trueUp[0], -forward[0], 0, side[1], trueUp[1], -forward[1], 0,
                             side[2], trueUp[2], -forward[2], 0, 0, 0, 0, 1}});
    webgl::MultiplyCurrent({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eyeX, -eyeY, -eyeZ, 1}});
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    // Tests current rather than Usable: GL allows a colour between glBegin and glEnd, and each
    // vertex takes the colour of its moment.
    if (current) {
        webgl::SetColour(red, green, blue, 1.0f);
    }
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    if (current) {
        webgl::SetColour(red, green, blue, alpha);
    }
}

void glBegin(GLenum mode) {
    if (webgl::Usable()) {
        // Set for every mode, so that glEnd pairs up; vertices are gathered only for GL_QUADS.
        current->inBegin = true;
        current->primitive = mode;
        current->vertexCount = 0;
    }
}

void glVertex3i(GLint x, GLint y, GLint z) {
    if (!current || !current->inBegin || current->primitive != GL_QUADS) {
        return;
    }
    webgl::Vertex& vertex = webgl::batch[current->vertexCount];
    vertex.position[0] = static_cast<GLfloat>(x);
    vertex.position[1] = static_cast<GLfloat>(y);
    vertex.position[2] = static_cast<GLfloat>(z);
    std::memcpy(vertex.colour, current->attributes.colourBytes, sizeof vertex.colour);
    // A longer run of quads is drawn in several batches. FlushQuads sets the count back to 0, so
    // the next vertex starts the array again.
    if (++current->vertexCount == webgl::kBatchVertices) {
        webgl::FlushQuads();
    }
}

void glEnd() {
    if (current && current->inBegin) {
        current->inBegin = false;
        if (current->primitive == GL_QUADS) {
            webgl::FlushQuads();
        }
        current->vertexCount = 0;
    }
}

// Projects (x, y, 0, 1) to the window as GL does. Column 2 of the matrix is left out because z is
// 0.
void glRasterPos2f(GLfloat x, GLfloat y) {
    if (!webgl::Usable()) {
        return;
    }
    webgl::Attributes& attributes = current->attributes;
    const webgl::Matrix combined = webgl::Multiply(current->projection, current->modelview);
    double clip[4];
    for (int row = 0; row < 4; ++row) {
        clip[row] = combined.m[row] * x + combined.m[4 + row] * y + combined.m[12 + row];
    }
    const double w = clip[3];
    // The point must lie inside the clip volume. Otherwise bitmaps are ignored until a later call
    // gives a valid position.
    attributes.rasterValid =
        w > 0 && std::fabs(clip[0]) <= w && std::fabs(clip[1]) <= w && std::fabs(clip[2]) <= w;
    if (!attributes.rasterValid) {
        return;
    }
    const GLint* view = attributes.viewport;
    // Clip -1..1 becomes the viewport's extent: in a viewport {0, 0, 640, 480} the centre gives
    // 320 and 240, with depth 0.5 for a clip z of 0.
    attributes.raster[0] = static_cast<GLfloat>(view[0] + (clip[0] / w + 1) * view[2] / 2);
    attributes.raster[1] = static_cast<GLfloat>(view[1] + (clip[1] / w + 1) * view[3] / 2);
    attributes.raster[2] = static_cast<GLfloat>((clip[2] / w + 1) / 2);
    std::memcpy(attributes.rasterColour, attributes.colour, sizeof attributes.rasterColour);
}

void glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
              GLfloat ymove, const GLubyte* bitmap) {
    if (!webgl::Usable() || width < 0 || height < 0) {
        return;
    }
    const bool compiling = current->compiling != 0;
    webgl::List scratch = {};
    // Outside a list the bitmap goes through a temporary list, drawn and freed below, so both
    // cases share one path.
    webgl::List& list = compiling ? current->lists[current->compiling] : scratch;
    // Frees the texture of an earlier glBitmap in the same list: a list holds one bitmap, the
    // last.
    webgl::FreeList(list);
    list = {true, true, width, height, xorig, yorig, xmove, ymove, 0};
    if (width > 0 && height > 0 && bitmap) {
        // One byte a pixel, from the rows of MSB-first bits.
        static GLubyte expanded[256 * 256];
        if (width * height <= static_cast<GLsizei>(sizeof expanded)) {
            // Source rows are whole bytes. For a 12-pixel width they take 2: row 1, column 10 is
            // byte 3 with mask 0x20, and goes to expanded[22]. Row 0 is the bottom one in both
            // layouts, so nothing is flipped.
            const int rowBytes = (width + 7) / 8;
            for (int row = 0; row < height; ++row) {
                for (int column = 0; column < width; ++column) {
                    const GLubyte bits = bitmap[row * rowBytes + column / 8];
                    expanded[row * width + column] = (bits & (0x80 >> (column % 8))) ? 255 : 0;
                }
            }
            emscripten_glGenTextures(1, &list.texture);
            emscripten_glBindTexture(GL_TEXTURE_2D, list.texture);
            // WebGL 1 samples a texture whose size is not a power of two only without mipmaps and
            // with clamped edges. Otherwise it reads as opaque black, and the glyph would be a
            // solid block.
            emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            emscripten_glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA,
                                    GL_UNSIGNED_BYTE, expanded);
        }
    }
    if (!compiling || current->compileMode == GL_COMPILE_AND_EXECUTE) {
        webgl::DrawBitmap(list);
    }
    if (!compiling) {
        webgl::FreeList(list);
    }
}

// Finds the first run of range free names and reserves them empty. With 1 and 2 taken and a range
// of 3, the run reaches 3 at name 5, and first is 5 + 1 - 3 = 3. Returns 0 when no run is long
// enough.
GLuint glGenLists(GLsizei range) {
    if (!webgl::Usable() || range <= 0) {
        return 0;
    }
    webgl::List* lists = current->lists;
    GLuint run = 0;
    for (GLuint name = 1; name < webgl::kMaxLists; ++name) {
        run = lists[name].inUse ? 0 : run + 1;
        if (run == static_cast<GLuint>(range)) {
            const GLuint first = name + 1 - run;
            for (GLuint taken = first; taken <= name; ++taken) {
                lists[taken] = webgl::List{};
                // Marks the name taken while it is still empty, so that another glGenLists before
                // glNewList does not give it out again.
                lists[taken].inUse = true;
            }
            return first;
        }
    }
    return 0;
}

void glDeleteLists(GLuint list, GLsizei range) {
    if (!webgl::Usable() || range < 0) {
        return;
    }
    for (GLuint name = list; name < webgl::kMaxLists && name < list + range; ++name) {
        // Name 0 is skipped as GL does, and names that are not in use are harmless to free.
        if (name > 0) {
            webgl::FreeList(current->lists[name]);
        }
    }
}

void glNewList(GLuint list, GLenum mode) {
    if (webgl::Usable() && !current->compiling && list > 0 && list < webgl::kMaxLists &&
        (mode == GL_COMPILE || mode == GL_COMPILE_AND_EXECUTE)) {
        // The old contents go at once, before the new ones are known; inUse is set again because
        // FreeList clears it.
        webgl::FreeList(current->lists[list]);
        current->lists[list].inUse = true;
        current->compiling = list;
        current->compileMode = mode;
    }
}

void glEndList() {
    if (webgl::Usable()) {
        current->compiling = 0;
    }
}

void glCallList(GLuint list) {
    if (webgl::Usable()) {
        webgl::CallList(list);
    }
}

void glListBase(GLuint base) {
    if (webgl::Usable()) {
        current->attributes.listBase = base;
    }
}

void glCallLists(GLsizei count, GLenum type, const GLvoid* lists) {
    if (!webgl::Usable() || type != GL_UNSIGNED_BYTE || !lists) {
        return;
    }
    const GLubyte* names = static_cast<const GLubyte*>(lists);
    for (GLsizei i = 0; i < count; ++i) {
        // The sum is unsigned and may wrap on purpose: with a base of 1 - 32, the byte 65 still
        // gives list 34.
        webgl::CallList(current->attributes.listBase + names[i]);
    }
}

void glPushAttrib(GLbitfield mask) {
    // A push beyond the 16 levels is ignored.
    if (webgl::Usable() && current->savedCount < webgl::kAttribDepth) {
        current->saved[current->savedCount++] = {mask, current->attributes};
    }
}

void glPopAttrib() {
    if (!webgl::Usable() || current->savedCount == 0) {
        return;
    }
    // The slot is not cleared by the pop, so the reference stays good to the end of the function.
    const webgl::SavedAttributes& saved = current->saved[--current->savedCount];
    const webgl::Attributes& from = saved.attributes;
    webgl::Attributes& to = current->attributes;
    // The raster position belongs to this group, so text drawn between push and pop leaves it
    // where it was.
    if (saved.mask & GL_CURRENT_BIT) {
        std::memcpy(to.colour, from.colour, sizeof to.colour);
        std::memcpy(to.colourBytes, from.colourBytes, sizeof to.colourBytes);
        to.rasterValid = from.rasterValid;
        std::memcpy(to.raster, from.raster, sizeof to.raster);
        std::memcpy(to.rasterColour, from.rasterColour, sizeof to.rasterColour);
    }
    if (saved.mask & GL_ENABLE_BIT) {
        to.depthTest = from.depthTest;
        to.texture2d = from.texture2d;
        to.lighting = from.lighting;
    }
    // The groups overlap as in GL: the depth test returns with this bit or with GL_ENABLE_BIT, and
    // lighting with GL_LIGHTING_BIT or GL_ENABLE_BIT.
    if (saved.mask & GL_DEPTH_BUFFER_BIT) {
        to.depthTest = from.depthTest;
        to.depthFunc = from.depthFunc;
        to.clearDepth = from.clearDepth;
    }
    if (saved.mask & GL_POLYGON_BIT) {
        to.polygonMode = from.polygonMode;
    }
    if (saved.mask & GL_LIGHTING_BIT) {
        to.shadeModel = from.shadeModel;
        to.lighting = from.lighting;
    }
    if (saved.mask & GL_LIST_BIT) {
        to.listBase = from.listBase;
    }
    if (saved.mask & GL_COLOR_BUFFER_BIT) {
        std::memcpy(to.clearColour, from.clearColour, sizeof to.clearColour);
    }
    if (saved.mask & GL_VIEWPORT_BIT) {
        std::memcpy(to.viewport, from.viewport, sizeof to.viewport);
    }
    // So far only the record has changed; this brings WebGL's own depth, clear and viewport state
    // back in line with it.
    webgl::ApplyAttributes();
}

}  // extern "C"
