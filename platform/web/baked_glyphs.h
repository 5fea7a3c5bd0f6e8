// The readout's glyphs as the native rasteriser (font_raster) makes them on
// the build machine, baked into the web build, which has no fontconfig or
// FreeType: bake_glyphs writes the table, web_glyphs serves it.
#pragma once

#include "platform/fonts/font_raster.h"

namespace fonts {

// One glBitmap of a glyph list; its rows (bottom-up, MSB first, tightly
// packed) start at bitsOffset in BakedFont::bits.
struct BakedGlyph {
    int width;
    int height;
    float xorig;
    float yorig;
    float xmove;
    float ymove;
    unsigned bitsOffset;
};

struct BakedFont {
    FontRequest request;
    unsigned first;
    unsigned count;
    const BakedGlyph* glyphs;
    const unsigned char* bits;
};

// Defined by the generated source.
extern const BakedFont kBakedFont;

}  // namespace fonts
