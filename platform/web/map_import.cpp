// The page's import of the user's own map (ImportMap, called from page.js):
// a Terrain.raw, or any file of the map's exact size that is not an image,
// is taken as it is (the viewer reads it as it reads its own file: a short
// one fills the start of the map); a PNG or PGM goes through import_terrain's
// stb reader, a .raw or .r16 of another size through its 16-bit raw reader,
// and then through its crop, resampler, void filling and range mapping as
// the import tool does with its defaults. Anything else is refused.
// Depends on import_terrain's readers and its terrain_import unit.
#include <emscripten.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "terrain/map_format.h"
#include "tools/import_terrain/raw16_reader.h"
#include "tools/import_terrain/stb_reader.h"
#include "tools/import_terrain/terrain_import.h"

namespace {

// The page's file system is the program's alone: no other writer to keep
// out, so a plain write then a move puts the whole map in place.
bool WriteMap(const std::string& path, const void* bytes, std::size_t size, std::string& error) {
    const std::string temporary = path + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    const bool written = file && std::fwrite(bytes, 1, size, file) == size;
    if (!file || std::fclose(file) != 0 || !written ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "the map could not be written";
        return false;
    }
    return true;
}

bool CopyAsItIs(const std::string& input, const std::string& output, std::string& error) {
    std::FILE* file = std::fopen(input.c_str(), "rb");
    if (!file) {
        error = "cannot read " + input;
        return false;
    }
    std::vector<unsigned char> bytes(kMapBytes);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return WriteMap(output, bytes.data(), bytes.size(), error);
}

bool Import(const std::string& input, const std::string& output, std::string& error) {
    struct stat status = {};
    std::FILE* opened =
        stat(input.c_str(), &status) == 0 ? std::fopen(input.c_str(), "rb") : nullptr;
    if (!opened) {
        error = "cannot read " + input;
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened, std::fclose);
    const std::string name = input.substr(input.rfind('/') + 1);
    const bool image = StartsAsPngOrPgm(file.get());
    if (!image && (strcasecmp(name.c_str(), "Terrain.raw") == 0 || status.st_size == kMapBytes)) {
        return CopyAsItIs(input, output, error);
    }
    ImportTarget target(false, kMapSize);
    if (image) {
        if (!ReadWithStb(file.get(), name, target, error)) {
            return false;
        }
    } else if (HasRaw16Name(input)) {
        if (!ReadRaw16(file.get(), name, status.st_size, 0, 0, false, target, error)) {
            return false;
        }
    } else {
        error = name + " is not a map: the page reads Terrain.raw, PNG, PGM and 16-bit raw";
        return false;
    }
    std::vector<float> heights = target.resampler().Finish();
    FillVoids(heights, kMapSize, kFillDistance, true);
    const Quantised levels = Quantise(heights, false, 0, 0, VoidRule{});
    if (!levels.valid) {
        error = name + " holds no valid height";
        return false;
    }
    return WriteMap(output, levels.map.data(), levels.map.size(), error);
}

}  // namespace

// Empty when the map was written; else the one line that says why not.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ImportMap(const char* input, const char* output) {
    static std::string error;
    error.clear();
    if (!Import(input, output, error) && error.empty()) {
        error = "the map could not be written";
    }
    return error.c_str();
}
