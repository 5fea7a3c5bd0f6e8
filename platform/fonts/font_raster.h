// The glyph rasteriser behind wglUseFontBitmapsA on Linux, shared by the real
// Win32 layer and the test twin: maps a CreateFontA request to the nearest
// installed face and compiles one 1-bit glyph bitmap per display list.
//
// Height: < 0 is the em height in pixels; > 0 is the cell height (the face's
// Windows ascent + descent, else its hhea or FreeType ascent + descent) from
// which the em is scaled, rounded to whole pixels; 0 takes a 12-pixel em. The
// em is kept within 1..1024 pixels.
// Limits: codes 0..255 are Windows-1252 whatever the character set asks,
// higher codes are Unicode; a code the face lacks (127 in most faces) draws
// the face's notdef glyph with its advance; the quality is ignored, the
// bitmaps are always 1-bit; only scalable faces are used; synthetic bold and
// oblique are applied where fontconfig asks for them. A count of 0 succeeds
// and makes nothing; with no current GL context the call fails.
// Depends on fontconfig, FreeType and OpenGL 1.1.
#pragma once

namespace fonts {

// What CreateFontA was asked for, kept for the glyph rasteriser.
struct FontRequest {
    int height;  // < 0: character height in pixels (internal leading excluded); > 0: cell height; 0: a default size
    int weight;  // FW_* value, 700 = bold
    bool italic;
    unsigned charSet;
    unsigned quality;
    char faceName[32];  // nul-terminated, may be empty
};

// The font mapper and rasteriser: finds the nearest installed match of request with fontconfig
// (family from faceName, bold from weight, slant from italic, pixel size from height) and renders
// the glyph of each code first .. first + count - 1 with FreeType as a 1-bit bitmap into display
// list listBase + (code - first): one glBitmap per list, the glyph's origin on the baseline at the
// raster position, the glyph's advance as the raster move. Needs a current GL context. Returns false
// (and makes no lists) when it cannot: no font installed, no match, FreeType failure, listBase 0.
bool RasterizeFontBitmaps(const FontRequest& request, unsigned first, unsigned count,
                          unsigned listBase);

}  // namespace fonts
