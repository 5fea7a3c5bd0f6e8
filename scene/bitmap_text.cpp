/*
 * Turns a Windows font into one display list per character and draws strings by calling those
 * lists. BuildTextFont has to run before PrintText, which finds the glyphs through fontListBase
 * alone.
 */
#include "scene/bitmap_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/win32.h"
#include "terrain/viewer_state.h"

GLuint fontListBase;

void BuildTextFont() {
    fontListBase = glGenLists(kGlyphCount);
    HFONT font = CreateFontA(kTextFontHeight, 0, 0, 0, kTextFontWeight, FALSE, FALSE, FALSE,
                             ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             FF_DONTCARE | DEFAULT_PITCH, kTextFontFace);
    HGDIOBJ previousFont = SelectObject(deviceContext, font);
    wglUseFontBitmapsA(deviceContext, kFirstGlyph, kGlyphCount, fontListBase);
    // GDI does not delete a font properly while it is selected, so the previous one goes back
    // first.
    SelectObject(deviceContext, previousFont);
    DeleteObject(font);
}

void FreeTextFont() { glDeleteLists(fontListBase, kGlyphCount); }

void PrintText(const char* format, ...) {
    if (!format) {
        return;
    }
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    // Bounded: a longer text is cut at the buffer's end instead of overrunning it.
    if (std::vsnprintf(text, sizeof text, format, arguments) < 0) {
        text[0] = '\0';
    }
    va_end(arguments);
    glPushAttrib(GL_LIST_BIT);
    // With fontListBase 1 the base wraps below zero as unsigned, and adding 'A' (65) wraps it back
    // to list 34.
    glListBase(fontListBase - kFirstGlyph);
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    glPopAttrib();
}
