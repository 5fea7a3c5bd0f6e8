// Headerless unsigned 16-bit height files (game-engine heightmaps).
#pragma once

#include <string>

#include "tools/import_terrain/elevation_grid.h"

// Whether the name says 16-bit raw: a .raw or .r16 extension.
bool HasRaw16Name(const std::string& path);

// Reads width x height samples in the given byte order; a width of 0 takes
// the size from the file length, which must then be 2 n^2 bytes (n x n).
bool ReadRaw16(const std::string& path, int width, int height, bool bigEndian, ElevationGrid& grid,
               std::string& error);
