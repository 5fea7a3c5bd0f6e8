// The glyph rasteriser against real fontconfig, FreeType and Mesa: lists are
// compiled in a headless context, drawn at a raster position and read back.
#include "platform/fonts/font_raster.h"
#include "platform/headless/headless_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace fonts;

namespace {

// Draw's projection maps one GL unit to one pixel of this area, and a pixel (x, y) of an image
// read back is at index y * kWidth + x.
constexpr int kWidth = 320;
constexpr int kHeight = 96;
// Display list names. Code c gets list base + c - kFirst, so kBase takes 1000 to 1095 and
// kOtherBase 2000 to 2095, and two sets of glyphs can exist side by side.
constexpr GLuint kBase = 1000;
constexpr GLuint kOtherBase = 2000;
// Codes 32 to 127 inclusive, so the last list belongs to DEL, not to the tilde.
constexpr unsigned kFirst = 32;
constexpr unsigned kCount = 96;
// The text starts 10 columns in and 30 rows up, so that ink left of the origin or below the
// baseline still lands in the image and can be measured.
constexpr int kBaseline = 30;
constexpr int kLeft = 10;

// The sign of height matters: positive asks for a cell height, negative for an em size, zero for a
// default. A face name longer than the field is cut short by snprintf, which still terminates it.
FontRequest Request(const char* face, int height, int weight, bool italic = false) {
    FontRequest request{};
    request.height = height;
    request.weight = weight;
    request.italic = italic;
    request.charSet = 0;
    request.quality = 4;
    std::snprintf(request.faceName, sizeof request.faceName, "%s", face);
    return request;
}

// What one string drew: lit pixels, their box relative to the start of the
// baseline, and how far the raster position moved.
struct Drawn {
    // One red byte a pixel, bottom row first as glReadPixels delivers it. Tests compare whole
    // images to show that two drawings are the same.
    std::vector<unsigned char> image;
    int lit = 0;
    // The box starts inside out, so the first lit pixel sets all four sides through min and max.
    // With nothing lit the extremes stay, which is why Width and Height test lit before
    // subtracting.
    int left = INT_MAX;
    int right = INT_MIN;
    int bottom = INT_MAX;
    int top = INT_MIN;
    float advance = 0.0f;

    // Both ends are inclusive: columns 0 to 6 are 7 wide.
    int Width() const { return lit ? right - left + 1 : 0; }
    int Height() const { return lit ? top - bottom + 1 : 0; }
};

class FontRasterTest : public ::testing::Test {
  protected:
    // A failed assertion here makes GoogleTest skip the test body but still run TearDown, which
    // therefore has to cope with a null context.
    void SetUp() override {
        context = CreateHeadlessGl(kWidth, kHeight);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(MakeHeadlessGlCurrent(context));
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // With the viewport above, one unit is one pixel, so integer raster positions and glyph
        // advances can be read directly as pixel counts.
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
    }

    void TearDown() override {
        if (context) {
            // A test may have stopped while no context was current, and deleting lists needs one.
            // Names that were not made are ignored by glDeleteLists, so both ranges can be deleted
            // whatever the test built.
            MakeHeadlessGlCurrent(context);
            glDeleteLists(kBase, kCount);
            glDeleteLists(kOtherBase, kCount);
            // The context is released before it is destroyed, so the thread is not left with a
            // dead one.
            MakeHeadlessGlCurrent(nullptr);
            DestroyHeadlessGl(context);
        }
    }

    // Draws text with the glyph lists at base, as the viewer's readout does.
    Drawn Draw(const char* text, GLuint base = kBase) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        // GL takes the raster colour from the current colour at this call, so white has to be set
        // before it. A later glColor would not change the glyphs.
        glRasterPos2i(kLeft, kBaseline);
        GLfloat before[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
        // Each byte of text is added to the list base: 'f' is 102, so with kBase it calls list
        // 1000 - 32 + 102 = 1070. The base stays set after Draw returns.
        glListBase(base - kFirst);
        glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
        GLfloat after[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
        Drawn drawn;
        // Each glyph list moves the raster position by its own advance, so the difference in x is
        // the sum over the string.
        drawn.advance = after[0] - before[0];
        drawn.image.resize(kWidth * kHeight);
        // Rows are packed without padding, as the index y * kWidth + x requires for any width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RED, GL_UNSIGNED_BYTE, drawn.image.data());
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (drawn.image[y * kWidth + x] > 127) {
                    ++drawn.lit;
                    // Columns and rows are stored relative to the start of the baseline, so a
                    // descender gives a negative bottom.
                    drawn.left = std::min(drawn.left, x - kLeft);
                    drawn.right = std::max(drawn.right, x - kLeft);
                    drawn.bottom = std::min(drawn.bottom, y - kBaseline);
                    drawn.top = std::max(drawn.top, y - kBaseline);
                }
            }
        }
        return drawn;
    }

    // Old lists go first, so a failed rasterisation cannot pass by drawing the glyphs of the call
    // before. The check is an EXPECT because GoogleTest's fatal assertions need a function
    // returning void.
    Drawn Build(const FontRequest& request, const char* text) {
        glDeleteLists(kBase, kCount);
        EXPECT_TRUE(RasterizeFontBitmaps(request, kFirst, kCount, kBase));
        return Draw(text);
    }

    // Made in SetUp and destroyed in TearDown; null if creation failed.
    HeadlessGl* context = nullptr;
};

TEST_F(FontRasterTest, TheViewersRequestMakesAllNinetySixLists) {
    ASSERT_TRUE(RasterizeFontBitmaps(Request("Eurostile", -14, 700), kFirst, kCount, kBase));
    for (GLuint list = kBase; list < kBase + kCount; ++list) {
        // The message turns the list name back into a character code: list 1095 is code 127.
        EXPECT_TRUE(glIsList(list)) << "code " << list - kBase + kFirst;
    }
    // The names just outside the range must stay free, which catches a range that is off by one at
    // either end.
    EXPECT_FALSE(glIsList(kBase - 1));
    EXPECT_FALSE(glIsList(kBase + kCount));
    // DEL is the last code of the range. Its list only has to be callable without raising a GL
    // error.
    const char del[] = {127, 0};
    Draw(del);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontRasterTest, TheReadoutSitsOnTheBaselineInAPlausibleBox) {
    ASSERT_TRUE(RasterizeFontBitmaps(Request("Eurostile", -14, 700), kFirst, kCount, kBase));
    const Drawn readout = Draw("fps:  60");
    const Drawn prefix = Draw("fps:");
    // Without lit pixels the box holds its starting extremes and the checks below would mean
    // nothing, so the test stops here.
    ASSERT_GT(readout.lit, 0);
    EXPECT_GE(readout.Height(), 10);
    EXPECT_LE(readout.Height(), 15);
    EXPECT_LT(readout.bottom, 0) << "the descender of p reaches below the baseline";
    EXPECT_GE(readout.top, 8) << "f and the digits stand well above it";
    EXPECT_GE(readout.left, -1);
    EXPECT_LT(readout.left, 4);
    // The two spaces and the two digits must widen the ink by more than 15 columns over "fps:"
    // alone.
    EXPECT_GT(readout.Width(), prefix.Width() + 15);
    // The ink has to end within the distance the raster position moved, or following text would
    // run into it.
    EXPECT_LE(readout.right, readout.advance);
    EXPECT_GE(readout.advance, 40.0f);
    EXPECT_LE(readout.advance, 80.0f);
}

TEST_F(FontRasterTest, DigitsAndSpaceAdvanceTheRasterPosition) {
    ASSERT_TRUE(RasterizeFontBitmaps(Request("Eurostile", -14, 700), kFirst, kCount, kBase));
    const Drawn zero = Draw("0");
    EXPECT_GE(zero.advance, 6.0f);
    EXPECT_LE(zero.advance, 12.0f);
    for (char digit = '1'; digit <= '9'; ++digit) {
        const char text[] = {digit, 0};
        // Each digit must advance exactly as far as the zero, so numbers with the same count of
        // digits take the same width.
        EXPECT_EQ(Draw(text).advance, zero.advance) << "digit " << digit;
    }
    // The comparison is exact, so even a small error per glyph would show, added up over ten
    // digits.
    EXPECT_EQ(Draw("0123456789").advance, 10 * zero.advance);

    const Drawn space = Draw(" ");
    // A space lights nothing, yet its list must exist and move the raster position, or the words
    // would close up.
    EXPECT_EQ(space.lit, 0);
    EXPECT_GE(space.advance, 3.0f);
    EXPECT_LT(space.advance, zero.advance);
    EXPECT_EQ(Draw("  60").advance, 2 * space.advance + 2 * zero.advance);
}

// Lit pixels in one row of the drawing, counted from the baseline up.
int LitInRow(const Drawn& drawn, int row) {
    // Row 0 is the first row above the baseline and negative rows reach into descenders: row -2 is
    // image row 28. The resulting y must lie within 0 to kHeight - 1.
    const int y = kBaseline + row;
    return static_cast<int>(std::count_if(drawn.image.begin() + y * kWidth,
                                          drawn.image.begin() + (y + 1) * kWidth,
                                          [](unsigned char value) { return value > 127; }));
}

// Mean column of the lit pixels in one row, counted from the baseline up.
double MeanColumnOfRow(const Drawn& drawn, int row) {
    const int y = kBaseline + row;
    double sum = 0;
    int lit = 0;
    for (int x = 0; x < kWidth; ++x) {
        if (drawn.image[y * kWidth + x] > 127) {
            sum += x;
            ++lit;
        }
    }
    // An empty row gives -1, which cannot be a real mean because columns start at 0.
    return lit ? sum / lit : -1;
}

TEST_F(FontRasterTest, GlyphsStandUpright) {
    ASSERT_TRUE(RasterizeFontBitmaps(Request("Eurostile", -14, 700), kFirst, kCount, kBase));
    const Drawn tee = Draw("T");
    // The top row of T crosses the whole bar and the bottom row only the stem. Glyph rows stored
    // upside down would swap the two counts and fail here, as they would for L below.
    EXPECT_GT(LitInRow(tee, tee.top), 2 * LitInRow(tee, tee.bottom)) << "the bar of T is on top";
    const Drawn ell = Draw("L");
    EXPECT_GT(LitInRow(ell, ell.bottom), 2 * LitInRow(ell, ell.top)) << "the foot of L is below";
}

// DejaVu Sans has an oblique face; DejaVu Math TeX Gyre has none, so the
// configuration asks for a slanting matrix.
TEST_F(FontRasterTest, ItalicLeansToTheRight) {
    for (const char* face : {"DejaVu Sans", "DejaVu Math TeX Gyre"}) {
        const Drawn upright = Build(Request(face, -28, 400), "l");
        const Drawn italic = Build(Request(face, -28, 400, true), "l");
        // The letter l is a single stem, so the mean column of a row is the stem's position there.
        // Comparing a row near the top with one near the bottom measures the slant: almost none
        // upright, over two columns to the right for italic.
        EXPECT_NEAR(MeanColumnOfRow(upright, upright.top - 1), MeanColumnOfRow(upright, 1), 0.6)
            << face;
        EXPECT_GT(MeanColumnOfRow(italic, italic.top - 1), MeanColumnOfRow(italic, 1) + 2.0)
            << face;
    }
}

// Synthetic bold comes from the configuration's embolden rule for a family
// that has no bold face.
TEST_F(FontRasterTest, BoldLightsMorePixelsThanNormal) {
    for (const char* face : {"DejaVu Sans", "Liberation Sans", "DejaVu Sans Light"}) {
        const Drawn normal = Build(Request(face, -14, 400), "fps: 60 Hxg");
        const Drawn bold = Build(Request(face, -14, 700), "fps: 60 Hxg");
        // Bold must light over a tenth more: if normal lights 200 pixels, bold needs at least 221.
        EXPECT_GT(bold.lit, normal.lit + normal.lit / 10) << face;
    }
}

// DejaVu Sans: 2048 units an em, Windows ascent 1901 + descent 483 = 2384,
// so a cell of 14 px is an em of 12.03 px. Liberation Sans: 1854 + 434 =
// 2288, so 14 px is 12.53 and 28 px is 25.06. A zero height is a 12 px em.
TEST_F(FontRasterTest, PositiveHeightIsTheCellAndNegativeTheEm) {
    struct Case {
        const char* face;
        int height;
        // The em that the cell height comes to, rounded to whole pixels: for DejaVu Sans, 28 *
        // 2048 / 2384 = 24.05 gives 24.
        int emPixels;
    };
    const Case cases[] = {
        {"DejaVu Sans", 14, 12},     {"DejaVu Sans", 28, 24},     {"DejaVu Sans", 0, 12},
        {"Liberation Sans", 14, 13}, {"Liberation Sans", 28, 25},
    };
    for (const Case& c : cases) {
        const Drawn asked = Build(Request(c.face, c.height, 400), "Hxgj");
        const Drawn em = Build(Request(c.face, -c.emPixels, 400), "Hxgj");
        // An em one pixel larger must draw something different. Without this, a rasteriser that
        // ignored the height would satisfy the equality checks.
        const Drawn larger = Build(Request(c.face, -c.emPixels - 1, 400), "Hxgj");
        EXPECT_TRUE(asked.image == em.image) << c.face << " height " << c.height;
        EXPECT_EQ(asked.advance, em.advance) << c.face << " height " << c.height;
        EXPECT_FALSE(larger.image == em.image) << c.face << " height " << c.height;
    }
}

// DejaVu Sans's capitals stand 1493 units of 2048 (0.729 em) tall.
TEST_F(FontRasterTest, ALargerHeightGivesTallerGlyphs) {
    int lastHeight = 0;
    for (int em : {10, 14, 20, 28, 40}) {
        const Drawn capital = Build(Request("DejaVu Sans", -em, 400), "H");
        // Starting from 0 also rejects an empty glyph, whose Height is 0, and the sizes must be
        // listed in rising order for this to hold.
        EXPECT_GT(capital.Height(), lastHeight) << "em " << em;
        // At an em of 40 the capital should be 0.729 * 40 = 29.16 rows tall, and 29 or 30 rows
        // pass.
        EXPECT_NEAR(capital.Height(), 0.729 * em, 1.0) << "em " << em;
        EXPECT_EQ(capital.bottom, 0) << "H stands on the baseline at em " << em;
        lastHeight = capital.Height();
    }
}

TEST_F(FontRasterTest, DegenerateRangesMakeNothing) {
    struct Case {
        unsigned count;
        unsigned listBase;
        bool result;
    };
    // A zero base is refused even for a count of 0, while a count of 0 at a valid base succeeds
    // and does nothing. In the last case the names would overflow: UINT_MAX - 10 + 95 wraps round
    // to 84.
    const Case cases[] = {
        {kCount, 0, false},
        {0, kBase, true},
        {0, 0, false},
        {kCount, UINT_MAX - 10, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            RasterizeFontBitmaps(Request("DejaVu Sans", -14, 700), kFirst, c.count, c.listBase),
            c.result)
            << "count " << c.count << " base " << c.listBase;
        // Names 1 to 383 cover where lists would land from a base of 0 or after wrapping round, so
        // a partly built range is noticed too.
        for (GLuint list = 1; list < 4 * kCount; ++list) {
            ASSERT_FALSE(glIsList(list)) << "count " << c.count << " base " << c.listBase;
        }
        ASSERT_FALSE(glIsList(kBase));
        ASSERT_FALSE(glIsList(UINT_MAX - 10));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontRasterTest, AnyFaceNameGetsTheNearestMatch) {
    for (const char* face : {"No Such Face Anywhere", ""}) {
        // Neither an unknown nor an empty name is an error: Build expects success, and the text
        // must come out with ink and a usable advance.
        const Drawn drawn = Build(Request(face, -14, 700), "fps:  60");
        EXPECT_GT(drawn.lit, 0) << '"' << face << '"';
        EXPECT_GT(drawn.advance, 30.0f) << '"' << face << '"';
    }
}

TEST_F(FontRasterTest, LeavesTheCallersStateAsItFoundIt) {
    // The reference glyphs are built under the default pixel state, before the odd values are set.
    ASSERT_TRUE(RasterizeFontBitmaps(Request("Eurostile", -14, 700), kFirst, kCount, kOtherBase));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
    // A row length of 3 and a skipped pixel would garble glyph bitmaps unpacked with them, so the
    // rasteriser has to set its own values and then put these back.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    glListBase(77);

    ASSERT_TRUE(RasterizeFontBitmaps(Request("Eurostile", -14, 700), kFirst, kCount, kBase));

    GLint value = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 4);
    glGetIntegerv(GL_UNPACK_LSB_FIRST, &value);
    EXPECT_EQ(value, GL_TRUE);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &value);
    EXPECT_EQ(value, 3);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &value);
    EXPECT_EQ(value, 1);
    glGetIntegerv(GL_LIST_BASE, &value);
    EXPECT_EQ(value, 77);
    // A list index of 0 means that no display list was left open for compiling.
    glGetIntegerv(GL_LIST_INDEX, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Drawing comes after the queries because Draw sets the list base itself. GL unpacks a bitmap
    // when its list is compiled, so the unpack state still set here affects neither drawing, and a
    // difference would come from how kBase was built.
    const Drawn underOddState = Draw("fps:  60 Hxgj", kBase);
    const Drawn underDefaults = Draw("fps:  60 Hxgj", kOtherBase);
    EXPECT_GT(underDefaults.lit, 0);
    EXPECT_TRUE(underOddState.image == underDefaults.image);
}

// Sets an environment variable for one scope, then puts back what was there.
class ScopedEnvironment {
  public:
    // The name is kept as a pointer, so it must outlive the object; the tests pass literals. The
    // old value is copied, since setenv may invalidate what getenv returned.
    ScopedEnvironment(const char* name, const std::string& value) : name(name) {
        const char* old = std::getenv(name);
        hadOld = old != nullptr;
        if (hadOld) {
            oldValue = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (hadOld) {
            setenv(name, oldValue.c_str(), 1);
        } else {
            // A variable that was not set is removed again, not left as an empty string, which
            // getenv would report as set.
            unsetenv(name);
        }
    }

  private:
    const char* name;
    bool hadOld = false;
    std::string oldValue;
};

TEST_F(FontRasterTest, NoFontInstalledFailsAndMakesNoLists) {
    // The process number keeps test processes running at the same time out of each other's
    // directory.
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("zemt_no_fonts_" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const std::filesystem::path config = directory / "fonts.conf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // fontconfig reads it. It is a valid configuration that names no font directory.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    ASSERT_TRUE(RasterizeFontBitmaps(Request("Eurostile", -14, 700), kFirst, kCount, kOtherBase))
        << "the face matched here must not serve the configuration without fonts";
    {
        ScopedEnvironment noFonts("FONTCONFIG_FILE", config.string());
        EXPECT_FALSE(RasterizeFontBitmaps(Request("Eurostile", -14, 700), kFirst, kCount, kBase));
    }
    std::filesystem::remove_all(directory);
    // The failed call must not leave part of a range behind. The lists at kOtherBase come from the
    // earlier success and are not looked at.
    for (GLuint list = kBase; list < kBase + kCount; ++list) {
        ASSERT_FALSE(glIsList(list));
    }
    EXPECT_TRUE(RasterizeFontBitmaps(Request("Eurostile", -14, 700), kFirst, kCount, kBase))
        << "the installed fonts are found again once the configuration is back";
}

// A FONTCONFIG_FILE that is no regular, readable file of a sane size (a
// device or a FIFO would hang fontconfig) is passed over: the default
// configuration's fonts, and one line on stderr that says so.
TEST_F(FontRasterTest, UnfitConfigurationFileGivesTheDefaultConfiguration) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("zemt_unfit_config_" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    // Well-formed and without fonts, but of 2 MiB.
    const std::filesystem::path huge = directory / "huge.conf";
    // The padding is 2 << 20 = 2097152 spaces inside a comment, so only the size makes the file
    // unfit.
    std::ofstream(huge) << "<?xml version=\"1.0\"?>\n<fontconfig><!--" << std::string(2 << 20, ' ')
                        << "--></fontconfig>\n";
    // A directory, an oversized regular file and a device: three different reasons to be passed
    // over.
    for (const std::string& file : {directory.string(), huge.string(), std::string("/dev/null")}) {
        ScopedEnvironment unfit("FONTCONFIG_FILE", file);
        // Capturing starts afresh for each file and ends with GetCapturedStderr, so the line count
        // below belongs to a single call.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(RasterizeFontBitmaps(Request("Eurostile", -14, 700), kFirst, kCount, kBase))
            << file;
        const std::string output = testing::internal::GetCapturedStderr();
        EXPECT_NE(output.find("FONTCONFIG_FILE=\"" + file + "\""), std::string::npos)
            << file << ": " << output;
        // Exactly one newline means one message: neither silence nor a repeat for each glyph.
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << file << ": " << output;
        // The next file starts without lists.
        glDeleteLists(kBase, kCount);
    }
    std::filesystem::remove_all(directory);
}

TEST_F(FontRasterTest, NoCurrentContextFails) {
    ASSERT_TRUE(MakeHeadlessGlCurrent(nullptr));
    EXPECT_FALSE(RasterizeFontBitmaps(Request("Eurostile", -14, 700), kFirst, kCount, kBase));
    // glIsList needs a current context, so it is restored before checking that the failed call
    // made nothing.
    ASSERT_TRUE(MakeHeadlessGlCurrent(context));
    EXPECT_FALSE(glIsList(kBase));
}

}  // namespace
