// From a grid of heights to the viewer's map: the ground-square crop, the
// resampling to 1024 x 1024, the filling of small voids and the heights to
// 0..255. Shared by every reader of import_terrain.
#pragma once

#include <vector>

#include "terrain/map_format.h"
#include "tools/import_terrain/elevation_grid.h"

// Voids that onion-peel filling closes within this many passes (samples of
// the output) are filled; larger ones are left whole.
constexpr int kFillDistance = 64;

// A window of the source in samples, fractional: x0..x0 + width across.
struct SourceWindow {
    double x0 = 0;
    double y0 = 0;
    double width = 0;
    double height = 0;
};

// The whole grid with stretch; otherwise its centre square on the ground
// (in samples, square only when the samples are).
SourceWindow ChooseWindow(const ElevationGrid& grid, bool stretch);

// The window resampled to side x side: where a sample of the result covers
// more than one of the source, the area-weighted mean of the valid ones
// under it; where less, bilinear between the four around it. Voids take no
// weight; a result sample is a void (NaN) when less than half of its weight
// is valid.
std::vector<float> Resample(const ElevationGrid& grid, const SourceWindow& window, int side);

struct FillCount {
    long long filled = 0;
    long long left = 0;
};

// Fills each connected void that closes within maxDistance passes of
// onion peeling (each pass sets the voids beside valid samples to the mean
// of those samples); any larger void is left as it was.
FillCount FillVoids(std::vector<float>& heights, int side, int maxDistance);

struct Quantised {
    std::vector<unsigned char> map;
    double low = 0;
    double high = 0;
    long long clamped = 0;
    bool valid = false;  // false when there was no valid sample
};

// Heights to 0..255: low..high is the exact range of the valid samples, or
// the given one when fixed (heights outside it clamp and are counted). Voids
// become 0, the lowest height.
Quantised Quantise(const std::vector<float>& heights, bool fixedRange, double low, double high);
