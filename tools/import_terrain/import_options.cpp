/*
 * Turns the command line into an ImportOptions and holds the usage text. One pass runs over the
 * arguments: an option that takes values checks that they are there, parses them and moves the
 * index past them, and what is left over becomes the input and then the output. Fields that no
 * argument names keep their defaults. The first bad argument ends the pass with a one-line error,
 * so the options may be partly filled when parsing returns false.
 */
#include "tools/import_terrain/import_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

const char kImportUsage[] =
    "usage: import_terrain [options] INPUT [OUTPUT]\n"
    "Converts elevation data to the viewer's 1024 x 1024 8-bit height map\n"
    "(OUTPUT, by default Data/Terrain.raw).\n"
    "  --range LOW HIGH       heights LOW..HIGH (metres, converted when the band\n"
    "                         is in feet; the file's own units when it names one\n"
    "                         not known) become 0..255, others clamp; by default\n"
    "                         the data's own lowest and highest heights\n"
    "  --stretch              stretch a non-square area to the square instead of\n"
    "                         cropping its centre\n"
    "  --raw16 WIDTHxHEIGHT   INPUT is headerless unsigned 16-bit samples (a .raw or\n"
    "                         .r16 file of a square size that GDAL does not know\n"
    "                         needs no size; with it INPUT may be a pipe)\n"
    "  --byte-order little|big  byte order of 16-bit raw (default little)\n"
    "  --outside lowest|highest|HEIGHT  voids that touch the border (land around\n"
    "                         a sea, sea around land) become the lowest or highest\n"
    "                         level or HEIGHT (metres); by default small ones are\n"
    "                         filled like inner voids and large ones are lowest\n"
    "  --allow-network        let the input (or a VRT's sources) come from the\n"
    "                         network (/vsicurl/, http://, ...)\n"
    "  --allow-raw-bands      let a VRT's raw bands read the bytes of other files\n"
    "  --force                replace an existing OUTPUT\n"
    "  --help                 this text\n";

namespace {

// Takes the text only as a whole: "12m" fails because the end pointer stops at the m, and an empty
// text because it never moves. The finite test refuses "inf" and "nan", which strtod accepts.
// value is written even on failure.
bool ParseNumber(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(value);
}

// Reads "1025x513" in two steps: strtol stops at the x, and the second number starts one character
// after it. width and height are written only once everything has passed.
bool ParseSize(const char* text, int& width, int& height) {
    char* end = nullptr;
    errno = 0;
    const long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X'))
        return false;
    const char* second = end + 1;
    const long h = std::strtol(second, &end, 10);
    if (end == second || *end != '\0' || errno != 0)
        return false;
    // The upper bound keeps both sides within int, and their product times two within the 64-bit
    // sums of the raw reader; a number too big for long is refused as well.
    if (w < 2 || h < 2 || w > 1000000 || h > 1000000)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

bool ParseImportOptions(int argc, const char* const* argv, ImportOptions& options,
                        std::string& error) {
    int positional = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        const int left = argc - i - 1;
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--force") {
            options.force = true;
        } else if (argument == "--stretch") {
            options.stretch = true;
        } else if (argument == "--range") {
            // The count is tested first, since the two values may lie past the end of argv. Equal
            // heights are refused too, as the range is later divided into 255 steps. Negative
            // heights work because they are taken here, before the test for a leading dash sees
            // them.
            if (left < 2 || !ParseNumber(argv[i + 1], options.low) ||
                !ParseNumber(argv[i + 2], options.high) || !(options.low < options.high)) {
                error = "--range needs two heights LOW HIGH with LOW below HIGH";
                return false;
            }
            options.fixedRange = true;
            i += 2;
        } else if (argument == "--raw16") {
            if (left < 1 || !ParseSize(argv[i + 1], options.rawWidth, options.rawHeight)) {
                error = "--raw16 needs a size WIDTHxHEIGHT, such as 1025x1025";
                return false;
            }
            options.raw16 = true;
            ++i;
        } else if (argument == "--outside") {
            // With no value left, mode is empty and matches neither word; left is tested again
            // below before the next argument is read as a number.
            const std::string mode = left < 1 ? "" : argv[i + 1];
            if (mode == "lowest") {
                options.outside = ImportOptions::kLowest;
            } else if (mode == "highest") {
                options.outside = ImportOptions::kHighest;
            } else if (left >= 1 && ParseNumber(argv[i + 1], options.outsideHeight)) {
                options.outside = ImportOptions::kHeight;
            } else {
                error = "--outside needs lowest, highest or a height in metres";
                return false;
            }
            ++i;
        } else if (argument == "--allow-network") {
            options.allowNetwork = true;
        } else if (argument == "--allow-raw-bands") {
            options.allowRawBands = true;
        } else if (argument == "--byte-order") {
            const std::string order = left < 1 ? "" : argv[i + 1];
            if (order != "little" && order != "big") {
                error = "--byte-order needs little or big";
                return false;
            }
            options.bigEndian = order == "big";
            ++i;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" is too short to count as an option and is taken as a path.
            error = "unknown option " + argument;
            return false;
        } else if (positional == 0) {
            options.input = argument;
            ++positional;
        } else if (positional == 1) {
            options.output = argument;
            ++positional;
        } else {
            error = "too many arguments: " + argument;
            return false;
        }
    }
    // Asking for help makes INPUT optional, but only after the whole line has parsed: a bad option
    // still gives its error.
    if (options.help)
        return true;
    if (positional == 0) {
        error = "no INPUT given";
        return false;
    }
    return true;
}
