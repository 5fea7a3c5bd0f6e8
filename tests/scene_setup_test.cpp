/*
 * Checks what InitScene and ResizeScene leave behind, by reading OpenGL state back and by
 * comparing the twin's log of Win32 calls. The InitScene tests run inside a scratch directory and
 * write the height file there first, except the one that needs it absent. Several tests set state
 * to wrong values before the call, so that a value already right cannot hide a missing step.
 * ResizeScene runs once per window size, with the expected viewport and aspect held in the case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/twin/win32_twin.h"
#include "scene/bitmap_text.h"
#include "scene/scene_setup.h"
#include "terrain/height_map.h"
#include "terrain/viewer_state.h"
#include "tests/gl_scene_fixture.h"
#include "tests/test_support.h"

namespace {

// Takes the log length noted before an action and returns a copy of the calls made since. The
// index must not exceed the present length, so the log may not be reset in between.
std::vector<twin::Call> CallsSince(std::size_t first) {
    const auto& calls = twin::Calls();
    return std::vector<twin::Call>(calls.begin() + static_cast<long>(first), calls.end());
}

std::vector<GLdouble> Matrix(GLenum which) {
    GLdouble matrix[16];
    glGetDoublev(which, matrix);
    return std::vector<GLdouble>(matrix, matrix + 16);
}

const std::vector<GLdouble> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class SceneSetupTest : public GlSceneTest {
  protected:
    // Changes the working directory before a test body starts, so InitScene meets only the height
    // file that the test wrote, or none.
    ScratchDirectory scratch_;
};

TEST_F(SceneSetupTest, InitSceneSetsTheFrameState) {
    scratch_.WriteTerrain(std::vector<unsigned char>(kMapBytes, 1));
    // The opposite of every value the set-up must leave.
    glShadeModel(GL_FLAT);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClearDepth(0.25);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);

    EXPECT_TRUE(InitScene());

    GLint value = 0;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0, 0, 0, 0.05f}));
    GLdouble depth = 0;
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 1.0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
    EXPECT_EQ(value, GL_NICEST);
    for (GLenum capability : {GL_LIGHTING, GL_BLEND, GL_CULL_FACE, GL_FOG, GL_TEXTURE_2D}) {
        EXPECT_FALSE(glIsEnabled(capability)) << "capability 0x" << std::hex << capability;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneSetupTest, InitSceneBuildsTheGlyphsFromTheFontRequest) {
    scratch_.WriteTerrain(std::vector<unsigned char>(kMapBytes, 1));
    const std::size_t first = twin::Calls().size();
    ASSERT_TRUE(InitScene());

    const std::vector<twin::Call> calls = CallsSince(first);
    ASSERT_EQ(calls.size(), 5u) << ::testing::PrintToString(calls);
    // Handle values are not fixed, so the device context and the font are taken from the
    // SelectObject call and matched against the other calls.
    const std::string dc = calls[1].args.at(0);
    const std::string font = calls[1].args.at(1);
    const std::string base = std::to_string(fontListBase);
    EXPECT_EQ(calls[0], (twin::Call{"CreateFontA",
                                    {"-14", "0", "0", "0", "700", "0", "0", "0", "0", "4", "0", "4",
                                     "0", "Eurostile"}}));
    EXPECT_EQ(calls[1].name, "SelectObject");
    // Character codes 32 to 127 go to 96 consecutive lists, so 'A' (65) is list fontListBase + 33.
    EXPECT_EQ(calls[2], (twin::Call{"wglUseFontBitmapsA", {dc, "32", "96", base}}));
    // The object the font replaced goes back, then the font is deleted.
    EXPECT_EQ(calls[3].name, "SelectObject");
    EXPECT_EQ(calls[3].args.at(0), dc);
    EXPECT_NE(calls[3].args.at(1), font);
    EXPECT_EQ(calls[4], (twin::Call{"DeleteObject", {font}}));
    EXPECT_NE(font, "NULL");
    // 0 is not a valid display list name, so a base of 0 would mean that no range was reserved.
    EXPECT_NE(fontListBase, 0u);
}

TEST_F(SceneSetupTest, InitSceneGlyphListsEachMoveTheRaster) {
    scratch_.WriteTerrain(std::vector<unsigned char>(kMapBytes, 1));
    ASSERT_TRUE(InitScene());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    int moving = 0;
    for (GLuint list = fontListBase; list < fontListBase + 96; ++list) {
        // Set again for each list, so that one glyph's advance is not credited to the next.
        glRasterPos2f(10.5f, 100.5f);
        // OpenGL silently ignores a call to a list that does not exist, and the raster position
        // would then stay at 10.5.
        glCallList(list);
        GLfloat position[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
        moving += position[0] > 10.5f ? 1 : 0;
    }
    EXPECT_EQ(moving, 96);
    EXPECT_FALSE(glIsList(fontListBase + 96));
}

TEST_F(SceneSetupTest, InitSceneLoadsTheHeightFile) {
    std::mt19937 generator(9);
    std::vector<unsigned char> file(kMapBytes);
    for (unsigned char& byte : file) {
        byte = static_cast<unsigned char>(generator());
    }
    scratch_.WriteTerrain(file);
    ASSERT_TRUE(InitScene());
    EXPECT_EQ(std::memcmp(heightData, file.data(), kMapBytes), 0);
    EXPECT_EQ(twin::CountCalls("MessageBoxA"), 0);
}

TEST_F(SceneSetupTest, InitSceneWithoutHeightFileReportsOnceAndSucceeds) {
    // No height file is written in this test. The fill of 7 shows whether the failed load touched
    // the map; a map of zeros could not reveal that it had been cleared.
    std::memset(heightData, 7, sizeof heightData);
    EXPECT_TRUE(InitScene());
    EXPECT_EQ(twin::CallsTo("MessageBoxA"),
              (std::vector<twin::Call>{
                  {"MessageBoxA", {"NULL", "Height map couldn't be found", "Error", "0"}}}));
    EXPECT_EQ(heightData[0], 7);
    EXPECT_EQ(heightData[kMapBytes - 1], 7);
}

struct ResizeCase {
    const char* name;
    int width;
    int height;
    std::vector<GLint> viewport;
    double aspect;  // 0: GLU takes no perspective with it
};

// GoogleTest finds this through argument-dependent lookup; without it a failing case would print
// as raw bytes.
void PrintTo(const ResizeCase& c, std::ostream* stream) { *stream << c.width << "x" << c.height; }

class ResizeSceneTest : public GlSceneTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeSceneTest, SetsViewportAndPerspectiveAndLeavesAnIdentityModelview) {
    const ResizeCase c = GetParam();
    // Leave the state ResizeScene must put right.
    glViewport(3, 4, 5, 6);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    glMatrixMode(GL_PROJECTION);
    glScalef(2, 2, 2);
    // Leaves a third matrix stack current, so ResizeScene passes only if it selects both the
    // projection and the modelview stack itself.
    glMatrixMode(GL_TEXTURE);

    ResizeScene(c.width, c.height);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), c.viewport);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX), kIdentity);

    const std::vector<GLdouble> projection = Matrix(GL_PROJECTION_MATRIX);
    if (c.aspect == 0) {
        // gluPerspective refuses an aspect of 0: the projection stays reset.
        EXPECT_EQ(projection, kIdentity);
        return;
    }
    // gluPerspective(45, aspect, 0.1, 500), column-major.
    const double nearPlane = static_cast<double>(0.1f);
    const double farPlane = 500.0;
    // Cotangent of half the 45 degree field of view, about 2.4142; at aspect 4/3 the x scale is
    // then about 1.8107.
    const double f = 1.0 / std::tan(45.0 / 2.0 * M_PI / 180.0);
    // The index is column * 4 + row: the depth terms sit at 10 and 14, and the -1 at 11 copies -z
    // into w for the perspective divide.
    const std::vector<GLdouble> expected = {f / c.aspect,
                                            0,
                                            0,
                                            0,
                                            0,
                                            f,
                                            0,
                                            0,
                                            0,
                                            0,
                                            (farPlane + nearPlane) / (nearPlane - farPlane),
                                            -1,
                                            0,
                                            0,
                                            2 * farPlane * nearPlane / (nearPlane - farPlane),
                                            0};
    for (int i = 0; i < 16; ++i) {
        // The allowance is 1e-6 absolute for elements up to 1 in size and relative above that.
        EXPECT_NEAR(projection[i], expected[i], 1e-6 * std::max(1.0, std::abs(expected[i])))
            << "element " << i;
    }
}

// A height of 0 is expected to count as 1, which avoids a division by zero: 640x0 gives aspect 640
// / 1 = 640, and 0x0 gives 0 / 1 = 0. The names become test name suffixes, so they must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizeSceneTest,
    ::testing::Values(ResizeCase{"Window", 640, 480, {0, 0, 640, 480}, 4.0 / 3.0},
                      ResizeCase{"Larger", 800, 600, {0, 0, 800, 600}, 4.0 / 3.0},
                      ResizeCase{"Square", 480, 480, {0, 0, 480, 480}, 1.0},
                      ResizeCase{"ZeroHeight", 640, 0, {0, 0, 640, 1}, 640.0},
                      ResizeCase{"Minimised", 0, 0, {0, 0, 0, 1}, 0.0}),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

}  // namespace
