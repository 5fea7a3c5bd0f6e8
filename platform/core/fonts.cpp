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
    return FindInUse(state.fonts, [&](FontObject& font) { return &font == object; });
}

}  // namespace

FontObject* DefaultFont() { return &systemFont; }

HFONT WINAPI CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD,
                         DWORD charSet, DWORD, DWORD, DWORD quality, DWORD, LPCSTR faceName) {
    FontObject* font = FreeSlot(state.fonts);
    if (!font) {
        return NULL;
    }
    *font = FontObject{true, {height, weight, italic != 0, charSet, quality, {}}};
    if (faceName) {
        std::strncpy(font->request.faceName, faceName, sizeof font->request.faceName - 1);
    }
    return reinterpret_cast<HFONT>(font);
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    WindowRecord* record = WindowFromDc(dc);
    FontObject* font = FontFromHandle(object);
    if (!record || !font) {
        return NULL;
    }
    FontObject* previous = record->deviceContext.selectedFont;
    record->deviceContext.selectedFont = font;
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    FontObject* font = FontFromHandle(object);
    if (font == &systemFont) {
        return TRUE;
    }
    const auto selecting = [&](WindowRecord& record) {
        return record.deviceContext.selectedFont == font;
    };
    if (!font || FindInUse(state.windows, selecting)) {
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
    const fonts::FontRequest& request = record->deviceContext.selectedFont->request;
    if (fonts::RasterizeFontBitmaps(request, first, count, listBase)) {
        return TRUE;
    }
    // The program does not look at the result: without this line, text would
    // just be missing. Said once, not at every rebuild.
    if (!glyphFailureReported) {
        glyphFailureReported = true;
        Report(
            "no glyphs for font \"%s\": no installed font could be matched and rendered, "
            "text will not show",
            request.faceName);
    }
    return FALSE;
}

}  // namespace core
