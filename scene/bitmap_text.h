// Short formatted strings drawn at the current raster position, one display
// list per glyph of character codes 32..127.
#pragma once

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
