/*
 * Checks PrintText and the glyph lists behind it by reading OpenGL state back rather than looking
 * at pixels. The text tests fill the shared fontListBase with counting lists first, since
 * PrintText draws from whatever that variable selects. Capture then runs the print in feedback
 * mode and turns the buffer into the characters and bitmaps drawn, while the raster position shows
 * how far the text advanced. The last two tests use the real BuildTextFont and FreeTextFont
 * instead, and check the lists they make and the calls recorded by the twin.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/twin/win32_twin.h"
#include "scene/bitmap_text.h"
#include "terrain/viewer_state.h"
#include "tests/gl_scene_fixture.h"

namespace {

// The start has to be inside the view volume: at an invalid raster position glBitmap draws nothing
// and does not advance.
constexpr GLfloat kStartX = 10.0f;
constexpr GLfloat kStartY = 20.0f;

// What a run of the text lists left in feedback mode.
struct Drawn {
    std::string text;  // one character per list that ran
    // Counted apart from the text, because a list's pass-through value arrives even when its
    // bitmap is clipped.
    int bitmaps = 0;
};

class BitmapTextTest : public GlSceneTest {
  protected:
    void SetUp() override {
        GlSceneTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked
        // before any GL call here.
        if (HasFatalFailure()) {
            return;
        }
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit per client pixel, so that a raster x read back in window coordinates compares
        // directly with kStartX plus the advances.
        glOrtho(0, ClientWidth(), 0, ClientHeight(), -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Stand-ins for the glyphs: the list that code c selects names c
    // through the feedback stream and moves the raster position one pixel
    // right, so that what ran, and how often, can be read back exactly.
    // Codes outside 32..127 select such lists too, so that a stray code shows.
    void BuildCountingLists() {
        // The asserts here leave only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        const GLuint codeZeroList = glGenLists(256);
        ASSERT_NE(codeZeroList, 0u);
        // The base stands for the space, code 32. 'A' is 65, so it runs list fontListBase + 33,
        // which is codeZeroList + 65 and reports 65.
        fontListBase = codeZeroList + 32;
        // One clear pixel: Mesa does not compile an empty bitmap.
        const GLubyte clearPixel = 0;
        for (GLuint code = 0; code < 256; ++code) {
            glNewList(codeZeroList + code, GL_COMPILE);
            glPassThrough(static_cast<GLfloat>(code));
            glBitmap(1, 1, 0, 0, 1, 0, &clearPixel);
            glEndList();
        }
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    static void SetStart() { glRasterPos2f(kStartX, kStartY); }

    // The query writes x, y, z and w, so the array needs all four places although only x is used.
    static GLfloat RasterX() {
        GLfloat position[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
        return position[0];
    }

    static GLint Integer(GLenum name) {
        // A failed query leaves this -1, which matches none of the expected values.
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    }

    // Runs print from the start position and decodes the feedback. In GL_2D a pass-through takes
    // two floats, token and value, and a bitmap three, token, x and y. "ab" therefore gives ten
    // floats, the text "ab" and two bitmaps.
    template <typename Print>
    static Drawn Capture(Print print) {
        Drawn drawn;
        const std::vector<GLfloat> buffer = CaptureFeedback(GL_2D, [&] {
            SetStart();
            print();
        });
        for (std::size_t at = 0; at < buffer.size();) {
            const int token = static_cast<int>(buffer[at]);
            if (token == GL_PASS_THROUGH_TOKEN) {
                drawn.text += static_cast<char>(static_cast<int>(buffer[at + 1]));
                at += 2;
            } else if (token == GL_BITMAP_TOKEN) {
                ++drawn.bitmaps;
                at += 3;
            } else {
                // The length of an unknown token is not known, so decoding cannot go on past it.
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
        }
        return drawn;
    }
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct FormatCase {
    const char* name;
    double value;
    const char* text;
};

void PrintTo(const FormatCase& c, std::ostream* stream) { *stream << c.value; }

class PrintFormatTest : public BitmapTextTest, public ::testing::WithParamInterface<FormatCase> {};

// For 60 the number is padded to "  60", giving "fps:   60": nine lists, nine bitmaps, and a
// raster that ends at 10 + 9 = 19.
TEST_P(PrintFormatTest, RunsOneListPerCharacterOfTheFormattedText) {
    ASSERT_NO_FATAL_FAILURE(BuildCountingLists());
    const FormatCase c = GetParam();
    const Drawn drawn = Capture([&] { PrintText("fps: %4.0f", c.value); });
    EXPECT_EQ(drawn.text, c.text);
    EXPECT_EQ(drawn.bitmaps, static_cast<int>(std::string(c.text).size()));

    // Printed again outside feedback mode, from a fresh start, to measure the advance on its own.
    SetStart();
    PrintText("fps: %4.0f", c.value);
    EXPECT_EQ(RasterX(), kStartX + static_cast<GLfloat>(std::string(c.text).size()));
}

// The number is right-aligned in four columns; more digits widen it.
INSTANTIATE_TEST_SUITE_P(Readouts, PrintFormatTest,
                         ::testing::Values(FormatCase{"Zero", 0.0, "fps:    0"},
                                           FormatCase{"Sixty", 60.0, "fps:   60"},
                                           FormatCase{"FourDigits", 1234.0, "fps: 1234"},
                                           FormatCase{"FiveDigits", 12345.0, "fps: 12345"},
                                           FormatCase{"SixDigits", 123456.0, "fps: 123456"}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return info.param.name;
                         });

class PrintLengthTest : public BitmapTextTest, public ::testing::WithParamInterface<int> {};

TEST_P(PrintLengthTest, TextIsCutAt255Characters) {
    ASSERT_NO_FATAL_FAILURE(BuildCountingLists());
    const int length = GetParam();
    std::string text;
    for (int i = 0; i < length; ++i) {
        // The letters cycle, so a dropped or shifted character shows as well as a wrong length.
        text += static_cast<char>('a' + i % 26);
    }
    // For texts of up to 255 characters substr keeps the whole text.
    const std::string kept = text.substr(0, 255);
    const Drawn drawn = Capture([&] { PrintText("%s", text.c_str()); });
    EXPECT_EQ(drawn.text, kept);
    EXPECT_EQ(drawn.bitmaps, static_cast<int>(kept.size()));
}

// 254, 255 and 256 straddle the limit; 5000 is far beyond it.
INSTANTIATE_TEST_SUITE_P(Lengths, PrintLengthTest,
                         ::testing::Values(0, 1, 254, 255, 256, 300, 5000));

TEST_F(BitmapTextTest, NullFormatDrawsNothingAndPushesNoAttribute) {
    ASSERT_NO_FATAL_FAILURE(BuildCountingLists());
    const char* noFormat = nullptr;
    const Drawn drawn = Capture([&] { PrintText(noFormat); });
    EXPECT_EQ(drawn.text, "");
    EXPECT_EQ(drawn.bitmaps, 0);

    // With the attribute stack full, any push would overflow it.
    const GLint depth = Integer(GL_MAX_ATTRIB_STACK_DEPTH);
    for (GLint i = 0; i < depth; ++i) {
        glPushAttrib(GL_CURRENT_BIT);
    }
    // No error here means that exactly depth pushes fitted, so the stack is now full.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    SetStart();
    PrintText(noFormat);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), depth);
    EXPECT_EQ(RasterX(), kStartX);
    // The probe works: a real text at a full stack overflows it.
    PrintText("x");
    // Reading the error also clears it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_STACK_OVERFLOW));
    for (GLint i = 0; i < depth; ++i) {
        glPopAttrib();
    }
}

TEST_F(BitmapTextTest, EmptyTextRunsNoList) {
    ASSERT_NO_FATAL_FAILURE(BuildCountingLists());
    const Drawn drawn = Capture([] { PrintText("%s", ""); });
    EXPECT_EQ(drawn.text, "");
    EXPECT_EQ(drawn.bitmaps, 0);
    SetStart();
    PrintText("%s", "");
    EXPECT_EQ(RasterX(), kStartX);
}

TEST_F(BitmapTextTest, ListBaseAndAttributeStackAreAsBefore) {
    ASSERT_NO_FATAL_FAILURE(BuildCountingLists());
    // A base other than the default 0, so that resetting it to 0 is caught as well as leaving the
    // font's base behind.
    glListBase(4321);
    const Drawn drawn = Capture([] { PrintText("fps: %4.0f", 60.0); });
    EXPECT_EQ(drawn.text, "fps:   60") << "the glyph lists ran, not those of base 4321";
    EXPECT_EQ(Integer(GL_LIST_BASE), 4321);
    EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BitmapTextTest, GlyphListsAreBuiltFromTheWindowsFontAndFreedAlone) {
    BuildTextFont();
    const GLuint base = fontListBase;
    ASSERT_NE(base, 0u);
    // The glyphs must come from the device context the font was selected into: 96 codes from 32,
    // thus 32 to 127, into the lists at base.
    const std::vector<twin::Call> uses = twin::CallsTo("wglUseFontBitmapsA");
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].args,
              (std::vector<std::string>{twin::CallsTo("SelectObject").at(0).args.at(0), "32", "96",
                                        std::to_string(base)}));
    // Each glyph moves the raster by its advance; the text by their sum.
    GLfloat advances = 0;
    for (char c : std::string("fps:   60")) {
        SetStart();
        // The same mapping PrintText relies on: '0' is 48 and runs list base + 16.
        glCallList(base + static_cast<GLuint>(c) - 32);
        EXPECT_GT(RasterX(), kStartX) << "glyph '" << c << "'";
        advances += RasterX() - kStartX;
    }
    SetStart();
    PrintText("fps: %4.0f", 60.0);
    EXPECT_FLOAT_EQ(RasterX(), kStartX + advances);

    // A list that is not the font's, to show that FreeTextFont deletes no more than its own 96.
    const GLuint neighbour = glGenLists(1);
    glNewList(neighbour, GL_COMPILE);
    glEndList();
    FreeTextFont();
    int left = 0;
    for (GLuint list = base; list < base + 96; ++list) {
        left += glIsList(list) ? 1 : 0;
    }
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(glIsList(neighbour));
}

// A second build does not free the first: its lists live on while fontListBase moves away from
// them. Whoever rebuilds within one context must call FreeTextFont first. The GDI font is deleted
// in each build, as the finished lists no longer need it.
TEST_F(BitmapTextTest, EachBuildTakesNewLists) {
    BuildTextFont();
    const GLuint first = fontListBase;
    BuildTextFont();
    EXPECT_NE(fontListBase, first);
    EXPECT_TRUE(glIsList(first));
    EXPECT_EQ(twin::CountCalls("CreateFontA"), 2);
    EXPECT_EQ(twin::CountCalls("DeleteObject"), 2);
}

}  // namespace
