// 8- and 16-bit greyscale PNG and binary PGM through stb_image, for the
// build without GDAL.
#pragma once

#include <string>

#include "tools/import_terrain/elevation_grid.h"

// Whether the file starts as a PNG or a binary PGM does.
bool IsPngOrPgm(const std::string& path);

// Any other file is refused with a line that says what this build reads.
bool ReadWithStb(const std::string& path, ElevationGrid& grid, std::string& error);
