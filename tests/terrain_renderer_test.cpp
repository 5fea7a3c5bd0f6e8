/*
 * Draws the terrain through OpenGL and checks the geometry, colours and state that DrawTerrain
 * leaves. For geometry, a feedback capture returns the transformed vertices as floats, Parse
 * splits them into polygons and lines, and CaptureQuads joins triangle pairs back into quads that
 * are compared with values computed from heightData. Other tests read back polygon mode,
 * texturing, lighting and the current colour, or count pixels of a rendered frame. Input goes in
 * through the globals heightData, renderMode and keyDown, and a key press shows one frame later,
 * so the order of key changes and draws matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "shell/window_events.h"
#include "terrain/height_map.h"
#include "terrain/terrain_renderer.h"
#include "terrain/viewer_state.h"
#include "tests/capture_view.h"
#include "tests/gl_scene_fixture.h"

namespace {

// A side of 1024 samples in steps of 16 gives 64 quads, hence 4096 in all.
constexpr int kQuadsPerSide = 64;
constexpr int kQuadCount = kQuadsPerSide * kQuadsPerSide;

struct Vertex {
    long x;
    long y;
    long z;
    float grey;  // red of the vertex colour; green and blue must equal it
};

bool operator==(const Vertex& left, const Vertex& right) {
    return left.x == right.x && left.y == right.y && left.z == right.z && left.grey == right.grey;
}

void PrintTo(const Vertex& vertex, std::ostream* stream) {
    *stream << "(" << vertex.x << ", " << vertex.y << ", " << vertex.z << " grey " << vertex.grey
            << ")";
}

// The grey that GL keeps for a vertex of height h: h / 256 - 0.15, clamped.
float ClampedGrey(int height) {
    // A height of 38 gives 0.1484 - 0.15, which clamps to 0; 128 gives 0.35.
    return std::max(0.0f, static_cast<float>(height) / 256.0f - 0.15f);
}

Vertex Expected(int x, int z) {
    // The modulo wraps the far edge: x = 1024 reads column 0, while the returned vertex keeps x =
    // 1024.
    const int height = heightData[(x % kMapSize) + (z % kMapSize) * kMapSize];
    return Vertex{x, height, z, ClampedGrey(height)};
}

void FillRandomMap(unsigned seed) {
    std::mt19937 generator(seed);
    for (unsigned char& height : heightData) {
        height = static_cast<unsigned char>(generator() & 0xff);
    }
}

// A feedback stream parsed into its tokens' vertices.
struct Stream {
    std::vector<std::vector<Vertex>> polygons;
    std::vector<std::vector<Vertex>> lines;
    // At most 1, since Parse stops at the first token it does not know.
    int otherTokens = 0;
};

// Reads seven floats starting at the given index: window x, y and depth, then red, green, blue and
// alpha. The caller must make sure that they lie inside the buffer.
Vertex ReadVertex(const std::vector<GLfloat>& buffer, std::size_t at) {
    const GLfloat* v = &buffer[at];
    EXPECT_EQ(v[4], v[3]);
    EXPECT_EQ(v[5], v[3]);
    EXPECT_EQ(v[6], 1.0f);
    // Undoes the depth mapping of the capture view: depth 0.5 is z = 0 and depth 0 is z =
    // kCaptureSpan.
    const double z = (0.5 - v[2]) * 2.0 * kCaptureSpan;
    // Checked against the unrounded value, so lround cannot hide a vertex that is off the grid.
    EXPECT_NEAR(z, std::lround(z), 0.01);
    return Vertex{std::lround(v[0]), std::lround(v[1]), std::lround(z), v[3]};
}

Stream Parse(const std::vector<GLfloat>& buffer) {
    constexpr std::size_t kVertexFloats = 7;  // GL_3D_COLOR in RGBA mode
    Stream stream;
    std::size_t at = 0;
    while (at < buffer.size()) {
        // Tokens and counts are stored as floats among the coordinates, so the position must
        // advance by exact lengths or every later token is misread.
        const int token = static_cast<int>(buffer[at++]);
        if (token == GL_POLYGON_TOKEN) {
            const int count = static_cast<int>(buffer[at++]);
            std::vector<Vertex> polygon;
            for (int i = 0; i < count; ++i, at += kVertexFloats) {
                polygon.push_back(ReadVertex(buffer, at));
            }
            stream.polygons.push_back(polygon);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            stream.lines.push_back(
                {ReadVertex(buffer, at), ReadVertex(buffer, at + kVertexFloats)});
            at += 2 * kVertexFloats;
        } else {
            ++stream.otherTokens;
            // The length of other tokens is not known here, so reading on would lose step; callers
            // check otherTokens instead.
            break;
        }
    }
    return stream;
}

// Mesa returns quad (a, b, c, d) as triangles (a, b, d), (b, c, d); a fan
// (a, b, c), (a, c, d) would be as faithful. Either gives back the quad.
using Quad = std::array<Vertex, 4>;

// Returns false and leaves the output quad alone when the triangles match neither split.
bool QuadFromTriangles(const std::vector<Vertex>& first, const std::vector<Vertex>& second,
                       Quad* quad) {
    if (first.size() != 3 || second.size() != 3) {
        return false;
    }
    // Split along b-d: the second triangle starts at b and ends at d, and its middle vertex is the
    // missing c.
    if (second[0] == first[1] && second[2] == first[2]) {
        *quad = {first[0], first[1], second[1], first[2]};
        return true;
    }
    // Fan around a: the triangles share a and c, so the last vertex of the second one is d.
    if (second[0] == first[0] && second[1] == first[2]) {
        *quad = {first[0], first[1], first[2], second[2]};
        return true;
    }
    return false;
}

std::vector<Quad> CaptureQuads() {
    SetCaptureView();
    const Stream stream = Parse(CaptureFeedback(GL_3D_COLOR, [] { DrawTerrain(heightData); }));
    EXPECT_EQ(stream.otherTokens, 0);
    EXPECT_TRUE(stream.lines.empty());
    std::vector<Quad> quads;
    // An odd last polygon is skipped here and reported by the check on the count below.
    for (std::size_t i = 0; i + 1 < stream.polygons.size(); i += 2) {
        Quad quad;
        if (!QuadFromTriangles(stream.polygons[i], stream.polygons[i + 1], &quad)) {
            ADD_FAILURE() << "triangles " << i << " and " << i + 1 << " are not one quad";
            break;
        }
        quads.push_back(quad);
    }
    EXPECT_EQ(stream.polygons.size() % 2, 0u);
    return quads;
}

GLint PolygonMode() {
    GLint modes[2] = {-1, -1};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], modes[1]) << "front and back differ";
    return modes[0];
}

void CurrentColor(GLfloat color[4]) { glGetFloatv(GL_CURRENT_COLOR, color); }

// Index into keyDown: the virtual-key code of Q, which equals its ASCII code.
constexpr int kQ = 0x51;

}  // namespace

class TerrainRendererTest : public GlSceneTest {};

TEST_F(TerrainRendererTest, FirstQuadIsTheCellAtTheOriginInItsVertexOrder) {
    FillRandomMap(1);
    const auto quads = CaptureQuads();
    ASSERT_FALSE(quads.empty());
    EXPECT_EQ(quads[0], (Quad{Expected(0, 0), Expected(0, 16), Expected(16, 16), Expected(16, 0)}));
}

TEST_F(TerrainRendererTest, StreamHas4096QuadsOverEverySixteenthSampleInGridOrder) {
    FillRandomMap(2);
    const auto quads = CaptureQuads();
    ASSERT_EQ(quads.size(), static_cast<std::size_t>(kQuadCount));
    int wrong = 0;
    for (int q = 0; q < kQuadCount; ++q) {
        // z runs fastest: quad q is column q / 64, row q % 64.
        const int x = (q / kQuadsPerSide) * kGridStep;
        // Quad 65, for example, is column 1, row 1, so x = 16 and z = 16.
        const int z = (q % kQuadsPerSide) * kGridStep;
        const Quad expected = {Expected(x, z), Expected(x, z + kGridStep),
                               Expected(x + kGridStep, z + kGridStep), Expected(x + kGridStep, z)};
        // The increment runs only on a mismatch, so every misplaced quad is counted but only the
        // first is printed.
        if (quads[q] != expected && wrong++ == 0) {
            EXPECT_EQ(quads[q], expected) << "quad " << q;
        }
    }
    EXPECT_EQ(wrong, 0) << "quads out of place";
}

TEST_F(TerrainRendererTest, FarEdgeTakesHeightAndColourOfTheNearEdge) {
    FillRandomMap(3);
    // Make the last column differ from column 0, so that reading it instead
    // of wrapping shows.
    for (int z = 0; z < kMapSize; ++z) {
        // Flipping the top bit makes a difference of 128 whatever the height; 16, for example,
        // becomes 144.
        heightData[kMapSize - 1 + z * kMapSize] =
            static_cast<unsigned char>(heightData[z * kMapSize] ^ 0x80);
    }
    const auto quads = CaptureQuads();
    ASSERT_EQ(quads.size(), static_cast<std::size_t>(kQuadCount));
    // The last quad starts at (1008, 1008) in x and z; its fourth vertex is (1024, 1008) and its
    // third is (1024, 1024).
    const Vertex last = quads.back().back();
    const int nearHeight = heightData[0 + 1008 * kMapSize];
    EXPECT_EQ(last, (Vertex{1024, nearHeight, 1008, ClampedGrey(nearHeight)}));
    // The far corner (1024, 1024) repeats the origin.
    const Vertex corner = quads.back()[2];
    EXPECT_EQ(corner, (Vertex{1024, heightData[0], 1024, ClampedGrey(heightData[0])}));
}

TEST_F(TerrainRendererTest, WireframeStreamIsTheQuadEdgesShadedByHeight) {
    FillRandomMap(4);
    renderMode = 1;
    SetCaptureView();
    const Stream stream = Parse(CaptureFeedback(GL_3D_COLOR, [] { DrawTerrain(heightData); }));
    EXPECT_TRUE(stream.polygons.empty());
    EXPECT_EQ(stream.otherTokens, 0);
    // Four edges a quad; the white that the mode sets never reaches a vertex.
    ASSERT_EQ(stream.lines.size(), static_cast<std::size_t>(4 * kQuadCount));
    int whiteOrMisshaded = 0;
    for (const auto& line : stream.lines) {
        for (const Vertex& vertex : line) {
            // Here y is the height itself. The brightest expected grey is 255 / 256 - 0.15, about
            // 0.846, so a white vertex (1.0) cannot match.
            whiteOrMisshaded += vertex.grey != ClampedGrey(static_cast<int>(vertex.y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(whiteOrMisshaded, 0);
}

TEST_F(TerrainRendererTest, NullMapDrawsNothingAndLeavesModeAndStateEvenWithQDown) {
    keyDown[kQ] = true;
    // Line mode, because a frame drawn in mode 0 would switch to fill; with Q down it would also
    // toggle renderMode.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
    SetCaptureView();
    const auto buffer = CaptureFeedback(GL_3D_COLOR, [] { DrawTerrain(nullptr); });
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(renderMode, 0);
    EXPECT_FALSE(renderToggleLatch);
    EXPECT_EQ(PolygonMode(), GL_LINE);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat color[4];
    CurrentColor(color);
    EXPECT_EQ(std::vector<GLfloat>(color, color + 4),
              (std::vector<GLfloat>{0.2f, 0.3f, 0.4f, 0.5f}));
}

TEST_F(TerrainRendererTest, CurrentColourIsOpaqueWhiteAfterwards) {
    std::memset(heightData, 128, sizeof heightData);
    for (int mode : {0, 1}) {
        renderMode = mode;
        glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
        DrawTerrain(heightData);
        GLfloat color[4];
        CurrentColor(color);
        EXPECT_EQ(std::vector<GLfloat>(color, color + 4), (std::vector<GLfloat>{1, 1, 1, 1}))
            << "mode " << mode;
    }
}

TEST_F(TerrainRendererTest, ModeOnEntrySetsTexturingLightingAndPolygonMode) {
    struct Case {
        int mode;
        GLint polygonMode;
        bool texture;
        bool lighting;  // lighting was on before the call
    };
    const Case cases[] = {
        {0, GL_FILL, true, true},
        {1, GL_LINE, false, false},
        {0, GL_FILL, true, true},
    };
    for (const Case& c : cases) {
        renderMode = c.mode;
        // Lighting is on before each call: mode 0 leaves it on, mode 1 must switch it off.
        glEnable(GL_LIGHTING);
        // Starts texturing in the opposite state, so the call itself has to set it.
        c.texture ? glDisable(GL_TEXTURE_2D) : glEnable(GL_TEXTURE_2D);
        DrawTerrain(heightData);
        EXPECT_EQ(PolygonMode(), c.polygonMode) << "mode " << c.mode;
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, c.texture) << "mode " << c.mode;
        EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, c.lighting) << "mode " << c.mode;
    }
}

TEST_F(TerrainRendererTest, QPressIsCountedOnceAndShowsFromTheNextFrame) {
    struct Step {
        bool qDown;
        int modeAfter;
        GLint polygonModeAfter;  // the mode on entry is the one applied
        bool latchAfter;
    };
    // DrawTerrain applies the mode it finds on entry and only then counts a press of Q, so the
    // polygon mode lags renderMode by one frame. The latch stays set while Q is held, which keeps
    // one press from counting twice. State carries over from step to step, so the order of the
    // rows matters.
    const Step steps[] = {
        {false, 0, GL_FILL, false},
        {true, 1, GL_FILL, true},  // counted; the frame still draws filled
        {true, 1, GL_LINE, true},  // held: no second count
        {true, 1, GL_LINE, true},
        {false, 1, GL_LINE, false},  // released
        {false, 1, GL_LINE, false},
        {true, 0, GL_LINE, true},  // new press toggles back
        {true, 0, GL_FILL, true},
        {false, 0, GL_FILL, false},
    };
    int index = 0;
    for (const Step& step : steps) {
        keyDown[kQ] = step.qDown;
        DrawTerrain(heightData);
        EXPECT_EQ(renderMode, step.modeAfter) << "step " << index;
        EXPECT_EQ(PolygonMode(), step.polygonModeAfter) << "step " << index;
        EXPECT_EQ(renderToggleLatch, step.latchAfter) << "step " << index;
        ++index;
    }
}

TEST_F(TerrainRendererTest, QHeldOverManyFramesTogglesOnce) {
    keyDown[kQ] = true;
    int changes = 0;
    int previous = renderMode;
    for (int frame = 0; frame < 200; ++frame) {
        DrawTerrain(heightData);
        changes += renderMode != previous ? 1 : 0;
        previous = renderMode;
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(renderMode, 1);
    EXPECT_EQ(PolygonMode(), GL_LINE);

    keyDown[kQ] = false;
    // The latch is cleared by a frame drawn with Q up; without this draw the second press would
    // pass as part of the first.
    DrawTerrain(heightData);
    keyDown[kQ] = true;
    DrawTerrain(heightData);
    EXPECT_EQ(renderMode, 0);
}

TEST_F(TerrainRendererTest, QOnlyCountsWhenAFrameIsDrawn) {
    // A press and release between two drawn frames is not seen.
    keyDown[kQ] = true;
    keyDown[kQ] = false;
    DrawTerrain(heightData);
    EXPECT_EQ(renderMode, 0);
}

class FlatMapGreyTest : public GlSceneTest, public ::testing::WithParamInterface<int> {};

TEST_P(FlatMapGreyTest, EveryPixelTakesTheGreyOfTheHeight) {
    const int height = GetParam();
    std::memset(heightData, height, sizeof heightData);
    // Seen from above: grid x across, grid z up, the whole viewport covered.
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kMapSize, 0, kMapSize, -300, 300);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The quarter turn maps (x, y, z) to (x, z, -y), so grid z runs up the screen and heights 0 to
    // 255 stay within the depth range of 300 either way.
    glRotatef(-90, 1, 0, 0);
    // A blue clear shows any pixel the terrain does not reach.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawTerrain(heightData);
    const Frame frame = ReadFrame();
    // On the 0 to 255 scale, height 128 gives 0.35 * 255 = 89.25, so 89 is expected. One level of
    // rounding is allowed, but a clamped black must be exact.
    const double grey = std::max(0.0, height / 256.0 - 0.15) * 255.0;
    const int tolerance = grey == 0.0 ? 0 : 1;
    const int expected = static_cast<int>(std::lround(grey));
    const PixelRect all{0, 0, frame.width, frame.height};
    const int off = CountPixels(frame, all, [&](const unsigned char* p) {
        return std::abs(p[0] - expected) > tolerance || p[1] != p[0] || p[2] != p[0];
    });
    EXPECT_EQ(off, 0) << "pixels not grey " << expected << "; centre is "
                      << int(frame.At(320, 240)[0]) << "," << int(frame.At(320, 240)[1]) << ","
                      << int(frame.At(320, 240)[2]);
}

// 0..38 come out black; 255 gives the brightest grey, about 216 of 255.
INSTANTIATE_TEST_SUITE_P(Heights, FlatMapGreyTest, ::testing::Values(0, 38, 128, 255));
