// From rows of heights to the viewer's map: the ground-square crop, the
// resampling to side x side as the rows stream in, the filling of voids and
// the heights to 0..255. Shared by every reader of import_terrain and free
// of file and system calls, so that any front end (a browser build too) can
// feed it rows it decoded itself.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "terrain/map_format.h"
#include "tools/import_terrain/elevation_grid.h"

// Voids whose every sample lies within this many samples of the output
// from a valid one are filled; larger ones are left.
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

// The window resampled to side x side from rows given in any order: where a
// sample of the result covers more than one of the source, the
// area-weighted mean of the valid ones under it (edge samples by the part
// covered); where less, bilinear between the four around it. Voids take no
// weight; a result sample is a void (NaN) when less than half of its weight
// is valid. Memory: a float a result sample (two once a void is seen) and
// the source's row table, whatever the number of rows.
class Resampler {
  public:
    Resampler(int sourceWidth, int sourceHeight, const SourceWindow& window, int side);

    // The rows and columns that take part; others need not be read.
    int FirstRow() const { return firstRow_; }
    int EndRow() const { return endRow_; }
    int FirstColumn() const { return firstColumn_; }
    int EndColumn() const { return endColumn_; }

    // Source row y (north first): its samples from FirstColumn() to
    // EndColumn(), NaN for a void. Each row once; rows outside are ignored.
    void AddRow(int y, const float* samples);

    // The result, row after row; the resampler is spent.
    std::vector<float> Finish();

  private:
    struct Tap {
        int index;
        double weight;
    };
    int side_;
    int firstRow_ = 0;
    int endRow_ = 0;
    int firstColumn_ = 0;
    int endColumn_ = 0;
    // Per result column, its taps; per source row (from firstRow_), the
    // result rows it feeds, as offsets into rowTaps_.
    std::vector<std::vector<Tap>> columnTaps_;
    std::vector<double> columnTotal_;
    std::vector<double> rowTotal_;
    std::vector<std::size_t> rowStart_;
    std::vector<Tap> rowTaps_;
    std::vector<float> sum_;
    // The valid weight under each result sample; until the first void, it
    // is the row weight added so far times the column's.
    std::vector<float> valid_;
    std::vector<double> rowAdded_;
    std::vector<double> lineSum_;
    std::vector<double> lineValid_;
};

// Where a reader delivers: Start once the grid is described (the window is
// chosen and the resampler made), then the rows the resampler asks for.
class ImportTarget {
  public:
    ImportTarget(bool stretch, int side) : stretch_(stretch), side_(side) {}
    void Start(const ElevationGrid& grid);
    bool Started() const { return resampler_.has_value(); }
    Resampler& resampler() { return *resampler_; }
    const ElevationGrid& grid() const { return grid_; }
    const SourceWindow& window() const { return window_; }
    bool stretch() const { return stretch_; }
    int side() const { return side_; }

  private:
    bool stretch_;
    int side_;
    ElevationGrid grid_;
    SourceWindow window_;
    std::optional<Resampler> resampler_;
};

struct FillCount {
    long long filled = 0;
    long long left = 0;
    long long leftOnBorder = 0;  // of left, those in voids that touch the border
};

// Fills each connected void whose samples all lie within maxDistance of a
// valid sample (in king moves) with the smoothest surface that meets the
// heights and slopes around it: the thin plate (biharmonic), the membrane
// (harmonic) along the border, found by relaxation from coarse grids to
// fine in a fixed number of sweeps, so in bounded time. Voids that touch
// the border are filled only with fillBorder. Every other void is left NaN.
FillCount FillVoids(std::vector<float>& heights, int side, int maxDistance, bool fillBorder);

// The height given to the voids left: the lowest or highest level, or a height.
struct VoidRule {
    enum Kind { kLowest, kHighest, kHeight } kind = kLowest;
    double height = 0;  // for kHeight, in the heights' units
};

struct Quantised {
    std::vector<unsigned char> map;
    double low = 0;
    double high = 0;
    long long clamped = 0;
    bool valid = false;  // false when there was no valid sample
    // The own range of the valid samples, whatever range was given.
    double lowest = 0;
    double highest = 0;
};

// Heights to 0..255: low..high is the exact range of the valid samples, or
// the given one when fixed (heights outside it clamp and are counted). Voids
// take the level the rule gives.
Quantised Quantise(const std::vector<float>& heights, bool fixedRange, double low, double high,
                   const VoidRule& voids);
