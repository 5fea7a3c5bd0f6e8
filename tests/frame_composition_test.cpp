/*
 * Draws whole frames of the terrain viewer and judges them by the pixels read back. Flat maps keep
 * the expected picture computable: the camera is repeated here with gluProject, which gives the
 * terrain's outline and the place of the readout. SetUpScene writes the map and initialises the
 * scene, and ReferenceText then draws the expected text without DrawScene, for comparison with the
 * frame's white pixels. The two share GL state, so tests call ResizeScene between ReferenceText
 * and DrawScene. The globals terrainScale, renderMode and frameTimer.fps steer what a frame shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "scene/bitmap_text.h"
#include "scene/frame_composition.h"
#include "scene/scene_setup.h"
#include "terrain/height_map.h"
#include "terrain/terrain_renderer.h"
#include "terrain/viewer_state.h"
#include "tests/gl_scene_fixture.h"
#include "tests/test_support.h"
#include "timing/frame_timer.h"

namespace {

// The grey of height 255: (255 / 256 - 0.15) of full scale.
constexpr int kTopGrey = 216;

// 255 / 256 - 0.15 = 0.846, times 255 is 215.75, so red may be 215 to 217 to allow for rounding.
// Green and blue must equal red exactly, which rules out any tint.
bool IsTopGrey(const unsigned char* p) {
    return std::abs(p[0] - kTopGrey) <= 1 && p[1] == p[0] && p[2] == p[0];
}

// Defined as the opposite of IsLit, so a pixel counts as exactly one of the two.
bool IsBlack(const unsigned char* p) { return !IsLit(p); }

// Window coordinates in pixels with fractions, y counted from the bottom as in GL.
struct WindowPoint {
    double x;
    double y;
};

// Where the camera of the frame, at the given scale, puts grid point (x, y, z).
WindowPoint ProjectGridPoint(double x, double y, double z, float scale) {
    // The projection and viewport are read from GL, so the scene's own must be in force when this
    // is called, not the flat one ReferenceText sets for a while.
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The camera is built on a pushed matrix and popped again, which leaves the caller's modelview
    // as it was. The matrix mode must be GL_MODELVIEW on entry.
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(212, 60, 194, 186, 55, 171, 0, 1, 0);
    // Coming after gluLookAt, the scale applies to the grid point first: at 0.15, (1024, 255, 0)
    // becomes (153.6, 38.25, 0) before the camera sees it.
    glScalef(scale, scale, scale);
    GLdouble modelview[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glPopMatrix();
    WindowPoint point{};
    GLdouble depth = 0;
    gluProject(x, y, z, modelview, projection, viewport, &point.x, &point.y, &depth);
    return point;
}

// Where the readout's raster position lands: (-0.51, 0.35) a unit in front
// of the eye.
WindowPoint ProjectReadout() {
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The point is already in eye coordinates, so the modelview is the identity. With a 45 degree
    // field of view at 640 x 480, it lands at about (24.5, 442.8), near the upper-left corner.
    const GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    WindowPoint point{};
    GLdouble depth = 0;
    gluProject(-0.51f, 0.35f, -1.0, identity, projection, viewport, &point.x, &point.y, &depth);
    return point;
}

// Signed distance of (x, y) from the edge a -> b, positive on the left.
double EdgeDistance(const WindowPoint& a, const WindowPoint& b, double x, double y) {
    // The cross product divided by the edge's length. For a = (0, 0), b = (10, 0) and the point
    // (3, 2) it is (10 * 2 - 0 * 3) / 10 = 2. The two ends must differ, or the length is zero.
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return (dx * (y - a.y) - dy * (x - a.x)) / std::hypot(dx, dy);
}

// Distance of a pixel centre inside the convex quad (positive) or outside it (negative).
double InsideDistance(const std::array<WindowPoint, 4>& quad, int px, int py) {
    // Pixel px covers px to px + 1, so its centre is half a pixel in.
    const double x = px + 0.5;
    const double y = py + 0.5;
    // This sum is negative for corners running counter-clockwise: the unit square gives -2. The
    // sign then makes the inside positive for either direction.
    double orientation = 0;
    for (int i = 0; i < 4; ++i) {
        const WindowPoint& a = quad[i];
        const WindowPoint& b = quad[(i + 1) % 4];
        orientation += (b.x - a.x) * (b.y + a.y);
    }
    const double sign = orientation < 0 ? 1.0 : -1.0;
    // The smallest of the four distances decides, as one edge with the point on its wrong side is
    // enough to be outside. Beyond a corner this measures to an extended edge line, so it can be
    // less than the true distance. The start value exceeds any distance in a frame.
    double inside = 1e9;
    for (int i = 0; i < 4; ++i) {
        inside = std::min(inside, sign * EdgeDistance(quad[i], quad[(i + 1) % 4], x, y));
    }
    return inside;
}

// The pixels of a frame sorted by where they lie against the projected
// outline of a flat map of height 255, leaving out the readout's box.
struct OutlineCounts {
    // The grey, black and other counts add up to this one. Pixels within one of the outline are in
    // none of the counts.
    int inside = 0;
    int insideGrey = 0;
    int insideBlack = 0;
    int insideOther = 0;
    int outsideLit = 0;
};

OutlineCounts CountAgainstOutline(const Frame& frame, float scale, const PixelRect& readout) {
    // The corners must follow each other round the square, as InsideDistance joins neighbours into
    // edges. They must also lie in front of the eye, since projecting a point behind it gives a
    // false position.
    const std::array<WindowPoint, 4> outline = {
        ProjectGridPoint(0, 255, 0, scale), ProjectGridPoint(1024, 255, 0, scale),
        ProjectGridPoint(1024, 255, 1024, scale), ProjectGridPoint(0, 255, 1024, scale)};
    OutlineCounts counts;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            // The readout is drawn over the terrain, so its white pixels would count as neither
            // grey nor black.
            if (readout.Contains(x, y)) {
                continue;
            }
            // A pixel within one of the outline may go either way.
            const double distance = InsideDistance(outline, x, y);
            const unsigned char* pixel = frame.At(x, y);
            if (distance > 1.0) {
                ++counts.inside;
                counts.insideGrey += IsTopGrey(pixel) ? 1 : 0;
                counts.insideBlack += IsBlack(pixel) ? 1 : 0;
                // Catches tints and blended shades, which neither of the other two counts would
                // show.
                counts.insideOther += !IsTopGrey(pixel) && !IsBlack(pixel) ? 1 : 0;
            } else if (distance < -1.0) {
                counts.outsideLit += IsLit(pixel) ? 1 : 0;
            }
        }
    }
    return counts;
}

class FrameCompositionTest : public GlSceneTest {
  protected:
    // Callers wrap this in ASSERT_NO_FATAL_FAILURE because a fatal assertion only leaves the
    // function it is in; without the wrapper a test would go on with a scene that failed to start.
    void SetUpScene(unsigned char height, int width = 640, int heightPixels = 480) {
        if (width != 640 || heightPixels != 480) {
            ASSERT_NO_FATAL_FAILURE(OpenWindow(width, heightPixels));
        }
        // Equal bytes throughout make a flat map. It has to be written before InitScene, which
        // prepares the scene from it.
        scratch_.WriteTerrain(std::vector<unsigned char>(kMapBytes, height));
        ResizeScene(width, heightPixels);
        ASSERT_TRUE(InitScene());
    }

    // The readout as the glyph lists draw text at the projected raster
    // position on a black frame, without DrawScene.
    Frame ReferenceText(const std::string& text, GLfloat* rasterEnd = nullptr) {
        // Has to come first: it reads the scene's projection, which is replaced a few lines below.
        const WindowPoint at = ProjectReadout();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // One unit is one pixel here, so the projected point serves directly as the raster
        // position, fraction included.
        glOrtho(0, ClientWidth(), 0, ClientHeight(), -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor3f(1, 1, 1);
        glRasterPos2d(at.x, at.y);
        // The lists start at the space, code 32, so 'f' (102) calls list fontListBase + 70. The
        // base goes back to 0 after the text.
        glListBase(fontListBase - 32);
        glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
        glListBase(0);
        if (rasterEnd) {
            // Read straight after the text, so it holds the position behind the last glyph. It is
            // in window coordinates and can be compared with one reached under other matrices.
            glGetFloatv(GL_CURRENT_RASTER_POSITION, rasterEnd);
        }
        glMatrixMode(GL_PROJECTION);
        // Only the projection is put back. The modelview is left as the identity.
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return ReadFrame();
    }

    ScratchDirectory scratch_;
};

// The bounding box of the white pixels of frame.
PixelRect WhiteBox(const Frame& frame) {
    // Starts inside out and grows with each white pixel. Right and top are one past the last
    // pixel, so a single white pixel at (5, 7) gives 5, 7, 6, 8. With no white pixel, left stays
    // greater than right.
    PixelRect box{frame.width, frame.height, 0, 0};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (IsWhite(frame.At(x, y))) {
                box = PixelRect{std::min(box.left, x), std::min(box.bottom, y),
                                std::max(box.right, x + 1), std::max(box.top, y + 1)};
            }
        }
    }
    return box;
}

// Pixels inside rect whose whiteness differs between the two frames.
int WhiteDifferences(const Frame& one, const Frame& other, const PixelRect& rect) {
    int differences = 0;
    for (int y = rect.bottom; y < rect.top; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            // Counts missing and surplus white pixels alike, so a result of 0 means that the same
            // glyphs stand at the same pixels.
            differences += IsWhite(one.At(x, y)) != IsWhite(other.At(x, y)) ? 1 : 0;
        }
    }
    return differences;
}

TEST_F(FrameCompositionTest, FirstFrameShowsTheZeroReadoutAtTheProjectedRasterPosition) {
    ASSERT_NO_FATAL_FAILURE(SetUpScene(0));
    GLfloat referenceEnd[4];
    const Frame reference = ReferenceText("fps:    0", referenceEnd);
    const PixelRect box = WhiteBox(reference);
    const WindowPoint at = ProjectReadout();
    // Near the upper-left corner, starting at the raster position.
    ASSERT_GT(box.right, box.left);
    // The first glyph's ink may start up to three columns after the raster position, as a glyph
    // can have blank columns on its left.
    EXPECT_GE(box.left, static_cast<int>(at.x));
    EXPECT_LE(box.left, static_cast<int>(at.x) + 3);
    EXPECT_LT(at.x, 0.1 * reference.width);
    EXPECT_GT(at.y, 0.85 * reference.height);

    // Sets the scene's own view again after the reference was drawn.
    ResizeScene(reference.width, reference.height);
    EXPECT_TRUE(DrawScene());
    const Frame frame = ReadFrame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Keeps the comparison below from passing on two empty boxes.
    EXPECT_GT(CountPixels(frame, box, IsWhite), 20);
    EXPECT_EQ(WhiteDifferences(frame, reference, box), 0) << "not the glyphs of \"fps:    0\"";
    EXPECT_EQ(CountPixelsOutside(frame, box, IsLit), 0) << "an all-zero map is black";
    // The text moved the raster position by the width of its nine glyphs.
    GLfloat end[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, end);
    // The sum of the advances has to match too, which covers blanks that leave no pixels to
    // compare.
    EXPECT_FLOAT_EQ(end[0], referenceEnd[0]);
    EXPECT_FLOAT_EQ(end[1], referenceEnd[1]);
}

struct ReadoutCase {
    const char* name;
    float fps;
    const char* text;
};

// GoogleTest finds this by argument type and uses it in messages; otherwise it would print the
// bytes of the struct.
void PrintTo(const ReadoutCase& c, std::ostream* stream) { *stream << c.fps; }

class ReadoutTextTest : public FrameCompositionTest,
                        public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(ReadoutTextTest, ShowsTheMeasuredRateRoundedInFourColumns) {
    ASSERT_NO_FATAL_FAILURE(SetUpScene(0));
    const Frame reference = ReferenceText(GetParam().text);
    ResizeScene(reference.width, reference.height);
    // Overrides the measured rate after set-up, so the frame drawn next shows a known number: 59.6
    // is rounded to 60, and 12345 widens the field instead of being cut to four columns.
    frameTimer.fps = GetParam().fps;
    DrawScene();
    const Frame frame = ReadFrame();
    // Compares the whole frame, so stray white pixels away from the text fail as well.
    EXPECT_EQ(WhiteDifferences(frame, reference, PixelRect{0, 0, frame.width, frame.height}), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, ReadoutTextTest,
                         ::testing::Values(ReadoutCase{"Sixty", 60.0f, "fps:   60"},
                                           ReadoutCase{"Rounded", 59.6f, "fps:   60"},
                                           ReadoutCase{"FiveDigits", 12345.0f, "fps: 12345"},
                                           ReadoutCase{"Infinite", INFINITY, "fps:  inf"}),
                         [](const ::testing::TestParamInfo<ReadoutCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so a value such as 59.6 could not serve as one.
                             return info.param.name;
                         });

struct AspectCase {
    const char* name;
    int width;
    int height;
    bool readoutShown;  // tan 22.5 degrees x aspect must reach 0.51
};

void PrintTo(const AspectCase& c, std::ostream* stream) { *stream << c.width << "x" << c.height; }

class ReadoutAspectTest : public FrameCompositionTest,
                          public ::testing::WithParamInterface<AspectCase> {};

// GL marks a raster position outside the view volume invalid and then draws no bitmaps at all. The
// limit is 0.51 / tan 22.5 degrees = 1.2312: 620 / 500 = 1.24 is wide enough, 610 / 500 = 1.22 is
// not.
TEST_P(ReadoutAspectTest, ReadoutNeedsAnAspectOfAbout1Point2312) {
    const AspectCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetUpScene(0, c.width, c.height));
    DrawScene();
    const Frame frame = ReadFrame();
    GLint valid = -1;
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    EXPECT_EQ(valid == GL_TRUE, c.readoutShown);
    const int white = CountPixels(frame, PixelRect{0, 0, frame.width, frame.height}, IsWhite);
    if (c.readoutShown) {
        EXPECT_GT(white, 20);
    } else {
        // The text disappears as a whole; it is not clipped at the window's edge.
        EXPECT_EQ(white, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadoutAspectTest,
                         ::testing::Values(AspectCase{"Window", 640, 480, true},
                                           AspectCase{"JustWide", 620, 500, true},
                                           AspectCase{"JustNarrow", 610, 500, false},
                                           AspectCase{"Square", 480, 480, false}),
                         [](const ::testing::TestParamInfo<AspectCase>& info) {
                             return info.param.name;
                         });

class TerrainScaleTest : public FrameCompositionTest,
                         public ::testing::WithParamInterface<float> {};

TEST_P(TerrainScaleTest, FlatTopMapFillsItsProjectedOutlineWithItsGrey) {
    const float scale = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetUpScene(255));
    const Frame readout = ReferenceText("fps:    0");
    const PixelRect box = WhiteBox(readout);
    ResizeScene(readout.width, readout.height);
    // A frame at the start scale first: each frame clears what the last left.
    DrawScene();
    // Changed between the two frames, so anything left over from the larger or differently placed
    // terrain would show as lit pixels outside the new outline.
    terrainScale = scale;
    DrawScene();
    const Frame frame = ReadFrame();

    const OutlineCounts counts = CountAgainstOutline(frame, scale, box);
    // Guards the next check, which would hold trivially if no pixel were inside.
    EXPECT_GT(counts.inside, 2000) << "the terrain is in view";
    // Each pixel inside has to be grey, so a single hole between triangles fails the test.
    EXPECT_EQ(counts.insideGrey, counts.inside) << "terrain pixels not grey " << kTopGrey;
    EXPECT_EQ(counts.outsideLit, 0) << "lit pixels off the terrain";
    EXPECT_EQ(WhiteDifferences(frame, readout, box), 0) << "the readout is drawn over the terrain";
}

// Negative scales mirror the terrain through the origin, beyond it as seen
// from the eye.
INSTANTIATE_TEST_SUITE_P(Scales, TerrainScaleTest, ::testing::Values(0.15f, 0.1f, 0.05f, -0.1f));

TEST_F(FrameCompositionTest, ZeroScaleLeavesOnlyTheReadout) {
    ASSERT_NO_FATAL_FAILURE(SetUpScene(255));
    const Frame readout = ReferenceText("fps:    0");
    const PixelRect box = WhiteBox(readout);
    ResizeScene(readout.width, readout.height);
    // All grid points collapse into the origin, and triangles without area light no pixels. Only
    // the text may remain, unchanged.
    terrainScale = 0.0f;
    DrawScene();
    const Frame frame = ReadFrame();
    EXPECT_EQ(CountPixelsOutside(frame, box, IsLit), 0);
    EXPECT_EQ(WhiteDifferences(frame, readout, box), 0);
}

TEST_F(FrameCompositionTest, WireframeDrawsFarFewerPixelsAndTheSameReadout) {
    ASSERT_NO_FATAL_FAILURE(SetUpScene(255));
    const Frame readout = ReferenceText("fps:    0");
    const PixelRect box = WhiteBox(readout);
    ResizeScene(readout.width, readout.height);
    DrawScene();
    const Frame filled = ReadFrame();
    // The only change between the two frames, so their counts can be compared against the same
    // outline and scale.
    renderMode = 1;
    DrawScene();
    const Frame wireframe = ReadFrame();
    const OutlineCounts filledCounts = CountAgainstOutline(filled, terrainScale, box);
    const OutlineCounts wireCounts = CountAgainstOutline(wireframe, terrainScale, box);
    EXPECT_EQ(filledCounts.insideBlack, 0);
    // Lines shaded by height with black between them (the far rows crowd
    // together at this size), and nothing beside the terrain.
    EXPECT_GT(wireCounts.insideGrey, wireCounts.inside / 10);
    // Multiplied before dividing, so integer division loses less than one pixel. The wireframe
    // must light under four fifths of the filled count.
    EXPECT_LT(wireCounts.insideGrey, filledCounts.insideGrey * 4 / 5);
    EXPECT_GT(wireCounts.insideBlack, wireCounts.inside / 5);
    // Lines must have the exact grey of the height, with no shades blended towards black.
    EXPECT_EQ(wireCounts.insideOther, 0);
    EXPECT_EQ(wireCounts.outsideLit, 0);
    // The terrain's grey is not white, so the whole frame can be compared with the reference here,
    // not just the readout's box.
    EXPECT_EQ(
        WhiteDifferences(wireframe, readout, PixelRect{0, 0, wireframe.width, wireframe.height}),
        0);
}

TEST_F(FrameCompositionTest, FrameLeavesTexturingOffAndTheReadoutModelview) {
    ASSERT_NO_FATAL_FAILURE(SetUpScene(255));
    // Turned on beforehand, so that finding it off afterwards shows that DrawScene itself disables
    // it.
    glEnable(GL_TEXTURE_2D);
    DrawScene();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLdouble modelview[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    // GL stores matrices by column, so the last four values are the translation (0, 0, -1): one
    // unit in front of the eye, where the readout is placed.
    EXPECT_EQ(std::vector<GLdouble>(modelview, modelview + 16),
              (std::vector<GLdouble>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1}));
}

}  // namespace
