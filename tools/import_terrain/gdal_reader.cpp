#include "tools/import_terrain/gdal_reader.h"

#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Metres along one degree of a great circle on a sphere of the Earth's mean radius.
constexpr double kMetresPerDegree = 6371008.8 * kPi / 180;
// Beyond this many samples the band is read averaged down by GDAL first, so
// that memory stays bounded; the side kept is still 4 times the map's.
constexpr double kMaxReadSamples = 4096.0 * 4096.0;

int CPL_STDCALL ReportProgress(double fraction, const char*, void* progress) {
    static_cast<Progress*>(progress)->Update("reading", fraction);
    return TRUE;
}

int RasterFormatCount() {
    int count = 0;
    for (int i = 0; i < GDALGetDriverCount(); ++i) {
        if (GDALGetMetadataItem(GDALGetDriver(i), GDAL_DCAP_RASTER, nullptr))
            ++count;
    }
    return count;
}

// GDAL's last message, without the path it often starts with.
std::string LastGdalError(const std::string& path) {
    std::string message = CPLGetLastErrorMsg();
    if (message.rfind(path + ": ", 0) == 0)
        message.erase(0, path.size() + 2);
    while (!message.empty() && (message.back() == '\n' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "GDAL gave no reason" : message;
}

double MetresPerHeightUnit(const std::string& unit, bool georeferenced) {
    std::string lower = unit;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower == "m" || lower == "metre" || lower == "meter" || lower == "metres" ||
        lower == "meters") {
        return 1;
    }
    if (lower == "ft" || lower == "foot" || lower == "feet")
        return 0.3048;
    if (lower == "us survey foot" || lower == "ft_us")
        return 1200.0 / 3937;
    // Elevation models without a unit are in metres almost always.
    return lower.empty() && georeferenced ? 1 : 0;
}

using Dataset = std::unique_ptr<void, void (*)(GDALDatasetH)>;

}  // namespace

bool ReadWithGdal(const std::string& path, ElevationGrid& grid, Progress& progress,
                  std::string& error) {
    GDALAllRegister();
    // GDAL's own messages would go to stderr; the tool says one line itself.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    struct PopHandler {
        ~PopHandler() { CPLPopErrorHandler(); }
    } popHandler;

    CPLErrorReset();
    Dataset dataset(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr,
                   nullptr, nullptr),
        [](GDALDatasetH handle) { GDALClose(handle); });
    if (!dataset) {
        const std::string reason = LastGdalError(path);
        if (reason.find("not recognized as a supported file format") != std::string::npos ||
            reason.find("not recognised as a supported file format") != std::string::npos) {
            error = path + " is in no raster format GDAL " + GDALVersionInfo("RELEASE_NAME") +
                    " reads (it reads " + std::to_string(RasterFormatCount()) +
                    ", among them GeoTIFF, SRTM .hgt, ESRI ASCII grid, USGS DEM and PNG; "
                    "gdalinfo --formats lists them; an SRTM tile must keep its name, such as "
                    "N36W085.hgt)";
        } else {
            error = "cannot read " + path + ": " + reason;
        }
        return false;
    }
    GDALDatasetH handle = dataset.get();
    const int bandCount = GDALGetRasterCount(handle);
    if (bandCount < 1) {
        error = path + " has no raster band";
        return false;
    }
    GDALRasterBandH band = GDALGetRasterBand(handle, 1);
    const std::string driver = GDALGetDriverShortName(GDALGetDatasetDriver(handle));
    if (bandCount > 1 &&
        (driver == "PNG" || GDALGetRasterColorInterpretation(band) == GCI_RedBand)) {
        error = path + " has " + std::to_string(bandCount) +
                " bands (colour, or heights encoded in RGB): only single-band heights are read";
        return false;
    }

    const int width = GDALGetRasterXSize(handle);
    const int height = GDALGetRasterYSize(handle);
    const double reduction = std::max(1.0, std::sqrt(double(width) * height / kMaxReadSamples));
    grid.storedWidth = width;
    grid.storedHeight = height;
    grid.width = std::max(1, static_cast<int>(width / reduction));
    grid.height = std::max(1, static_cast<int>(height / reduction));
    grid.heights.resize(static_cast<size_t>(grid.width) * grid.height);
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_Average;
    extra.pfnProgress = ReportProgress;
    extra.pProgressData = &progress;
    if (GDALRasterIOEx(band, GF_Read, 0, 0, width, height, grid.heights.data(), grid.width,
                       grid.height, GDT_Float32, 0, 0, &extra) != CE_None) {
        error = "cannot read " + path + ": " + LastGdalError(path);
        return false;
    }

    int hasNodata = FALSE;
    const double nodata = GDALGetRasterNoDataValue(band, &hasNodata);
    const float nodataSample = static_cast<float>(nodata);
    int hasScale = FALSE;
    int hasOffset = FALSE;
    const double scale = GDALGetRasterScale(band, &hasScale);
    const double offset = GDALGetRasterOffset(band, &hasOffset);
    for (float& value : grid.heights) {
        if (!std::isfinite(value) || (hasNodata && value == nodataSample)) {
            value = NAN;
        } else if (hasScale || hasOffset) {
            value = static_cast<float>(value * scale + offset);
        }
    }

    double transform[6];
    const bool georeferenced = GDALGetGeoTransform(handle, transform) == CE_None;
    if (georeferenced && transform[5] > 0) {
        // South-up: row 0 becomes the northern one.
        for (int y = 0; y < grid.height / 2; ++y) {
            std::swap_ranges(
                grid.heights.begin() + static_cast<size_t>(y) * grid.width,
                grid.heights.begin() + static_cast<size_t>(y + 1) * grid.width,
                grid.heights.begin() + static_cast<size_t>(grid.height - 1 - y) * grid.width);
        }
    }
    OGRSpatialReferenceH srs = GDALGetSpatialRef(handle);
    grid.sampleType = GDALGetDataTypeName(GDALGetRasterDataType(band));
    grid.metresPerHeightUnit = MetresPerHeightUnit(GDALGetRasterUnitType(band), srs != nullptr);
    if (georeferenced && srs) {
        grid.crs = OSRGetName(srs) ? OSRGetName(srs) : "unnamed";
        const double stepX = std::abs(transform[1]) * width / grid.width;
        const double stepY = std::abs(transform[5]) * height / grid.height;
        if (OSRIsGeographic(srs)) {
            // A degree of longitude is cos(latitude) of a degree of latitude.
            const double latitude = transform[3] + transform[5] * height / 2;
            grid.sampleWidth = stepX * std::cos(latitude * kPi / 180) * kMetresPerDegree;
            grid.sampleHeight = stepY * kMetresPerDegree;
            grid.geographic = true;
            grid.latitude = latitude;
        } else {
            const double metres = OSRGetLinearUnits(srs, nullptr);
            grid.sampleWidth = stepX * metres;
            grid.sampleHeight = stepY * metres;
        }
        grid.groundKnown = grid.sampleWidth > 0 && grid.sampleHeight > 0;
        if (!grid.groundKnown)
            grid.sampleWidth = grid.sampleHeight = 1;
    }
    return true;
}
