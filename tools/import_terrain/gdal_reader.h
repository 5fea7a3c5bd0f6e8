// Band 1 of any raster GDAL opens (GeoTIFF, COG, SRTM .hgt, ESRI ASCII grid,
// USGS DEM, ENVI, 16-bit PNG, VRT mosaics, ... and their /vsizip/ forms),
// streamed strip by strip from the overview the map needs, voids from
// GDAL's mask band. Nothing on the network and no VRT raw band is touched
// unless allowed.
#pragma once

#include <string>

#include "tools/import_terrain/progress.h"
#include "tools/import_terrain/terrain_import.h"

struct GdalAccess {
    bool network = false;
    bool rawBands = false;
};

// Whether some GDAL driver takes the file as a raster.
bool GdalIdentifies(const std::string& path, const GdalAccess& access);

bool ReadWithGdal(const std::string& path, const GdalAccess& access, ImportTarget& target,
                  Progress& progress, std::string& error);
