/*
 * Decodes a PNG or binary PGM whole with stb_image and hands its heights to an ImportTarget row by
 * row. The first bytes decide whether the file is taken at all and, later, whether 16-bit samples
 * need their bytes swapped. Only the rows and columns the resampler asks for are converted, and a
 * fully transparent sample is passed on as NaN, the mark of a void.
 */
#include "tools/import_terrain/stb_reader.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_PNM
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#include "stb_image.h"

namespace {

// A file of two to seven bytes can still pass as a PGM, but a PNG needs all eight. The rewind lets
// decoding begin at the first byte.
bool StartsAs(std::FILE* file, bool& png) {
    unsigned char start[8] = {};
    const size_t got = std::fread(start, 1, sizeof start, file);
    std::rewind(file);
    const unsigned char pngStart[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png = got == 8 && std::memcmp(start, pngStart, 8) == 0;
    return png || (got >= 2 && start[0] == 'P' && start[1] == '5');
}

}  // namespace

bool StartsAsPngOrPgm(std::FILE* file) {
    bool png = false;
    return StartsAs(file, png);
}

bool ReadWithStb(std::FILE* file, const std::string& path, ImportTarget& target,
                 std::string& error) {
    bool png = false;
    if (!StartsAs(file, png)) {
        error =
            path + ": this build reads PNG, PGM and 16-bit raw; GDAL formats need the Linux build";
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_file(file, &width, &height, &channels)) {
        error = "cannot read " + path + ": " + stbi_failure_reason();
        return false;
    }
    // Grey and alpha: the heights with their voids.
    const bool alpha = channels == 2;
    if (channels > 2) {
        error = path + " has " + std::to_string(channels) +
                " channels (colour, or heights encoded in RGB): only single-band heights are read";
        return false;
    }
    // With alpha, each pixel is two interleaved values, height then alpha, so pixel indices below
    // are multiplied by this.
    const int wanted = alpha ? 2 : 1;
    const bool sixteen = stbi_is_16_bit_from_file(file) != 0;
    std::unique_ptr<void, void (*)(void*)> pixels(
        sixteen
            ? static_cast<void*>(stbi_load_from_file_16(file, &width, &height, &channels, wanted))
            : static_cast<void*>(stbi_load_from_file(file, &width, &height, &channels, wanted)),
        stbi_image_free);
    if (!pixels) {
        error = "cannot read " + path + ": " + stbi_failure_reason();
        return false;
    }
    ElevationGrid grid;
    grid.width = width;
    grid.height = height;
    grid.sampleType = sixteen ? "16-bit grey" : "8-bit grey";
    if (alpha)
        grid.sampleType += " and alpha";
    // Start creates the resampler, so it must come before the reference is taken.
    target.Start(grid);
    Resampler& resampler = target.resampler();
    // A 16-bit PGM is big-endian; stb_image (2.27) hands its bytes over as
    // they are, where a PNG's come in the machine's order.
    const bool swap = sixteen && !png;
    // Two views of one buffer; only the one that matches sixteen is read.
    const auto* bytes = static_cast<const unsigned char*>(pixels.get());
    const auto* words = static_cast<const unsigned short*>(pixels.get());
    const int x0 = resampler.FirstColumn();
    std::vector<float> row(static_cast<size_t>(resampler.EndColumn() - x0));
    for (int y = resampler.FirstRow(); y < resampler.EndRow(); ++y) {
        for (int x = x0; x < resampler.EndColumn(); ++x) {
            const size_t i = (static_cast<size_t>(y) * width + x) * wanted;
            unsigned value = sixteen ? words[i] : bytes[i];
            // On a little-endian machine the bytes 12 34 (hex) are read as 0x3412 and swapped to
            // 0x1234.
            if (swap)
                value = (value & 0xff) << 8 | value >> 8;
            // Only alpha 0 makes a void; a partly transparent sample keeps its full height.
            const bool transparent = alpha && (sixteen ? words[i + 1] : bytes[i + 1]) == 0;
            row[x - x0] = transparent ? NAN : static_cast<float>(value);
        }
        resampler.AddRow(y, row.data());
    }
    return true;
}
