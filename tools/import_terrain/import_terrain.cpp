// import_terrain [options] INPUT [OUTPUT]: converts elevation data to the
// viewer's height map, 1024 x 1024 bytes (see kImportUsage). The Linux build
// reads what GDAL reads; the build without GDAL reads PNG, PGM and 16-bit raw.
// The output's place is claimed (folders and an unnamed temporary) before
// the input is read, so that a place that cannot take it is said at once.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/import_terrain/import_options.h"
#include "tools/import_terrain/progress.h"
#include "tools/import_terrain/raw16_reader.h"
#include "tools/import_terrain/terrain_import.h"
#include "tools/output_file.h"
#ifdef ZEMT_WITH_GDAL
#include "tools/import_terrain/gdal_reader.h"
#else
#include "tools/import_terrain/stb_reader.h"
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

// Returns the exit code 1, so that a caller can report and leave with one "return Fail(...)".
int Fail(const std::string& message) {
    std::fprintf(stderr, "import_terrain: %s\n", message.c_str());
    return 1;
}

// Unlike Fail this returns nothing: the run goes on and can still end with exit code 0.
void Warn(const std::string& message) {
    std::fprintf(stderr, "import_terrain: warning: %s\n", message.c_str());
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Picks one reader for the input, which fills target with the grid and its rows. With GDAL built
// in, raw is the fallback for a raw name that GDAL does not take; without it, anything not raw
// goes to the stb reader.
bool ReadInput(const ImportOptions& options, ImportTarget& target, Progress& progress,
               std::string& error) {
    bool raw16 = options.raw16 || HasRaw16Name(options.input);
#ifdef ZEMT_WITH_GDAL
    // A .raw may be ENVI's, with its header beside it: GDAL knows it then.
    const GdalAccess access{options.allowNetwork, options.allowRawBands};
    // An explicit --raw16 wins without GDAL being asked; a .raw or .r16 name alone gives way when
    // GDAL recognises the file.
    raw16 = options.raw16 || (raw16 && !GdalIdentifies(options.input, access));
    if (!raw16)
        return ReadWithGdal(options.input, access, target, progress, error);
#else
    (void)progress;
#endif
    long long length = 0;
    // The deleter closes the file on every way out below, and unique_ptr does not call it for a
    // null pointer.
    File file(OpenForReading(options.input, length), std::fclose);
    if (!file) {
        error = "cannot read " + options.input + ": " + std::strerror(errno);
        return false;
    }
#ifndef ZEMT_WITH_GDAL
    if (!raw16)
        return ReadWithStb(file.get(), options.input, target, error);
#endif
    // Without --raw16 the size has to be worked out from the length, so an input with no known
    // length cannot be read.
    if (length < 0 && !options.raw16) {
        error = options.input + " is no regular file; give --raw16 WIDTHxHEIGHT to read it";
        return false;
    }
    // rawWidth and rawHeight are still 0 when --raw16 was not given, which tells ReadRaw16 to
    // infer a square.
    return ReadRaw16(file.get(), options.input, length, options.rawWidth, options.rawHeight,
                     options.bigEndian, target, error);
}

// A number as people write it: no exponent, thousands grouped, to the given
// significant digits.
std::string Plain(double value, int digits = 6) {
    // Zero has no logarithm, and an infinite or NaN value would give no usable magnitude for the
    // cast below.
    if (value == 0 || !std::isfinite(value))
        return "0";
    // The power of ten of the leading digit sets the decimals. With 6 digits, 1234.5 has magnitude
    // 3 and gets 2 decimals; 1234567 has magnitude 6, gets none, and is rounded to a unit of 10,
    // giving 1,234,570.
    const int magnitude = static_cast<int>(std::floor(std::log10(std::abs(value))));
    const int decimals = std::max(0, digits - 1 - magnitude);
    const double unit = std::pow(10.0, magnitude - digits + 1);
    const double rounded = decimals > 0 ? value : std::round(value / unit) * unit;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
    std::string number = text;
    // Trailing zeros go only when there is a point; otherwise 1200 would shrink to 12.
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0')
            number.pop_back();
        if (number.back() == '.')
            number.pop_back();
    }
    // The sign is left out of the digit count, or -123 would become "-,123".
    const size_t start = number[0] == '-' ? 1 : 0;
    size_t end = number.find('.');
    if (end == std::string::npos)
        end = number.size();
    // Commas go in from the right, so an insertion never shifts the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567.
    for (size_t at = end; at > start + 3; at -= 3)
        number.insert(at - 3, ",");
    return number == "-0" ? "0" : number;
}

std::string Fixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Called once the map has been committed, so its last line can say "written". A stored size of 0
// means the reader gave none apart from the size it read, and that one is printed instead.
void PrintSummary(const ImportOptions& options, const ImportTarget& target, const FillCount& voids,
                  const Quantised& levels) {
    const ElevationGrid& grid = target.grid();
    const SourceWindow& window = target.window();
    std::printf("import_terrain: %s: %d x %d samples (%s), CRS %s\n", options.input.c_str(),
                grid.storedWidth ? grid.storedWidth : grid.width,
                grid.storedHeight ? grid.storedHeight : grid.height, grid.sampleType.c_str(),
                grid.crs.empty() ? "none" : grid.crs.c_str());
    if (grid.storedWidth && (grid.storedWidth != grid.width || grid.storedHeight != grid.height)) {
        std::printf("  read from its overview of %d x %d samples\n", grid.width, grid.height);
    }
    std::string crop =
        window.width == grid.width && window.height == grid.height
            ? "all of it"
            : "its centre " + Fixed(window.width) + " x " + Fixed(window.height) + " samples";
    // The crop is square in metres, not in degrees, which the cosine explains to the user: at
    // latitude 60 a degree of longitude is 0.5 of one of latitude.
    if (grid.geographic && !options.stretch) {
        crop += ", square on the ground (1 degree of longitude is " +
                Plain(std::cos(grid.latitude * kPi / 180), 3) + " of one of latitude at " +
                Plain(std::abs(grid.latitude), 3) + " degrees " + (grid.latitude < 0 ? "S)" : "N)");
    }
    std::printf("  area: %s, %s to %d x %d\n", crop.c_str(),
                options.stretch ? "stretched" : "resampled", kMapSize, kMapSize);
    // A factor above 0 means the height unit is known; otherwise the heights are printed as source
    // units with no metres beside them.
    const double toMetres = grid.metresPerHeightUnit;
    const std::string unit = toMetres > 0              ? " " + grid.heightUnit
                             : grid.heightUnit.empty() ? " (source units)"
                                                       : " " + grid.heightUnit + " (source units)";
    // 256 levels have 255 steps between them: heights from 0 to 510 m give a step of 2 m.
    const double step = (levels.high - levels.low) / 255;
    std::string heights = Plain(levels.low) + " to " + Plain(levels.high) + unit;
    if (toMetres > 0 && toMetres != 1) {
        heights +=
            " (" + Plain(levels.low * toMetres) + " to " + Plain(levels.high * toMetres) + " m)";
    }
    std::printf("  heights: %s as 0..255, one step %s%s", heights.c_str(), Plain(step, 3).c_str(),
                unit.c_str());
    if (levels.clamped > 0)
        std::printf("; %lld samples outside the range clamped", levels.clamped);
    std::printf("\n");
    if (grid.unitAssumed) {
        std::printf("  height unit: none in the file; taken as %s%s\n", grid.heightUnit.c_str(),
                    grid.heightUnit == "m" ? "" : ", the unit of its grid");
    }
    if (grid.groundKnown && toMetres > 0 && step > 0) {
        // Grid units: one per sample across, one per step up; the viewer scales
        // all three axes alike, so the relief shows stretched by their ratio.
        const double across = window.width * grid.sampleWidth / kMapSize;
        const double down = window.height * grid.sampleHeight / kMapSize;
        // The ratio needs both lengths in metres. A window of 2048 samples at 30 m spread over
        // 1024 is 60 m across; with a step of 2 m the relief shows 60 / 2 = 30 times exaggerated.
        const double stepMetres = step * toMetres;
        std::printf(
            "  scale: one sample is %s m across, so the viewer shows the relief %s times "
            "exaggerated\n",
            (across == down ? Plain(across, 3) : Plain(across, 3) + " x " + Plain(down, 3)).c_str(),
            Plain((across + down) / 2 / stepMetres, 3).c_str());
    } else if (step > 0) {
        std::printf(
            "  scale: sample spacing not known; the viewer draws one step as tall as one "
            "sample is wide\n");
    }
    // Mirrors the choice of VoidRule in Import: the default and --outside lowest both leave
    // remaining voids at the lowest height.
    const std::string rest = options.outside == ImportOptions::kHighest ? "the highest height"
                             : options.outside == ImportOptions::kHeight
                                 ? Plain(options.outsideHeight) + " m"
                                 : "the lowest height";
    std::printf("  voids: %lld samples filled, %lld left at %s", voids.filled, voids.left,
                rest.c_str());
    if (options.outside != ImportOptions::kFillSmall)
        std::printf(" (%lld of them touch the border, kept as outside)", voids.leftOnBorder);
    std::printf("\n  written: %s\n", options.output.c_str());
}

// Runs the whole conversion: check and claim the output, read the input into the resampler, fill
// voids, quantise to bytes, write, commit, report. Each stage needs the finished result of the one
// before, and any failure returns before Commit.
int Import(const ImportOptions& options) {
    const std::string& output = options.output;
    // Has to come before the slash test, because back() on an empty string is undefined.
    if (output.empty())
        return Fail("the output path is empty; give the map's file name, such as Terrain.raw");
#ifdef _WIN32
    const bool slash = output.back() == '/' || output.back() == '\\';
#else
    const bool slash = output.back() == '/';
#endif
    if (slash) {
        return Fail(output + " ends in a slash; give the map's file name, such as " + output +
                    "Terrain.raw");
    }
    if (IsFolder(output)) {
        return Fail(output + " is a folder; give the map's file name, such as " + output +
                    "/Terrain.raw");
    }
    // Asked before the input is read, so that a taken path is refused without waiting for the
    // import. Commit gets the same flag at the end.
    if (!options.force && PathTaken(output))
        return Fail(output + " already exists; not replacing it (--force replaces it)");
    OutputFile file;
    std::string error;
    if (!file.Create(output, error, OutputFile::kMakeFolders))
        return Fail(error);

    Progress progress;
    ImportTarget target(options.stretch, kMapSize);
    if (!ReadInput(options, target, progress, error)) {
        // Clears the progress line first, so that the error does not land in the middle of it.
        progress.Finish();
        return Fail(error);
    }
    progress.Update("resampling", 1);
    // Every row has to be in by now; from here on the work is on the map-sized heights, not the
    // source samples.
    std::vector<float> heights = target.resampler().Finish();
    progress.Update("filling voids", 0);
    // Only the default lets voids on the border be filled. With an explicit --outside they stay
    // voids, so that the rule given to Quantise decides their level.
    const bool fillBorder = options.outside == ImportOptions::kFillSmall;
    const FillCount voids = FillVoids(heights, kMapSize, kFillDistance, fillBorder);
    // --range and --outside are metres: in the file's unit where it is known.
    const double perUnit =
        target.grid().metresPerHeightUnit > 0 ? target.grid().metresPerHeightUnit : 1;
    VoidRule rule;
    rule.kind = options.outside == ImportOptions::kHighest  ? VoidRule::kHighest
                : options.outside == ImportOptions::kHeight ? VoidRule::kHeight
                                                            : VoidRule::kLowest;
    // Dividing turns metres into the file's unit: in a band of feet (0.3048 m each), --outside
    // 304.8 becomes 1000. With an unknown unit perUnit is 1 and the number is used as given.
    rule.height = options.outsideHeight / perUnit;
    // Comes after the filling, so the rule applies just to the voids that are left. low and high
    // are still passed without --range, with fixedRange false.
    const Quantised levels =
        Quantise(heights, options.fixedRange, options.low / perUnit, options.high / perUnit, rule);
    progress.Finish();
    // A source of nothing but voids has no range to scale; stopping here leaves the output
    // unwritten.
    if (!levels.valid)
        return Fail(options.input + " has no valid height (every sample is a void)");

    // The || stops at a failed Write, so an incomplete map is never committed.
    if (!file.Write(levels.map.data(), levels.map.size(), error) ||
        !file.Commit(options.force, error)) {
        return Fail(error);
    }
    const ElevationGrid& grid = target.grid();
    const int storedWidth = grid.storedWidth ? grid.storedWidth : grid.width;
    const int storedHeight = grid.storedHeight ? grid.storedHeight : grid.height;
    // A single row or column still gives a full map, so this warns instead of failing. The stored
    // size is tested because an overview may be smaller than the file's own raster.
    if (storedWidth < 2 || storedHeight < 2) {
        Warn(options.input + " is only " + std::to_string(storedWidth) + " x " +
             std::to_string(storedHeight) + " samples; the map is them drawn out, no relief");
    } else if (levels.lowest == levels.highest) {
        Warn("every height in " + options.input + " is " + Plain(levels.lowest) +
             "; the map is flat");
    }
    PrintSummary(options, target, voids, levels);
    return 0;
}

#ifdef _WIN32
// The command line as UTF-8, whatever the code page.
std::vector<std::string> Arguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        // With -1 as the source length the count includes the ending zero, so the string is made
        // one shorter: "a.raw" counts 6 and gets 5 characters.
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(length > 0 ? length - 1 : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &text[0], length, nullptr, nullptr);
        arguments.push_back(text);
    }
    // CommandLineToArgvW returns one block that the caller must release with LocalFree, here after
    // the last argument is copied.
    LocalFree(wide);
    // Paths printed in messages are UTF-8 from now on, so the console has to read them as such.
    SetConsoleOutputCP(CP_UTF8);
    return arguments;
}
#else
std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> arguments = Arguments(argc, argv);
        std::vector<const char*> pointers;
        // Starts at 1 to drop the program name, as ParseImportOptions expects. The pointers look
        // into the strings of arguments, which must stay unchanged while they are in use.
        for (size_t i = 1; i < arguments.size(); ++i)
            pointers.push_back(arguments[i].c_str());
        ImportOptions options;
        std::string error;
        if (!ParseImportOptions(static_cast<int>(pointers.size()), pointers.data(), options,
                                error)) {
            return Fail(error + " (import_terrain --help shows the usage)");
        }
        // Answered on standard output with exit code 0, before any file is touched.
        if (options.help) {
            std::fputs(kImportUsage, stdout);
            return 0;
        }
        return Import(options);
    } catch (const std::bad_alloc&) {
        // Caught out here so that running out of memory at any stage ends in a message and exit
        // code 1.
        return Fail("not enough memory for the import (the system refused an allocation)");
    }
}
