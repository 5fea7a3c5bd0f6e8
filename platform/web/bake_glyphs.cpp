// bake_glyphs OUTPUT.cpp: writes the readout's glyphs, as the native glyph
// rasteriser makes them here, as a C++ table (baked_glyphs.h) for the web
// build. The rasteriser's GL calls are answered by this program itself,
// which keeps each list's one glBitmap instead of compiling it: no GL
// context is needed. Fails (status 1) when no font can be matched.
// Depends on font_raster (fontconfig, FreeType) and the program's font
// request (scene/bitmap_text.h).
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fonts/font_raster.h"
#include "scene/bitmap_text.h"

namespace {

struct Glyph {
    GLsizei width = 0;
    GLsizei height = 0;
    GLfloat xorig = 0;
    GLfloat yorig = 0;
    GLfloat xmove = 0;
    GLfloat ymove = 0;
    std::vector<GLubyte> bits;
};

std::vector<Glyph> glyphs(kGlyphCount);
GLuint compiling;
constexpr GLuint kListBase = 1;

}  // namespace

extern "C" {

const GLubyte* glGetString(GLenum) { return reinterpret_cast<const GLubyte*>("bake"); }
void glPushClientAttrib(GLbitfield) {}
void glPopClientAttrib() {}
void glPixelStorei(GLenum, GLint) {}
void glNewList(GLuint list, GLenum) { compiling = list; }
void glEndList() { compiling = 0; }

void glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
              GLfloat ymove, const GLubyte* bitmap) {
    if (compiling < kListBase || compiling >= kListBase + glyphs.size()) {
        return;
    }
    Glyph& glyph = glyphs[compiling - kListBase];
    glyph = Glyph{width, height, xorig, yorig, xmove, ymove, {}};
    if (bitmap && width > 0 && height > 0) {
        glyph.bits.assign(bitmap, bitmap + static_cast<size_t>((width + 7) / 8) * height);
    }
}

}  // extern "C"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bake_glyphs OUTPUT.cpp\n");
        return 2;
    }
    fonts::FontRequest request = {kTextFontHeight, kTextFontWeight,     false,
                                  ANSI_CHARSET,    ANTIALIASED_QUALITY, {}};
    std::strncpy(request.faceName, kTextFontFace, sizeof request.faceName - 1);
    if (!fonts::RasterizeFontBitmaps(request, kFirstGlyph, kGlyphCount, kListBase)) {
        std::fprintf(stderr, "bake_glyphs: no font matches \"%s\"\n", kTextFontFace);
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Written by bake_glyphs.\n#include \"platform/web/baked_glyphs.h\"\n\n");
    std::fprintf(out, "namespace fonts {\nnamespace {\n\nconst BakedGlyph kGlyphs[] = {\n");
    unsigned offset = 0;
    for (const Glyph& glyph : glyphs) {
        std::fprintf(out, "    {%d, %d, %.9g, %.9g, %.9g, %.9g, %u},\n", glyph.width, glyph.height,
                     glyph.xorig, glyph.yorig, glyph.xmove, glyph.ymove, offset);
        offset += static_cast<unsigned>(glyph.bits.size());
    }
    std::fprintf(out, "};\n\nconst unsigned char kBits[] = {\n    0,");
    int column = 0;
    for (const Glyph& glyph : glyphs) {
        for (GLubyte byte : glyph.bits) {
            std::fprintf(out, "%s%u,", ++column % 16 == 0 ? "\n    " : " ", byte);
        }
    }
    std::fprintf(out, "\n};\n\n}  // namespace\n\n");
    std::fprintf(out,
                 "const BakedFont kBakedFont = {{%d, %d, %s, %uu, %uu, \"%s\"}, %d, %d, kGlyphs,\n"
                 "                                kBits + 1};\n\n}  // namespace fonts\n",
                 request.height, request.weight, request.italic ? "true" : "false", request.charSet,
                 request.quality, request.faceName, kFirstGlyph, kGlyphCount);
    return std::fclose(out) == 0 ? 0 : 1;
}
