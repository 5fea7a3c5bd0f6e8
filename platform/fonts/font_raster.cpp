// Font mapping with fontconfig, glyph rendering with FreeType, one glBitmap
// display list per code. FreeType, the fontconfig configuration (fonts
// scanned, rules read) and the face of the last request are kept for the
// process (and released at its exit): the configuration is loaded again only
// when FONTCONFIG_FILE names another file, and the face is matched and opened
// again only for another request or configuration. A FONTCONFIG_FILE that is
// not a regular, readable file of a sane size is passed over for the default
// configuration, with one line on stderr. A call makes and releases one row
// buffer.
#include "platform/fonts/font_raster.h"

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fonts {
namespace {

constexpr long long kDefaultEmPixels = 12;
constexpr long long kMaxEmPixels = 1024;
constexpr int kNormalWeight = 400;
constexpr int kMaxWeight = 1000;
// A configuration file is a few kilobytes.
constexpr long long kMaxConfigurationBytes = 1 << 20;
constexpr const char* kDefaultConfigurationFile = "fonts.conf";

// Unicode of Windows-1252 0x80..0x9F; its five unassigned codes keep their value.
constexpr unsigned short kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// An opened face of a request's nearest match.
struct MatchedFace {
    unsigned configuration = 0;  // the load of the configuration it was matched in
    FontRequest request{};
    FT_Face face = nullptr;
    bool embolden = false;
};

// What the process keeps, released at exit.
struct Kept {
    FcConfig* config = nullptr;
    unsigned loads = 0;
    std::string file;  // the FONTCONFIG_FILE the configuration was loaded for
    FT_Library library = nullptr;
    MatchedFace face;
};

Kept kept;

void ReleaseKept() {
    if (kept.face.face) {
        FT_Done_Face(kept.face.face);
    }
    if (kept.library) {
        FT_Done_FreeType(kept.library);
    }
    if (kept.config) {
        FcConfigDestroy(kept.config);
    }
    kept = Kept{};
}

// FreeType, started once for the process; null when it cannot start.
FT_Library FreeType() {
    if (!kept.library && FT_Init_FreeType(&kept.library) != 0) {
        kept.library = nullptr;
    }
    return kept.library;
}

// Whether fontconfig would find name a configuration it can read: a regular,
// readable file of a sane size (a device, a FIFO or a huge file would hang
// it, or make it grow without bound). Resolved as fontconfig resolves it,
// and opened without waiting on a FIFO.
bool FitConfigurationFile(const char* name) {
    // An empty configuration to resolve it in: without one, fontconfig
    // would load the default, that is this file, first.
    FcConfig* empty = FcConfigCreate();
    FcChar8* resolved =
        empty ? FcConfigGetFilename(empty, reinterpret_cast<const FcChar8*>(name)) : nullptr;
    if (empty) {
        FcConfigDestroy(empty);
    }
    if (!resolved) {
        return false;
    }
    const int file =
        open(reinterpret_cast<const char*>(resolved), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    FcStrFree(resolved);
    struct stat status;
    const bool fit = file >= 0 && fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                     status.st_size <= kMaxConfigurationBytes;
    if (file >= 0) {
        close(file);
    }
    return fit;
}

// The default configuration, as fontconfig loads it when FONTCONFIG_FILE is
// unset: its default file name looked up along its configuration path.
FcConfig* DefaultConfiguration() {
    FcConfig* config = FcConfigCreate();
    if (config &&
        (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(kDefaultConfigurationFile),
                               FcTrue) ||
         !FcConfigBuildFonts(config))) {
        FcConfigDestroy(config);
        config = nullptr;
    }
    return config;
}

FcConfig* LoadConfiguration(const char* file) {
    if (file[0] == '\0' || FitConfigurationFile(file)) {
        return FcInitLoadConfigAndFonts();
    }
    std::fprintf(
        stderr,
        "%s: FONTCONFIG_FILE=\"%s\" is no regular, readable file of at most %lld bytes; the "
        "default font configuration is used\n",
        program_invocation_short_name, file, kMaxConfigurationBytes);
    return DefaultConfiguration();
}

// The configuration of the FONTCONFIG_FILE in force, null when none loads.
FcConfig* Configuration() {
    const char* variable = std::getenv("FONTCONFIG_FILE");
    const char* file = variable ? variable : "";
    if (kept.loads == 0 || kept.file != file) {
        if (kept.loads == 0) {
            std::atexit(ReleaseKept);
        }
        if (kept.config) {
            FcConfigDestroy(kept.config);
        }
        kept.config = LoadConfiguration(file);
        ++kept.loads;
        kept.file = file;
    }
    return kept.config;
}

unsigned long CodeToUnicode(unsigned code) {
    if (code >= 0x80 && code < 0xA0) {
        return kWindows1252High[code - 0x80];
    }
    return code;
}

long long EmPixelsWanted(int height) {
    if (height == 0) {
        return kDefaultEmPixels;
    }
    return std::llabs(static_cast<long long>(height));
}

// A pattern of the request, with the configuration's substitutions applied.
FcPattern* RequestPattern(const FontRequest& request, FcConfig* config) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        return nullptr;
    }
    char family[sizeof request.faceName + 1] = {};
    std::memcpy(family, request.faceName, strnlen(request.faceName, sizeof request.faceName));
    if (family[0]) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    }
    // FW_* values are OpenType weight classes; 0 (don't care) is normal.
    const int weight = request.weight <= 0 ? kNormalWeight : std::min(request.weight, kMaxWeight);
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The em of a cell height is known only once the face is open; the cell
    // height is near enough for the size rules of the configuration.
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE,
                       static_cast<double>(std::min(EmPixelsWanted(request.height), kMaxEmPixels)));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (!FcConfigSubstitute(config, pattern, FcMatchPattern)) {
        FcPatternDestroy(pattern);
        return nullptr;
    }
    FcDefaultSubstitute(pattern);
    return pattern;
}

bool OpenNearestFace(const FontRequest& request, FcConfig* config, MatchedFace& matched) {
    FcPattern* pattern = RequestPattern(request, config);
    if (!pattern) {
        return false;
    }
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int index = 0;
    FT_Library library = FreeType();
    const bool opened =
        match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && library &&
        FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultOutOfMemory &&
        FT_New_Face(library, reinterpret_cast<const char*>(file), index, &matched.face) == 0;
    if (opened && FT_IS_SCALABLE(matched.face)) {
        FcBool embolden = FcFalse;
        FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
        matched.embolden = embolden == FcTrue;
        FcMatrix* slant = nullptr;
        if (FcPatternGetMatrix(match, FC_MATRIX, 0, &slant) == FcResultMatch) {
            FT_Matrix matrix;
            matrix.xx = static_cast<FT_Fixed>(std::lround(slant->xx * 0x10000));
            matrix.xy = static_cast<FT_Fixed>(std::lround(slant->xy * 0x10000));
            matrix.yx = static_cast<FT_Fixed>(std::lround(slant->yx * 0x10000));
            matrix.yy = static_cast<FT_Fixed>(std::lround(slant->yy * 0x10000));
            FT_Set_Transform(matched.face, &matrix, nullptr);
        }
    } else if (opened) {
        FT_Done_Face(matched.face);
        matched.face = nullptr;
    }
    if (match) {
        FcPatternDestroy(match);
    }
    return matched.face != nullptr;
}

bool SameRequest(const FontRequest& left, const FontRequest& right) {
    return left.height == right.height && left.weight == right.weight &&
           left.italic == right.italic && left.charSet == right.charSet &&
           left.quality == right.quality &&
           std::strncmp(left.faceName, right.faceName, sizeof left.faceName) == 0;
}

// The face of the request's nearest match, null when there is none. The last
// one is kept for the process and used again while the request and the
// configuration stay the same.
const MatchedFace* NearestFace(const FontRequest& request) {
    FcConfig* config = Configuration();
    if (!config) {
        return nullptr;
    }
    MatchedFace& face = kept.face;
    if (face.face && face.configuration == kept.loads && SameRequest(face.request, request)) {
        return &face;
    }
    if (face.face) {
        FT_Done_Face(face.face);
    }
    face = MatchedFace{kept.loads, request};
    return OpenNearestFace(request, config, face) ? &face : nullptr;
}

// Ascent + descent in font units, as Windows measures a cell: the OS/2 table's
// Windows metrics, else FreeType's (the hhea table's for an sfnt face).
long long CellUnits(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        return os2->usWinAscent + os2->usWinDescent;
    }
    const long long fromFace = static_cast<long long>(face->ascender) - face->descender;
    return fromFace > 0 ? fromFace : face->units_per_EM;
}

bool SetEmSize(int height, FT_Face face) {
    long long em = EmPixelsWanted(height);
    if (height > 0) {
        const long long cell = CellUnits(face);
        em = (em * face->units_per_EM * 2 + cell) / (cell * 2);
    }
    em = std::clamp(em, 1LL, kMaxEmPixels);
    return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) == 0;
}

// A glyph FreeType cannot load still gets its list: an empty bitmap that does
// not move, so the list set stays whole; one it cannot render only moves.
void CompileGlyphList(const MatchedFace& matched, unsigned code, GLuint list,
                      std::vector<GLubyte>& rows) {
    GLsizei width = 0;
    GLsizei height = 0;
    GLfloat xorig = 0.0f;
    GLfloat yorig = 0.0f;
    GLfloat xmove = 0.0f;
    const FT_UInt glyph = FT_Get_Char_Index(matched.face, CodeToUnicode(code));
    FT_GlyphSlot slot = matched.face->glyph;
    // Outlines only: an embedded strike may be grey rather than 1-bit.
    if (FT_Load_Glyph(matched.face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0) {
        if (matched.embolden) {
            FT_GlyphSlot_Embolden(slot);
        }
        xmove = static_cast<GLfloat>((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0 &&
            slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            const FT_Bitmap& bitmap = slot->bitmap;
            width = static_cast<GLsizei>(bitmap.width);
            height = static_cast<GLsizei>(bitmap.rows);
            xorig = static_cast<GLfloat>(-slot->bitmap_left);
            yorig = static_cast<GLfloat>(height - slot->bitmap_top);
            // FreeType's rows run top-down (a negative pitch: bottom-up);
            // glBitmap's run bottom-up, tightly packed.
            const size_t rowBytes = (bitmap.width + 7) / 8;
            const size_t stride = static_cast<size_t>(std::abs(bitmap.pitch));
            rows.resize(rowBytes * bitmap.rows);
            for (size_t up = 0; up < bitmap.rows; ++up) {
                const size_t source = bitmap.pitch > 0 ? bitmap.rows - 1 - up : up;
                std::memcpy(&rows[up * rowBytes], bitmap.buffer + source * stride, rowBytes);
            }
        }
    }
    glNewList(list, GL_COMPILE);
    glBitmap(width, height, xorig, yorig, xmove, 0.0f,
             height > 0 && width > 0 ? rows.data() : nullptr);
    glEndList();
}

}  // namespace

bool RasterizeFontBitmaps(const FontRequest& request, unsigned first, unsigned count,
                          unsigned listBase) {
    if (listBase == 0) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (count - 1 > UINT_MAX - listBase || count - 1 > UINT_MAX - first) {
        return false;
    }
    if (!glGetString(GL_VERSION)) {
        return false;
    }
    const MatchedFace* matched = NearestFace(request);
    if (!matched || !SetEmSize(request.height, matched->face)) {
        return false;
    }

    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<GLubyte> rows;
    for (unsigned offset = 0; offset < count; ++offset) {
        CompileGlyphList(*matched, first + offset, listBase + offset, rows);
    }
    glPopClientAttrib();
    return true;
}

}  // namespace fonts
