/*
 * Reads a raster's heights through GDAL and hands them to the target's resampler row by row, north
 * first, with voids as NAN. Both entry points begin with SetUp, whose settings hold for the whole
 * process. Names and nested VRTs are checked before GDAL opens anything, since opening may already
 * reach other files. An opened raster is then described as an ElevationGrid, an overview is
 * chosen, and target.Start is called before the resampler's window is used. The flag networkAsked
 * carries a refusal from inside GDAL's file access out to the error message.
 */
#include "tools/import_terrain/gdal_reader.h"

#include <cpl_minixml.h>
#include <cpl_vsi_virtual.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Metres along one degree of a great circle on a sphere of the Earth's mean radius.
constexpr double kMetresPerDegree = 6371008.8 * kPi / 180;
// A strip read at once holds about this many samples, whatever the raster's size.
constexpr long long kStripSamples = 1 << 20;
// GDAL's block cache: each block is read once, whole, so little is needed.
constexpr const char* kCacheMegabytes = "16";
// Nested VRTs followed this deep when they are checked.
constexpr int kVrtDepth = 8;
// A VRT longer than this is not checked but refused.
constexpr size_t kVrtBytes = 16 << 20;

// The file systems of GDAL that reach the network.
const char* const kNetworkPrefixes[] = {"/vsicurl/",
                                        "/vsicurl_streaming/",
                                        "/vsis3/",
                                        "/vsis3_streaming/",
                                        "/vsigs/",
                                        "/vsigs_streaming/",
                                        "/vsiaz/",
                                        "/vsiaz_streaming/",
                                        "/vsiadls/",
                                        "/vsioss/",
                                        "/vsioss_streaming/",
                                        "/vsiswift/",
                                        "/vsiswift_streaming/",
                                        "/vsiwebhdfs/",
                                        "/vsihdfs/"};
// Drivers that do nothing but fetch from servers.
const char* const kNetworkDrivers[] = {"HTTP", "WMS",           "WMTS",     "WCS",    "PLMOSAIC",
                                       "EEDA", "EEDAI",         "DAAS",     "OGCAPI", "STACIT",
                                       "NGW",  "PostGISRaster", "GeoRaster"};

// ReadWithGdal clears it before opening and looks at it after a failed open or read, to name the
// network as the reason instead of GDAL's own message.
bool networkAsked = false;  // set when a refused network file system was asked for

// Stands in for a network file system: nothing opens, nothing exists.
class RefusedFileSystem : public VSIFilesystemHandler {
  public:
    // To GDAL a null handle looks like a file that is missing; the flag keeps the difference.
    VSIVirtualHandle* Open(const char*, const char*, bool, CSLConstList) override {
        networkAsked = true;
        return nullptr;
    }
    // GDAL may ask for a file's status without opening it, so this sets the flag as well.
    int Stat(const char*, VSIStatBufL*, int) override {
        networkAsked = true;
        return -1;
    }
};

// Prefixes are looked for anywhere in the name, not just at its start, because GDAL's file systems
// chain: "/vsizip//vsicurl/..." reaches the network too. The "://" test catches plain URLs.
bool NamesNetwork(const std::string& name) {
    if (name.find("://") != std::string::npos)
        return true;
    for (const char* prefix : kNetworkPrefixes) {
        if (name.find(prefix) != std::string::npos)
            return true;
    }
    return false;
}

// The first call decides: later ones return at once, so a different access.network has no effect
// on the drivers and file systems any more.
void SetUp(const GdalAccess& access) {
    static bool done = false;
    if (done)
        return;
    done = true;
    // A cache size the user has set, in the environment for example, is kept.
    if (!CPLGetConfigOption("GDAL_CACHEMAX", nullptr))
        CPLSetConfigOption("GDAL_CACHEMAX", kCacheMegabytes);
    // A VRT can carry pixel functions in Python; this keeps GDAL from running them.
    CPLSetConfigOption("GDAL_VRT_ENABLE_PYTHON", "NO");
    GDALAllRegister();
    // GDAL's own messages would go to stderr; the tool says one line itself.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    if (access.network)
        return;
    // Has to follow GDALAllRegister, which adds these drivers. Each is taken off the list before
    // it is destroyed, or GDAL would keep a pointer to freed memory; a driver this GDAL was built
    // without gives null and is passed over.
    for (const char* name : kNetworkDrivers) {
        if (GDALDriverH driver = GDALGetDriverByName(name)) {
            GDALDeregisterDriver(driver);
            GDALDestroyDriver(driver);
        }
    }
    // The handlers replaced are no longer the manager's to delete.
    char** known = VSIGetFileSystemsPrefixes();
    for (const char* prefix : kNetworkPrefixes) {
        // For a prefix it does not know, GetHandler falls back to the default file system, which
        // must not be deleted; so the old handler is fetched only where the prefix is really
        // installed.
        const bool installed = CSLFindString(known, prefix) >= 0;
        VSIFilesystemHandler* old = installed ? VSIFileManager::GetHandler(prefix) : nullptr;
        VSIFileManager::InstallHandler(prefix, new RefusedFileSystem);
        delete old;
    }
    CSLDestroy(known);
}

// Counts the registered drivers that can read rasters, so those removed by SetUp are left out.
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
    // The callers put this text into a sentence of their own, so the path and the final stops go:
    // for a.tif, "a.tif: No such file." becomes "No such file".
    std::string message = CPLGetLastErrorMsg();
    if (message.rfind(path + ": ", 0) == 0)
        message.erase(0, path.size() + 2);
    while (!message.empty() && (message.back() == '\n' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "GDAL gave no reason" : message;
}

std::string NetworkRefusal(const std::string& path) {
    return path +
           " asks for data on the network; import_terrain reads only local files unless "
           "given --allow-network";
}

// The text of a VRT at path (or path itself, GDAL's inline form), empty
// when the file is no VRT.
bool ReadVrtText(const std::string& path, std::string& text, std::string& error) {
    // The inline form is tested first, as it is XML and not a name that could be opened.
    if (path.rfind("<VRTDataset", 0) == 0) {
        text = path;
        return true;
    }
    VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
    // Returns true with empty text, so that the later GDAL open can report why the file cannot be
    // read.
    if (!file)
        return true;
    // One byte above the limit is asked for, so that a longer file can be told from one that just
    // fits; the second resize cuts the text to what was read.
    text.resize(kVrtBytes + 1);
    text.resize(VSIFReadL(&text[0], 1, text.size(), file));
    VSIFCloseL(file);
    // The length limit applies to VRTs alone: a large GeoTIFF is read this far, found to be none,
    // and passes with empty text.
    if (text.find("<VRTDataset") == std::string::npos) {
        text.clear();
    } else if (text.size() > kVrtBytes) {
        error = path + " is a VRT of over 16 MiB; not read";
        return false;
    }
    return true;
}

// Declared ahead because CheckVrt and CheckVrtNode call each other, once for each level of
// nesting.
bool CheckVrtNode(const CPLXMLNode* node, const std::string& path, const std::string& folder,
                  const GdalAccess& access, int depth, std::string& error);

// Refuses a VRT whose bands read raw bytes of any file, or whose sources
// are on the network, unless allowed; nested VRTs too.
bool CheckVrt(const std::string& path, const GdalAccess& access, int depth, std::string& error) {
    std::string text;
    if (!ReadVrtText(path, text, error))
        return false;
    if (text.empty())
        return true;
    // The file asked for has depth 0, so depth 8 still passes and 9 is refused. This also ends the
    // recursion for a VRT that names itself. It comes after the test for empty text, so an
    // ordinary raster may be a source at any depth.
    if (depth > kVrtDepth) {
        error = path + " nests VRTs more than " + std::to_string(kVrtDepth) + " deep";
        return false;
    }
    std::unique_ptr<CPLXMLNode, void (*)(CPLXMLNode*)> root(CPLParseXMLString(text.c_str()),
                                                            CPLDestroyXMLNode);
    if (!root)
        return true;  // GDAL's open says what is wrong with it
    // An inline VRT lies in no folder, so its relative source names are used as they stand.
    const std::string folder = path.rfind("<VRTDataset", 0) == 0 ? "" : CPLGetPath(path.c_str());
    return CheckVrtNode(root.get(), path, folder, access, depth, error);
}

bool CheckVrtNode(const CPLXMLNode* node, const std::string& path, const std::string& folder,
                  const GdalAccess& access, int depth, std::string& error) {
    // Walks the siblings in this loop and the children by recursion; text, attributes and comments
    // are passed over.
    for (; node; node = node->psNext) {
        if (node->eType != CXT_Element)
            continue;
        const char* subClass = CPLGetXMLValue(node, "subClass", "");
        if (!access.rawBands && std::strcmp(subClass, "VRTRawRasterBand") == 0) {
            error = path +
                    " has a raw band (VRTRawRasterBand), which copies the bytes of any file into "
                    "the map; --allow-raw-bands reads it";
            return false;
        }
        if (std::strcmp(node->pszValue, "SourceFilename") == 0) {
            // With a null path CPLGetXMLValue gives the element's own text, here the file name.
            const std::string name = CPLGetXMLValue(node, nullptr, "");
            if (!access.network && NamesNetwork(name)) {
                error = NetworkRefusal(path);
                return false;
            }
            // In /data/a.vrt, the source "b.tif" marked relative is checked as /data/b.tif. The
            // check must look at the file that GDAL would open.
            const bool relative = std::strcmp(CPLGetXMLValue(node, "relativeToVRT", "0"), "1") == 0;
            const std::string source = relative && !folder.empty()
                                           ? CPLFormFilename(folder.c_str(), name.c_str(), nullptr)
                                           : name;
            // The source may be a VRT itself. An error set further down is passed up unchanged.
            if (!CheckVrt(source, access, depth + 1, error))
                return false;
            continue;
        }
        if (!CheckVrtNode(node->psChild, path, folder, access, depth, error))
            return false;
    }
    return true;
}

// When metres is 0 the unit is not known, and name holds what the file said, possibly nothing.
struct HeightUnit {
    double metres;
    std::string name;
    bool assumed;
};

HeightUnit HeightUnitOf(const std::string& unit, OGRSpatialReferenceH srs) {
    // Lower case lets "Metre" and "M" match; the file's spelling stays in unit for an unknown
    // name.
    std::string lower = unit;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower == "m" || lower == "metre" || lower == "meter" || lower == "metres" ||
        lower == "meters") {
        return {1, "m", false};
    }
    if (lower == "ft" || lower == "foot" || lower == "feet" || lower == "international foot")
        return {0.3048, "ft", false};
    if (lower == "us survey foot" || lower == "ft_us" || lower == "us_survey_foot" ||
        lower == "us-ft")
        return {1200.0 / 3937, "US survey ft", false};
    // An unknown name is never taken for metres: "fathom" gives 0 and "fathom". The same goes for
    // an empty name when no reference system could give a hint.
    if (!lower.empty() || !srs)
        return {0, unit, false};
    // No unit on the band: elevation models are in metres almost always,
    // except those on a grid in feet, which are in the grid's feet.
    if (OSRIsProjected(srs)) {
        const double metres = OSRGetLinearUnits(srs, nullptr);
        if (std::abs(metres - 0.3048) < 1e-6)
            return {0.3048, "ft", true};
        if (std::abs(metres - 1200.0 / 3937) < 1e-6)
            return {1200.0 / 3937, "US survey ft", true};
    }
    return {1, "m", true};
}

using Dataset = std::unique_ptr<void, void (*)(GDALDatasetH)>;

// Values of these types fit a float exactly, as it holds integers up to 16,777,216 without
// rounding, so comparing samples with the nodata value by == is reliable.
bool IsSmallInteger(GDALDataType type) {
    return type == GDT_Byte || type == GDT_Int16 || type == GDT_UInt16
#if GDAL_VERSION_NUM >= 3070000
           || type == GDT_Int8
#endif
        ;
}

}  // namespace

// Asks whether a driver claims the file, without reading heights. The VRT check is left to
// ReadWithGdal.
bool GdalIdentifies(const std::string& path, const GdalAccess& access) {
    SetUp(access);
    if (!access.network && NamesNetwork(path))
        return true;  // the read says why not
    return GDALIdentifyDriverEx(path.c_str(), GDAL_OF_RASTER, nullptr, nullptr) != nullptr;
}

bool ReadWithGdal(const std::string& path, const GdalAccess& access, ImportTarget& target,
                  Progress& progress, std::string& error) {
    SetUp(access);
    if (!access.network && NamesNetwork(path)) {
        error = NetworkRefusal(path);
        return false;
    }
    if (!CheckVrt(path, access, 0, error))
        return false;

    // Both states outlive a call: GDAL keeps its last message, and an earlier GdalIdentifies may
    // have set the flag.
    CPLErrorReset();
    networkAsked = false;
    Dataset dataset(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr,
                   nullptr, nullptr),
        [](GDALDatasetH handle) { GDALClose(handle); });
    if (!dataset) {
        // Taken before further GDAL calls, which could replace the message.
        const std::string reason = LastGdalError(path);
        // Tested first, since GDAL's own reason would speak only of a file that cannot be opened.
        if (networkAsked) {
            error = NetworkRefusal(path);
        } else if (reason.find("not recognized as a supported file format") != std::string::npos ||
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
    // GDAL numbers bands from 1, and only this band is read as heights.
    GDALRasterBandH band = GDALGetRasterBand(handle, 1);
    const std::string driver = GDALGetDriverShortName(GDALGetDatasetDriver(handle));
    // Grey with alpha is heights with their voids marked: the mask band says where.
    const bool greyAlpha = bandCount == 2 && GDALGetRasterColorInterpretation(
                                                 GDALGetRasterBand(handle, 2)) == GCI_AlphaBand;
    // Other rasters with several bands pass when the first is not marked red; the heights are then
    // those of band 1.
    if (bandCount > 1 && !greyAlpha &&
        (driver == "PNG" || GDALGetRasterColorInterpretation(band) == GCI_RedBand)) {
        error = path + " has " + std::to_string(bandCount) +
                " bands (colour, or heights encoded in RGB): only single-band heights are read";
        return false;
    }

    // A column step adds transform[1] to x and transform[4] to y, a row step adds transform[2] and
    // transform[5]. With [2] and [4] at zero, rows run along x and columns along y, as the code
    // below assumes.
    double transform[6];
    const bool georeferenced = GDALGetGeoTransform(handle, transform) == CE_None;
    if (georeferenced && (transform[2] != 0 || transform[4] != 0)) {
        error = path +
                " is rotated or sheared on its grid; make it north-up first with: gdalwarp " +
                path + " north_up.tif";
        return false;
    }
    const int width = GDALGetRasterXSize(handle);
    const int height = GDALGetRasterYSize(handle);
    // The reference belongs to the dataset, so it is not released here and must not be used after
    // the dataset closes.
    OGRSpatialReferenceH srs = GDALGetSpatialRef(handle);
    ElevationGrid grid;
    grid.width = grid.storedWidth = width;
    grid.height = grid.storedHeight = height;
    grid.sampleType = GDALGetDataTypeName(GDALGetRasterDataType(band));
    const HeightUnit unit = HeightUnitOf(GDALGetRasterUnitType(band), srs);
    grid.metresPerHeightUnit = unit.metres;
    grid.heightUnit = unit.name;
    grid.unitAssumed = unit.assumed;
    // Both are needed: without a reference system the unit of the steps is unknown, and the ground
    // size stays 1 by 1.
    if (georeferenced && srs) {
        grid.crs = OSRGetName(srs) ? OSRGetName(srs) : "unnamed";
        // The signs only tell direction; a north-up raster has a negative row step.
        const double stepX = std::abs(transform[1]);
        const double stepY = std::abs(transform[5]);
        if (OSRIsGeographic(srs)) {
            // A degree of longitude is cos(latitude) of a degree of latitude.
            const double latitude = transform[3] + transform[5] * height / 2;
            // For 3600 rows of 1/3600 degree from latitude 37 down, the centre is 36.5, and a
            // sample is about 24.8 m across and 30.9 m down.
            grid.sampleWidth = stepX * std::cos(latitude * kPi / 180) * kMetresPerDegree;
            grid.sampleHeight = stepY * kMetresPerDegree;
            grid.geographic = true;
            grid.latitude = latitude;
        } else {
            // Metres in one unit of the grid: a step of 10 on a grid in feet is 3.048 m.
            const double metres = OSRGetLinearUnits(srs, nullptr);
            grid.sampleWidth = stepX * metres;
            grid.sampleHeight = stepY * metres;
        }
        // A step of zero gives no usable ground size, so both sides go back to 1 and the source
        // counts as having none.
        grid.groundKnown = grid.sampleWidth > 0 && grid.sampleHeight > 0;
        if (!grid.groundKnown)
            grid.sampleWidth = grid.sampleHeight = 1;
    }

    // The smallest overview that still gives every map sample at least one
    // of its own; the area average does the rest.
    const SourceWindow full = ChooseWindow(grid, target.stretch());
    // Stored samples for each map sample. With 4000 samples in the window and a side of 500 this
    // is 8, so an overview at 1/8 will do and one at 1/16 is too coarse.
    const double reductionX = full.width / target.side();
    const double reductionY = full.height / target.side();
    GDALRasterBandH source = band;
    for (int i = 0; i < GDALGetOverviewCount(band); ++i) {
        GDALRasterBandH overview = GDALGetOverview(band, i);
        const int ow = GDALGetRasterBandXSize(overview);
        const int oh = GDALGetRasterBandYSize(overview);
        // Both axes must keep enough samples, and the overview must be narrower than the best so
        // far, so the order of the overviews does not matter. The tiny margin lets an exact ratio
        // pass in spite of rounding.
        if (double(width) / ow <= reductionX * (1 + 1e-9) &&
            double(height) / oh <= reductionY * (1 + 1e-9) && ow < GDALGetRasterBandXSize(source)) {
            source = overview;
        }
    }
    const int sourceWidth = GDALGetRasterBandXSize(source);
    const int sourceHeight = GDALGetRasterBandYSize(source);
    // The grid now describes the overview, while storedWidth and storedHeight keep the full size.
    // Each sample covers more ground: from 4000 columns to 1000, 30 m becomes 120 m. This has to
    // be done before target.Start receives the grid.
    grid.width = sourceWidth;
    grid.height = sourceHeight;
    grid.sampleWidth *= double(width) / sourceWidth;
    grid.sampleHeight *= double(height) / sourceHeight;
    target.Start(grid);
    Resampler& resampler = target.resampler();

    int hasNodata = FALSE;
    const double nodata = GDALGetRasterNoDataValue(band, &hasNodata);
    const int maskFlags = GDALGetMaskFlags(band);
    // Small integers equal to the nodata value are exactly GDAL's mask; any
    // other mask is read.
    const bool compareNodata =
        maskFlags == GMF_NODATA && IsSmallInteger(GDALGetRasterDataType(band));
    // Three cases: nothing is read when all samples are valid, small integers are compared with
    // nodata, and anything else needs the mask. The mask is taken from source, so its size matches
    // the chosen overview.
    const bool readMask = !(maskFlags & GMF_ALL_VALID) && !compareNodata;
    GDALRasterBandH mask = readMask ? GDALGetMaskBand(source) : nullptr;
    const float nodataSample = static_cast<float>(nodata);
    int hasScale = FALSE;
    int hasOffset = FALSE;
    // GDAL gives scale 1 and offset 0 when the file has none, so both can be applied when only one
    // is set.
    const double scale = GDALGetRasterScale(band, &hasScale);
    const double offset = GDALGetRasterOffset(band, &hasOffset);

    // South-up rasters (a positive row step) are delivered north row first.
    const bool southUp = georeferenced && transform[5] > 0;
    const int x0 = resampler.FirstColumn();
    const int columns = resampler.EndColumn() - x0;
    // The resampler counts rows from the north, a south-up file from the south. With 100 rows, its
    // rows 10 up to 30 are the stored rows 70 up to 90.
    const int firstStored = southUp ? sourceHeight - resampler.EndRow() : resampler.FirstRow();
    const int endStored = southUp ? sourceHeight - resampler.FirstRow() : resampler.EndRow();
    int blockWidth = 0;
    int blockHeight = 0;
    GDALGetBlockSize(source, &blockWidth, &blockHeight);
    // Whole rows of blocks where they fit, so that no block is read twice.
    int strip = static_cast<int>(std::max<long long>(1, kStripSamples / columns));
    // With 4000 columns the strip starts at 262 rows; blocks 100 high make it 200, blocks 256 high
    // make it 256. Tiles higher than the strip, up to 1024 rows, raise it to one full tile, as
    // less would read each tile several times.
    if (blockHeight > 0 && blockHeight <= strip)
        strip -= strip % blockHeight;
    else if (blockHeight > strip && blockHeight <= 1024 && blockWidth < sourceWidth)
        strip = blockHeight;
    strip = std::min(strip, endStored - firstStored);
    // Sized for the largest strip and used again for each one; the last may fill only part of it.
    std::vector<float> samples(static_cast<size_t>(strip) * columns);
    std::vector<unsigned char> valid(mask ? samples.size() : 0);
    // Rows go to the resampler north first either way, so that the sums
    // add up in the same order.
    const int strips = (endStored - firstStored + strip - 1) / strip;
    for (int k = 0; k < strips; ++k) {
        progress.Update("reading", double(k) / strips);
        // With stored rows 0 to 100 and strips of 40, a north-up file is read from 0, 40 and 80, a
        // south-up one from 60, 20 and 0. The last strip has 20 rows either way.
        const int y =
            southUp ? std::max(firstStored, endStored - (k + 1) * strip) : firstStored + k * strip;
        const int rows = southUp ? endStored - k * strip - y : std::min(strip, endStored - y);
        // The buffer has the size of the window, so GDAL converts to float but does not resample.
        // The mask is read over the same window, so one index serves both buffers.
        if (GDALRasterIO(source, GF_Read, x0, y, columns, rows, samples.data(), columns, rows,
                         GDT_Float32, 0, 0) != CE_None ||
            (mask && GDALRasterIO(mask, GF_Read, x0, y, columns, rows, valid.data(), columns, rows,
                                  GDT_Byte, 0, 0) != CE_None)) {
            error = networkAsked ? NetworkRefusal(path)
                                 : path + " is damaged or cut short (" + LastGdalError(path) + ")";
            return false;
        }
        for (int n = 0; n < rows; ++n) {
            // Within a south-up strip the last row is the northernmost, so the buffer is walked
            // backwards.
            const int r = southUp ? rows - 1 - n : n;
            float* row = samples.data() + static_cast<size_t>(r) * columns;
            const unsigned char* rowValid =
                mask ? valid.data() + static_cast<size_t>(r) * columns : nullptr;
            for (int x = 0; x < columns; ++x) {
                float& value = row[x];
                // Voids are found before scaling, because the nodata value is in the file's stored
                // units.
                if (!std::isfinite(value) || (rowValid && rowValid[x] == 0) ||
                    (compareNodata && hasNodata && value == nodataSample)) {
                    value = NAN;
                } else if (hasScale || hasOffset) {
                    value = static_cast<float>(value * scale + offset);
                }
            }
            const int stored = y + r;
            // The row number passed on counts from the north: of 100 south-up rows, stored row 89
            // is row 10.
            resampler.AddRow(southUp ? sourceHeight - 1 - stored : stored, row);
        }
    }
    return true;
}
