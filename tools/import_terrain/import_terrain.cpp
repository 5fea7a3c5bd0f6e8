// import_terrain [options] INPUT [OUTPUT]: converts elevation data to the
// viewer's height map, 1024 x 1024 bytes (see kImportUsage). The Linux build
// reads what GDAL reads; the build without GDAL reads PNG, PGM and 16-bit raw.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/import_terrain/import_options.h"
#include "tools/output_file.h"
#include "tools/import_terrain/progress.h"
#include "tools/import_terrain/raw16_reader.h"
#include "tools/import_terrain/terrain_import.h"
#ifdef ZEMT_WITH_GDAL
#include "tools/import_terrain/gdal_reader.h"
#else
#include "tools/import_terrain/stb_reader.h"
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

int Fail(const std::string& message) {
    std::fprintf(stderr, "import_terrain: %s\n", message.c_str());
    return 1;
}

bool ReadInput(const ImportOptions& options, ElevationGrid& grid, Progress& progress,
               std::string& error) {
    if (options.raw16 || HasRaw16Name(options.input)) {
        return ReadRaw16(options.input, options.rawWidth, options.rawHeight, options.bigEndian,
                         grid, error);
    }
#ifdef ZEMT_WITH_GDAL
    return ReadWithGdal(options.input, grid, progress, error);
#else
    (void)progress;
    return ReadWithStb(options.input, grid, error);
#endif
}

std::string Format(const char* format, double a, double b = 0, double c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

void PrintSummary(const ImportOptions& options, const ElevationGrid& grid,
                  const SourceWindow& window, const FillCount& voids, const Quantised& levels) {
    std::printf("import_terrain: %s: %d x %d samples (%s), CRS %s\n", options.input.c_str(),
                grid.storedWidth ? grid.storedWidth : grid.width,
                grid.storedHeight ? grid.storedHeight : grid.height, grid.sampleType.c_str(),
                grid.crs.empty() ? "none" : grid.crs.c_str());
    if (grid.storedWidth && (grid.storedWidth != grid.width || grid.storedHeight != grid.height)) {
        std::printf("  read averaged down to %d x %d samples\n", grid.width, grid.height);
    }
    std::string crop = window.width == grid.width && window.height == grid.height
                           ? "all of it"
                           : Format("its centre %.1f x %.1f samples", window.width, window.height);
    if (grid.geographic && !options.stretch) {
        crop += Format(
            ", square on the ground (1 degree of longitude is %.3f of one of latitude "
            "at %.1f degrees ",
            std::cos(grid.latitude * kPi / 180), std::abs(grid.latitude));
        crop += grid.latitude < 0 ? "S)" : "N)";
    }
    std::printf("  area: %s, %s to 1024 x 1024\n", crop.c_str(),
                options.stretch ? "stretched" : "resampled");
    const bool metres = grid.metresPerHeightUnit > 0;
    const char* unit = grid.metresPerHeightUnit == 1 ? " m" : " (source units)";
    const double step = (levels.high - levels.low) / 255;
    std::printf("  heights: %s to %s%s as 0..255, one step %s%s", Format("%g", levels.low).c_str(),
                Format("%g", levels.high).c_str(), unit, Format("%.4g", step).c_str(), unit);
    if (levels.clamped > 0)
        std::printf("; %lld samples outside the range clamped", levels.clamped);
    std::printf("\n");
    if (grid.groundKnown && metres && step > 0) {
        // Grid units: one per sample across, one per step up; the viewer scales
        // all three axes alike, so the relief shows stretched by their ratio.
        const double across = window.width * grid.sampleWidth / kMapSize;
        const double down = window.height * grid.sampleHeight / kMapSize;
        const double stepMetres = step * grid.metresPerHeightUnit;
        std::printf(
            "  scale: one sample is %s m across, so the viewer shows the relief %s times "
            "exaggerated\n",
            Format(across == down ? "%.3g" : "%.3g x %.3g", across, down).c_str(),
            Format("%.3g", (across + down) / 2 / stepMetres).c_str());
    } else if (step > 0) {
        std::printf(
            "  scale: sample spacing not known; the viewer draws one step as tall as one "
            "sample is wide\n");
    }
    std::printf("  voids: %lld samples filled, %lld left at the lowest height\n", voids.filled,
                voids.left);
    std::printf("  written: %s\n", options.output.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    ImportOptions options;
    std::string error;
    if (!ParseImportOptions(argc - 1, argv + 1, options, error)) {
        return Fail(error + " (import_terrain --help shows the usage)");
    }
    if (options.help) {
        std::fputs(kImportUsage, stdout);
        return 0;
    }
    if (!options.force && PathTaken(options.output)) {
        return Fail(options.output + " already exists; not replacing it (--force replaces it)");
    }

    Progress progress;
    ElevationGrid grid;
    if (!ReadInput(options, grid, progress, error)) {
        progress.Finish();
        return Fail(error);
    }
    const SourceWindow window = ChooseWindow(grid, options.stretch);
    progress.Update("resampling", 0);
    std::vector<float> heights = Resample(grid, window, kMapSize);
    progress.Update("filling voids", 0);
    const FillCount voids = FillVoids(heights, kMapSize, kFillDistance);
    const Quantised levels = Quantise(heights, options.fixedRange, options.low, options.high);
    progress.Finish();
    if (!levels.valid)
        return Fail(options.input + " has no valid height (every sample is a void)");

    const std::filesystem::path folder = std::filesystem::path(options.output).parent_path();
    std::error_code folderError;
    if (!folder.empty())
        std::filesystem::create_directories(folder, folderError);
    if (folderError) {
        return Fail("cannot create the folder " + folder.string() + ": " + folderError.message());
    }
    OutputFile output;
    if (!output.Create(options.output, error) ||
        !output.Write(levels.map.data(), levels.map.size(), error) ||
        !output.Commit(options.force, error)) {
        return Fail(error);
    }
    PrintSummary(options, grid, window, voids, levels);
    return 0;
}
