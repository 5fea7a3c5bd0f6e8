// The Win32 core's font objects and glyph lists: CreateFontA, SelectObject,
// DeleteObject and wglUseFontBitmapsA.
//
// A font object keeps its request (height, weight, italic, character set,
// quality, face name) in a small fixed pool; wglUseFontBitmapsA hands the
// request of the font selected into the device context to the glyph
// rasteriser (font_raster), which finds the nearest installed face and
// compiles the display lists in the current context. A device context starts
// with the stock system font (bold, 16-pixel cell, face "System", which the
// font mapper answers with its nearest match).
// Limits: fonts are the only GDI objects; at most 8 at a time; width,
// escapement, orientation, underline, strike-out, precisions and pitch are
// not kept; a face name is cut at 31 characters; DeleteObject refuses a font
// that is selected into a device context and lets the stock font be.
// Where no installed font can be matched and rendered, wglUseFontBitmapsA
// fails and says so once on stderr.
// Depends on font_raster (fontconfig, FreeType, OpenGL) and the driver's
// current GL context.
#include <errno.h>

#include <cstdio>
#include <cstring>

#include "platform/core/win32_core.h"

namespace core {
namespace {

FontObject systemFont = {true, {16, FW_BOLD, false, ANSI_CHARSET, 0, "System"}};
bool glyphFailureReported = false;

FontObject* FontFromHandle(HGDIOBJ object) {
    if (object == &systemFont) {
        return &systemFont;
    }
    for (FontObject& font : state.fonts) {
        if (font.inUse && &font == object) {
            return &font;
        }
    }
    return nullptr;
}

bool SelectedAnywhere(HGDIOBJ object) {
    for (const WindowRecord& record : state.windows) {
        if (record.inUse && record.deviceContext.selectedFont == object) {
            return true;
        }
    }
    return false;
}

}  // namespace

HGDIOBJ DefaultFont() {
    return &systemFont;
}

HFONT WINAPI CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD,
                         DWORD charSet, DWORD, DWORD, DWORD quality, DWORD, LPCSTR faceName) {
    for (FontObject& font : state.fonts) {
        if (font.inUse) {
            continue;
        }
        font.inUse = true;
        font.request = FontRequest{};
        font.request.height = height;
        font.request.weight = weight;
        font.request.italic = italic != 0;
        font.request.charSet = charSet;
        font.request.quality = quality;
        if (faceName) {
            std::strncpy(font.request.faceName, faceName, sizeof font.request.faceName - 1);
        }
        return reinterpret_cast<HFONT>(&font);
    }
    return NULL;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    WindowRecord* record = WindowFromDc(dc);
    if (!record || !FontFromHandle(object)) {
        return NULL;
    }
    HGDIOBJ previous = record->deviceContext.selectedFont;
    record->deviceContext.selectedFont = object;
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    FontObject* font = FontFromHandle(object);
    if (!font) {
        return FALSE;
    }
    if (font == &systemFont) {
        return TRUE;
    }
    if (SelectedAnywhere(object)) {
        return FALSE;
    }
    *font = FontObject{};
    return TRUE;
}

BOOL WINAPI wglUseFontBitmapsA(HDC dc, DWORD first, DWORD count, DWORD listBase) {
    WindowRecord* record = WindowFromDc(dc);
    if (!record || !driver::ContextCurrent()) {
        return FALSE;
    }
    const FontObject* font = FontFromHandle(record->deviceContext.selectedFont);
    if (!font) {
        return FALSE;
    }
    if (!RasterizeFontBitmaps(font->request, first, count, listBase)) {
        // The program does not look at the result: without this line, text
        // would just be missing. Said once, not at every rebuild.
        if (!glyphFailureReported) {
            glyphFailureReported = true;
            std::fprintf(stderr,
                         "%s: no glyphs for font \"%s\": no installed font could be matched "
                         "and rendered, text will not show\n",
                         program_invocation_short_name, font->request.faceName);
        }
        return FALSE;
    }
    return TRUE;
}

}  // namespace core
