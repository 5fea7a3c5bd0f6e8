// Headerless unsigned 16-bit height files (game-engine heightmaps), read in
// pieces of bounded size however large the file.
#pragma once

#include <cstdio>
#include <string>

#include "tools/import_terrain/terrain_import.h"

// Whether the name says 16-bit raw: a .raw or .r16 extension.
bool HasRaw16Name(const std::string& path);

// Reads width x height samples in the given byte order from file (named
// path in messages), length bytes long (-1: a pipe, read as far as the size
// says); a width of 0 takes the size from the length, which must then be
// 2 n^2 bytes (n x n).
bool ReadRaw16(std::FILE* file, const std::string& path, long long length, int width, int height,
               bool bigEndian, ImportTarget& target, std::string& error);
