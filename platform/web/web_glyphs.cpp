// The glyph rasteriser behind wglUseFontBitmapsA in the web build: the
// glyphs baked at build time by the native rasteriser (bake_glyphs), so the
// readout looks as it does natively on the build machine. A request other
// than the baked one (height, weight, slant, face) or a code outside the
// baked ones fails, as a font that cannot be matched does natively.
// Depends on the baked table and the current GL context (web_gl), which
// the core has checked.
#include <GL/gl.h>

#include <cstring>

#include "platform/fonts/font_raster.h"
#include "platform/web/baked_glyphs.h"

namespace fonts {

bool RasterizeFontBitmaps(const FontRequest& request, unsigned first, unsigned count,
                          unsigned listBase) {
    const BakedFont& baked = kBakedFont;
    const bool sameFont = request.height == baked.request.height &&
                          request.weight == baked.request.weight &&
                          request.italic == baked.request.italic &&
                          std::strcmp(request.faceName, baked.request.faceName) == 0;
    if (!sameFont || listBase == 0 || first < baked.first ||
        first + count > baked.first + baked.count) {
        return false;
    }
    for (unsigned offset = 0; offset < count; ++offset) {
        const BakedGlyph& glyph = baked.glyphs[first - baked.first + offset];
        glNewList(listBase + offset, GL_COMPILE);
        glBitmap(glyph.width, glyph.height, glyph.xorig, glyph.yorig, glyph.xmove, glyph.ymove,
                 baked.bits + glyph.bitsOffset);
        glEndList();
    }
    return true;
}

}  // namespace fonts
