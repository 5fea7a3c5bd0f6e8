// Band 1 of any raster GDAL opens (GeoTIFF, SRTM .hgt, ESRI ASCII grid,
// USGS DEM, 16-bit PNG, ... and their /vsizip/ forms).
#pragma once

#include <string>

#include "tools/import_terrain/elevation_grid.h"
#include "tools/import_terrain/progress.h"

bool ReadWithGdal(const std::string& path, ElevationGrid& grid, Progress& progress,
                  std::string& error);
