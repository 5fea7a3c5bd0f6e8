// The terrain's heights: one 1024 x 1024 grid of unsigned bytes, its file
// loader and its sampler.
#pragma once

#include "terrain/map_format.h"

static_assert((kMapSize & (kMapSize - 1)) == 0, "the sampler's wrap is a mask");

// Reads up to byteCount bytes of the raw file at path into destination and
// reports a missing or unreadable file in a message box. A short file fills
// only the start of destination; the rest keeps what it held.
void LoadHeightFile(const char* path, int byteCount, unsigned char* destination);

// The height at (x, z), each coordinate wrapped into 0..kMapSize - 1, so the
// far edge (1024) repeats the near one and no coordinate reaches outside the
// map. A null map reads as flat 0. Inline: the renderer calls it twice per
// vertex.
inline int SampleHeight(const unsigned char* data, int x, int z) {
    x &= kMapSize - 1;
    z &= kMapSize - 1;
    if (!data) {
        return 0;
    }
    return data[x + z * kMapSize];
}
