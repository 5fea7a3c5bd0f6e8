#include "tools/import_terrain/stb_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_PNM
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#include "stb_image.h"

namespace {

// Reads the file's start, then goes back to it.
bool StartsAsPngOrPgm(FILE* file) {
    unsigned char start[8] = {};
    const size_t got = std::fread(start, 1, sizeof start, file);
    std::rewind(file);
    const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return (got == 8 && std::memcmp(start, png, 8) == 0) ||
           (got >= 2 && start[0] == 'P' && start[1] == '5');
}

}  // namespace

bool IsPngOrPgm(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const bool known = StartsAsPngOrPgm(file);
    std::fclose(file);
    return known;
}

bool ReadWithStb(const std::string& path, ElevationGrid& grid, std::string& error) {
    FILE* opened = std::fopen(path.c_str(), "rb");
    if (!opened) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(opened, std::fclose);
    if (!StartsAsPngOrPgm(file.get())) {
        error =
            path + ": this build reads PNG, PGM and 16-bit raw; GDAL formats need the Linux build";
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_file(file.get(), &width, &height, &channels)) {
        error = "cannot read " + path + ": " + stbi_failure_reason();
        return false;
    }
    if (channels > 1) {
        error = path + " has " + std::to_string(channels) +
                " channels (colour, or heights encoded in RGB): only single-band heights are read";
        return false;
    }
    const bool sixteen = stbi_is_16_bit_from_file(file.get()) != 0;
    std::unique_ptr<void, void (*)(void*)> pixels(
        sixteen
            ? static_cast<void*>(stbi_load_from_file_16(file.get(), &width, &height, &channels, 1))
            : static_cast<void*>(stbi_load_from_file(file.get(), &width, &height, &channels, 1)),
        stbi_image_free);
    if (!pixels) {
        error = "cannot read " + path + ": " + stbi_failure_reason();
        return false;
    }
    grid.width = width;
    grid.height = height;
    const size_t count = static_cast<size_t>(width) * height;
    if (sixteen) {
        const auto* samples = static_cast<const unsigned short*>(pixels.get());
        grid.heights.assign(samples, samples + count);
    } else {
        const auto* samples = static_cast<const unsigned char*>(pixels.get());
        grid.heights.assign(samples, samples + count);
    }
    grid.sampleType = sixteen ? "16-bit grey" : "8-bit grey";
    return true;
}
