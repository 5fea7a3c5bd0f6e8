// Short formatted strings drawn at the current raster position, one display
// list per glyph of character codes 32..127.
#pragma once

#include "platform/win32.h"

// The readout's font as CreateFontA is asked for it and the codes of its
// glyphs, here for the web build's glyph bake too.
constexpr int kTextFontHeight = -14;
constexpr int kTextFontWeight = FW_BOLD;
constexpr const char* kTextFontFace = "Eurostile";
constexpr int kFirstGlyph = 32;
constexpr int kGlyphCount = 96;

// Renders the glyphs of the viewer's font into new display lists, the first
// at fontListBase. Needs deviceContext and a current rendering context.
void BuildTextFont();

// Frees the glyph lists; call while their context is still current.
void FreeTextFont();

// Formats in the manner of printf, cut at 255 characters, and draws the
// text from the current raster position. A null format draws nothing.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void PrintText(const char* format, ...);
