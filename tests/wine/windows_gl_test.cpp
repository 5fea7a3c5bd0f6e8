// OpenGlWindow, CloseGlWindow and what draws in their context, on the real
// platform: a real window, pixel format and WGL context, the platform's
// opengl32 and glu32 and its glyph rendering (wglUseFontBitmapsA).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scene/bitmap_text.h"
#include "scene/frame_composition.h"
#include "scene/scene_setup.h"
#include "shell/frame_loop.h"
#include "shell/gl_window.h"
#include "terrain/height_map.h"
#include "terrain/terrain_renderer.h"
#include "terrain/viewer_state.h"
#include "tests/capture_view.h"
#include "tests/wine/windows_test_support.h"
#include "timing/frame_timer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kQuadCount = 64 * 64;
constexpr std::size_t kVertexFloats = 7;  // GL_3D_COLOR in RGBA mode

struct FeedbackVertex {
    double x;
    double y;
    double depth;
    float rgba[4];
};

struct Feedback {
    std::vector<std::vector<FeedbackVertex>> polygons;
    std::vector<FeedbackVertex> bitmaps;
    int otherTokens = 0;
};

template <typename Draw>
Feedback CaptureFeedback(Draw draw) {
    std::vector<GLfloat> buffer(1 << 18);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflowed";
    buffer.resize(used > 0 ? static_cast<std::size_t>(used) : 0);

    const auto vertexAt = [&buffer](std::size_t at) {
        const GLfloat* v = &buffer[at];
        return FeedbackVertex{v[0], v[1], v[2], {v[3], v[4], v[5], v[6]}};
    };
    Feedback feedback;
    std::size_t at = 0;
    while (at < buffer.size()) {
        const int token = static_cast<int>(buffer[at++]);
        if (token == GL_POLYGON_TOKEN) {
            const int count = static_cast<int>(buffer[at++]);
            std::vector<FeedbackVertex> polygon;
            for (int i = 0; i < count; ++i, at += kVertexFloats) {
                polygon.push_back(vertexAt(at));
            }
            feedback.polygons.push_back(polygon);
        } else if (token == GL_BITMAP_TOKEN) {
            feedback.bitmaps.push_back(vertexAt(at));
            at += kVertexFloats;
        } else {
            ++feedback.otherTokens;
            break;
        }
    }
    return feedback;
}

float ClampedGrey(int height) {
    const float grey = static_cast<float>(height) / 256.0f - 0.15f;
    return grey < 0.0f ? 0.0f : grey;
}

struct Point {
    double x;
    double y;
    double z;
};

Point Minus(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point Cross(Point a, Point b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point Normalized(Point a) {
    const double length = std::sqrt(Dot(a, a));
    return {a.x / length, a.y / length, a.z / length};
}

// Where a point given in eye coordinates lands in a width x height window
// under the viewer's 45-degree projection.
std::pair<double, double> WindowPosition(Point eyeSpace, int width, int height) {
    const double aspect = static_cast<double>(width) / height;
    const double focal = 1.0 / std::tan(45.0 / 2.0 * kPi / 180.0);
    const double clipW = -eyeSpace.z;
    const double ndcX = focal / aspect * eyeSpace.x / clipW;
    const double ndcY = focal * eyeSpace.y / clipW;
    return {(ndcX + 1.0) * width / 2.0, (ndcY + 1.0) * height / 2.0};
}

// A grid point (x, height, z) in eye coordinates of the viewer's camera:
// eye (212, 60, 194), centre (186, 55, 171), up +y, terrain scaled by scale.
Point CameraSpace(Point grid, double scale) {
    const Point eye{212, 60, 194};
    const Point forward = Normalized(Minus(Point{186, 55, 171}, eye));
    const Point side = Normalized(Cross(forward, Point{0, 1, 0}));
    const Point up = Cross(side, forward);
    const Point relative = Minus(Point{grid.x * scale, grid.y * scale, grid.z * scale}, eye);
    return {Dot(side, relative), Dot(up, relative), -Dot(forward, relative)};
}

bool OnWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

}  // namespace

// A viewer window brought up by the program's own OpenGlWindow, in windowed
// mode, with a height file in the working directory.
class ViewerWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file_ = WritePatternHeightFile(scratch_, kMapBytes);
        renderMode = 0;
        renderToggleLatch = false;
        terrainScale = 0.15f;
        ASSERT_TRUE(OpenGlWindow(kWindowTitle, kWindowWidth, kWindowHeight, kWindowBits, false));
    }

    void TearDown() override {
        // A second shutdown would report the class it cannot unregister.
        if (mainWindow) {
            CloseGlWindow();
        }
        EXPECT_EQ(watch_.Boxes(), std::vector<std::string>());
    }

    ScratchDirectory scratch_;
    MessageBoxWatch watch_;
    std::vector<unsigned char> file_;
};

TEST_F(ViewerWindowTest, BringUpGivesAWindowWithItsClientAreaAndACurrentContext) {
    RECT client;
    ASSERT_TRUE(GetClientRect(mainWindow, &client));
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
    RECT outer;
    ASSERT_TRUE(GetWindowRect(mainWindow, &outer));
    EXPECT_GT(outer.right - outer.left, 640) << "the frame lies outside the client area";
    EXPECT_GT(outer.bottom - outer.top, 480);

    char text[64] = {};
    GetWindowTextA(mainWindow, text, sizeof text);
    EXPECT_STREQ(text, "Zemt.exe - Debug v0.1");
    GetClassNameA(mainWindow, text, sizeof text);
    EXPECT_STREQ(text, "OpenGL");
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(mainWindow, GWL_STYLE)) & style, style);
    const DWORD exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(mainWindow, GWL_EXSTYLE)) & exStyle, exStyle);
    EXPECT_TRUE(IsWindowVisible(mainWindow));
    EXPECT_FALSE(fullscreenMode);

    EXPECT_EQ(wglGetCurrentContext(), renderContext);
    EXPECT_EQ(wglGetCurrentDC(), deviceContext);
    PIXELFORMATDESCRIPTOR granted;
    ASSERT_NE(
        DescribePixelFormat(deviceContext, GetPixelFormat(deviceContext), sizeof granted, &granted),
        0);
    const DWORD flags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    EXPECT_EQ(granted.dwFlags & flags, flags);
    EXPECT_EQ(granted.iPixelType, PFD_TYPE_RGBA);
    EXPECT_GE(granted.cColorBits, 16);
    EXPECT_GE(granted.cDepthBits, 16);

    // InitScene ran in the new context: glyph lists built, height file read.
    for (GLuint glyph = 0; glyph < 96; ++glyph) {
        EXPECT_TRUE(glIsList(fontListBase + glyph)) << "glyph of code " << 32 + glyph;
    }
    EXPECT_EQ(std::memcmp(heightData, file_.data(), kMapBytes), 0);
}

TEST_F(ViewerWindowTest, ShutdownReleasesEveryHandleAndTheWindowClass) {
    const HWND window = mainWindow;
    CloseGlWindow();
    EXPECT_EQ(appInstance, nullptr);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(renderContext, nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    WNDCLASSA windowClass;
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(NULL), "OpenGL", &windowClass));
}

TEST_F(ViewerWindowTest, TerrainStreamIsTheGridOfSampledHeightsAndGreys) {
    SetCaptureView();
    const Feedback feedback = CaptureFeedback([] { DrawTerrain(heightData); });
    EXPECT_EQ(feedback.otherTokens, 0);
    EXPECT_TRUE(feedback.bitmaps.empty());
    // Quads may come back whole or as two triangles each.
    const std::size_t polygons = feedback.polygons.size();
    ASSERT_TRUE(polygons == kQuadCount || polygons == 2 * kQuadCount) << polygons;
    const std::size_t perQuad = polygons / kQuadCount;

    std::set<std::pair<long, long>> gridPoints;
    std::vector<std::set<std::pair<long, long>>> quadCorners(kQuadCount);
    int wrong = 0;
    for (std::size_t p = 0; p < polygons; ++p) {
        for (const FeedbackVertex& vertex : feedback.polygons[p]) {
            const long x = std::lround(vertex.x);
            const long z = std::lround((0.5 - vertex.depth) * 2.0 * kCaptureSpan);
            const int height =
                PatternHeight(static_cast<int>(x % kMapSize), static_cast<int>(z % kMapSize));
            const float grey = ClampedGrey(height);
            if (std::lround(vertex.y) != height || std::fabs(vertex.rgba[0] - grey) > 1e-6f ||
                vertex.rgba[1] != vertex.rgba[0] || vertex.rgba[2] != vertex.rgba[0] ||
                vertex.rgba[3] != 1.0f) {
                if (wrong++ == 0) {
                    ADD_FAILURE() << "vertex (" << x << ", " << vertex.y << ", " << z << ") grey "
                                  << vertex.rgba[0] << ": expected height " << height << " grey "
                                  << grey;
                }
            }
            gridPoints.insert({x, z});
            quadCorners[p / perQuad].insert({x, z});
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(gridPoints.size(), 65u * 65u);
    EXPECT_EQ(*gridPoints.begin(), std::make_pair(0L, 0L));
    EXPECT_EQ(*gridPoints.rbegin(), std::make_pair(1024L, 1024L));
    // x runs in the outer loop: the first cell is at the origin, the last
    // one at the far corner.
    EXPECT_EQ(quadCorners.front(),
              (std::set<std::pair<long, long>>{{0, 0}, {0, 16}, {16, 16}, {16, 0}}));
    EXPECT_EQ(quadCorners[1],
              (std::set<std::pair<long, long>>{{0, 16}, {0, 32}, {16, 32}, {16, 16}}));
    EXPECT_EQ(quadCorners.back(), (std::set<std::pair<long, long>>{
                                      {1008, 1008}, {1008, 1024}, {1024, 1024}, {1024, 1008}}));
}

// The platform's glu32 (Wine has its own) must give the projection that the
// scene set-up asks for.
TEST_F(ViewerWindowTest, ProjectionFollowsTheClientSize) {
    struct Case {
        int width;
        int height;
        int viewportHeight;
    };
    const Case cases[] = {{640, 480, 480}, {800, 600, 600}, {1024, 256, 256}, {640, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ResizeScene(c.width, c.height);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4),
                  (std::vector<GLint>{0, 0, c.width, c.viewportHeight}));

        const double nearPlane = 0.1f;
        const double farPlane = 500.0;
        const double focal = 1.0 / std::tan(22.5 * kPi / 180.0);
        const double aspect = static_cast<double>(c.width) / c.viewportHeight;
        double expected[16] = {};
        expected[0] = focal / aspect;
        expected[5] = focal;
        expected[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
        expected[11] = -1.0;
        expected[14] = 2.0 * farPlane * nearPlane / (nearPlane - farPlane);
        GLdouble projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(projection[i], expected[i], 1e-6 * (1.0 + std::fabs(expected[i])))
                << "element " << i;
        }

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLdouble modelview[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0 : 0.0) << "modelview element " << i;
        }
    }
}

// One frame as the loop draws it: the camera's view of the terrain through
// the platform's GLU, and the readout's glyphs in white near the upper-left.
TEST_F(ViewerWindowTest, FrameShowsTheTerrainFromTheCameraAndTheReadoutUpperLeft) {
    frameTimer.fps = 60.0f;
    const Feedback feedback = CaptureFeedback([] { DrawScene(); });
    EXPECT_EQ(feedback.otherTokens, 0);
    ASSERT_FALSE(feedback.polygons.empty());

    // The first cell lies wholly in view, so its first vertex comes back
    // unclipped: (0, h(0, 0), 0) seen from the camera.
    const auto origin = WindowPosition(
        CameraSpace(Point{0, static_cast<double>(PatternHeight(0, 0)), 0}, 0.15f), 640, 480);
    EXPECT_NEAR(feedback.polygons.front().front().x, origin.first, 0.01);
    EXPECT_NEAR(feedback.polygons.front().front().y, origin.second, 0.01);

    // "fps:   60": each glyph is a bitmap at the raster position, which
    // starts at (-0.51, 0.35) one unit in front of the eye and moves right.
    const auto start = WindowPosition(Point{-0.51f, 0.35f, -1.0}, 640, 480);
    // Wine 8 builds the space glyphs as empty bitmaps, which Mesa refuses
    // (GL_OUT_OF_MEMORY): under Wine they neither draw nor advance. On
    // Windows every one of the nine characters is a bitmap.
    const std::size_t glyphs = OnWine() ? 6u : 9u;
    ASSERT_EQ(feedback.bitmaps.size(), glyphs);
    EXPECT_NEAR(feedback.bitmaps.front().x, start.first, 0.01);
    double previousX = start.first - 1.0;
    for (const FeedbackVertex& glyph : feedback.bitmaps) {
        EXPECT_NEAR(glyph.y, start.second, 0.01);
        EXPECT_GT(glyph.x, previousX);
        previousX = glyph.x;
        EXPECT_EQ(std::vector<float>(glyph.rgba, glyph.rgba + 4), (std::vector<float>{1, 1, 1, 1}));
    }
    // The readout lies in the upper-left corner of the 640 x 480 client.
    EXPECT_LT(start.first, 640 * 0.1);
    EXPECT_GT(start.second, 480 * 0.9);
}
