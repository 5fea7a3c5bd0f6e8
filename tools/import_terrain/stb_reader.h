// 8- and 16-bit greyscale PNG and binary PGM (grey, or grey with alpha in a
// PNG, alpha 0 a void) through stb_image, for the build without GDAL.
#pragma once

#include <cstdio>
#include <string>

#include "tools/import_terrain/terrain_import.h"

// Whether the file starts as a PNG or a binary PGM does; reads its start,
// then goes back to it.
bool StartsAsPngOrPgm(std::FILE* file);

// Any other file is refused with a line that says what this build reads;
// path names the file in messages.
bool ReadWithStb(std::FILE* file, const std::string& path, ImportTarget& target,
                 std::string& error);
