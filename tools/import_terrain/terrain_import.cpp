/*
 * Turns rows of source heights into a square map of bytes. ImportTarget chooses the crop and makes
 * a Resampler, which spreads each arriving row over the result rows it feeds, so the source is not
 * held here whole. FillVoids solves for a smooth surface across the voids that are small enough,
 * working on a pyramid of grids from coarse to fine. Quantise scales heights to 0..255. NaN marks
 * a void in the heights that pass between these steps.
 */
#include "tools/import_terrain/terrain_import.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Weights are not normalised: they are overlaps in source samples when shrinking and fractions
// that add up to 1 when enlarging. Users therefore keep the total for each result sample.
struct AxisTap {
    int result;
    int index;
    double weight;
};

// The source samples and weights behind each result sample along one axis,
// result after result.
std::vector<AxisTap> AxisTaps(double start, double length, int sourceCount, int side) {
    std::vector<AxisTap> taps;
    const double step = length / side;
    for (int o = 0; o < side; ++o) {
        // With a start of 0 and a step of 2.5, result 1 covers [2.5, 5) and takes samples 2, 3 and
        // 4 with weights 0.5, 1 and 1.
        if (step > 1) {
            // Area average: the overlap of [a, b) with each sample [i, i + 1).
            const double a = start + o * step;
            const double b = a + step;
            for (int i = std::max(0, static_cast<int>(std::floor(a)));
                 i < std::min(sourceCount, static_cast<int>(std::ceil(b))); ++i) {
                const double overlap = std::min(b, i + 1.0) - std::max(a, double(i));
                if (overlap > 0)
                    taps.push_back({o, i, overlap});
            }
        } else {
            // Bilinear between the sample centres around the result's centre.
            double centre = start + (o + 0.5) * step - 0.5;
            // At the edges the centre can fall outside the outermost sample centres. With a start
            // of 0 and a step of 0.5, result 0 has centre -0.25, clamped to 0, so it takes sample
            // 0 alone; result 1 has centre 0.25 and takes samples 0 and 1 with weights 0.75 and
            // 0.25.
            centre = std::clamp(centre, 0.0, sourceCount - 1.0);
            const int i = std::min(static_cast<int>(centre), sourceCount - 1);
            const double f = centre - i;
            taps.push_back({o, i, 1 - f});
            // The clamp makes f zero at the last sample, so i + 1 stays inside the source.
            if (f > 0)
                taps.push_back({o, i + 1, f});
        }
    }
    return taps;
}

}  // namespace

SourceWindow ChooseWindow(const ElevationGrid& grid, bool stretch) {
    SourceWindow window{0, 0, double(grid.width), double(grid.height)};
    if (stretch)
        return window;
    const double groundWidth = grid.width * grid.sampleWidth;
    const double groundHeight = grid.height * grid.sampleHeight;
    const double side = std::min(groundWidth, groundHeight);
    // For 3600 x 3600 samples, each 20 wide and 30 high on the ground, side is 72000: the window
    // is 3600 x 2400 samples with y0 = 600. The min keeps rounding in the division from pushing
    // the window past the grid.
    window.width = std::min(double(grid.width), side / grid.sampleWidth);
    window.height = std::min(double(grid.height), side / grid.sampleHeight);
    window.x0 = (grid.width - window.width) / 2;
    window.y0 = (grid.height - window.height) / 2;
    return window;
}

// Prepares all weights up front, so that AddRow only multiplies and adds. The side must be at
// least 1 and the window must overlap the source, as both tap lists are taken to have a first and
// a last entry.
Resampler::Resampler(int sourceWidth, int sourceHeight, const SourceWindow& window, int side)
    : side_(side) {
    const std::vector<AxisTap> columns = AxisTaps(window.x0, window.width, sourceWidth, side);
    const std::vector<AxisTap> rows = AxisTaps(window.y0, window.height, sourceHeight, side);
    // Taps come in rising source order, so the first and last ones bound the samples needed.
    firstColumn_ = columns.front().index;
    endColumn_ = columns.back().index + 1;
    firstRow_ = rows.front().index;
    endRow_ = rows.back().index + 1;
    columnTaps_.resize(side);
    columnTotal_.assign(side, 0);
    for (const AxisTap& tap : columns) {
        // Stored relative to firstColumn_, because the samples given to AddRow begin at that
        // column.
        columnTaps_[tap.result].push_back({tap.index - firstColumn_, tap.weight});
        columnTotal_[tap.result] += tap.weight;
    }
    // Taps come result by result with rising source rows; grouped by source
    // row instead, each row is spread as it arrives.
    rowTotal_.assign(side, 0);
    // A counting sort: count the taps of each source row one slot late, then add up. Counts of 2,
    // 1 and 3 become starts 0, 2, 3, 6, so the second row owns the tap at offset 2 only. The extra
    // slot gives the last row its end.
    rowStart_.assign(static_cast<size_t>(endRow_ - firstRow_) + 1, 0);
    for (const AxisTap& tap : rows) {
        ++rowStart_[tap.index - firstRow_ + 1];
        rowTotal_[tap.result] += tap.weight;
    }
    for (size_t i = 1; i < rowStart_.size(); ++i)
        rowStart_[i] += rowStart_[i - 1];
    rowTaps_.resize(rows.size());
    // Write positions are a copy, so that rowStart_ keeps the starts that AddRow needs.
    std::vector<size_t> next(rowStart_.begin(), rowStart_.end() - 1);
    for (const AxisTap& tap : rows)
        rowTaps_[next[tap.index - firstRow_]++] = {tap.result, tap.weight};
    sum_.assign(static_cast<size_t>(side) * side, 0);
    rowAdded_.assign(side, 0);
    lineSum_.resize(side);
    lineValid_.resize(side);
}

// Reduces the source row to side_ weighted sums once, then adds these to every result row it
// feeds. Adding a row twice would count its weight twice.
void Resampler::AddRow(int y, const float* samples) {
    if (y < firstRow_ || y >= endRow_)
        return;
    bool voids = false;
    for (int o = 0; o < side_; ++o) {
        double sum = 0;
        double valid = 0;
        for (const Tap& tap : columnTaps_[o]) {
            const float value = samples[tap.index];
            // A void adds neither height nor weight, so it does not pull the mean towards zero.
            if (std::isnan(value)) {
                voids = true;
                continue;
            }
            sum += tap.weight * value;
            valid += tap.weight;
        }
        lineSum_[o] = sum;
        lineValid_[o] = valid;
    }
    // At the first void the weights so far are written out in full: until now every sample was
    // valid, so each is a product of row and column weight. This must happen before the loop below
    // adds the current row to rowAdded_, or that row would count twice.
    if (voids && valid_.empty()) {
        valid_.resize(sum_.size());
        for (int oy = 0; oy < side_; ++oy) {
            for (int ox = 0; ox < side_; ++ox)
                valid_[static_cast<size_t>(oy) * side_ + ox] =
                    static_cast<float>(rowAdded_[oy] * columnTotal_[ox]);
        }
    }
    const size_t row = static_cast<size_t>(y - firstRow_);
    for (size_t t = rowStart_[row]; t < rowStart_[row + 1]; ++t) {
        const Tap& tap = rowTaps_[t];
        rowAdded_[tap.index] += tap.weight;
        float* sum = sum_.data() + static_cast<size_t>(tap.index) * side_;
        for (int o = 0; o < side_; ++o)
            sum[o] += static_cast<float>(tap.weight * lineSum_[o]);
        if (valid_.empty())
            continue;
        float* valid = valid_.data() + static_cast<size_t>(tap.index) * side_;
        for (int o = 0; o < side_; ++o)
            valid[o] += static_cast<float>(tap.weight * lineValid_[o]);
    }
}

// Divides each sum by the weight that was valid, not by the full weight, so voids do not lower the
// mean. Rows that were not added count as missing weight, just as voids do.
std::vector<float> Resampler::Finish() {
    // The means replace the sums where they are kept.
    for (int oy = 0; oy < side_; ++oy) {
        for (int ox = 0; ox < side_; ++ox) {
            const size_t i = static_cast<size_t>(oy) * side_ + ox;
            const double total = rowTotal_[oy] * columnTotal_[ox];
            const double valid = valid_.empty() ? rowAdded_[oy] * columnTotal_[ox] : valid_[i];
            // With a total weight of 4, a valid weight of 2 gives a height and 1.9 gives NaN. The
            // small tolerance keeps an exact half from failing through rounding in the float sums.
            sum_[i] = valid > 0 && valid >= 0.5 * total * (1 - 1e-6)
                          ? static_cast<float>(sum_[i] / valid)
                          : NAN;
        }
    }
    valid_ = std::vector<float>();
    // A member is not moved from by a plain return; without the move the whole grid would be
    // copied.
    return std::move(sum_);
}

// Calling this again replaces the resampler and drops whatever rows it had gathered.
void ImportTarget::Start(const ElevationGrid& grid) {
    grid_ = grid;
    window_ = ChooseWindow(grid, stretch_);
    resampler_.emplace(grid.width, grid.height, window_, side_);
}

namespace {

enum : uint8_t { kKnown, kUnknown, kExcluded };

// One grid of the fill's pyramid: each cell known (a height), unknown (to
// be solved) or excluded (neither, taking no part).
struct FillLevel {
    int width = 0;
    int height = 0;
    std::vector<float> value;
    std::vector<uint8_t> state;
    // Indices of the unknown cells in rising order, so that sweeps visit only these, row by row.
    std::vector<size_t> unknowns;
};

// Halves the grid, rounding up: a width of 5 becomes 3, and the last column then has children in
// one column only.
FillLevel Coarser(const FillLevel& fine) {
    FillLevel coarse;
    coarse.width = (fine.width + 1) / 2;
    coarse.height = (fine.height + 1) / 2;
    const size_t count = static_cast<size_t>(coarse.width) * coarse.height;
    coarse.value.assign(count, 0);
    // A cell whose children are all excluded keeps this state.
    coarse.state.assign(count, kExcluded);
    for (int y = 0; y < coarse.height; ++y) {
        for (int x = 0; x < coarse.width; ++x) {
            double sum = 0;
            int known = 0;
            bool unknown = false;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const int fx = 2 * x + dx;
                    const int fy = 2 * y + dy;
                    if (fx >= fine.width || fy >= fine.height)
                        continue;
                    const size_t f = static_cast<size_t>(fy) * fine.width + fx;
                    if (fine.state[f] == kKnown) {
                        sum += fine.value[f];
                        ++known;
                    }
                    unknown = unknown || fine.state[f] == kUnknown;
                }
            }
            const size_t c = static_cast<size_t>(y) * coarse.width + x;
            // Known only when no child is unknown, so that a known cell's
            // height is that of its centre.
            if (known > 0 && !unknown) {
                coarse.state[c] = kKnown;
                coarse.value[c] = static_cast<float>(sum / known);
            } else if (unknown) {
                // Its value stays 0 only until FillVoids or Prolong gives it a starting height.
                coarse.state[c] = kUnknown;
                coarse.unknowns.push_back(c);
            }
        }
    }
    return coarse;
}

// Gauss-Seidel over-relaxation of the unknown cells towards the thin-plate
// (biharmonic) surface, which carries the slopes around a void across it;
// a cell whose 13-sample stencil reaches past the grid or into excluded
// cells relaxes towards the mean of its four neighbours instead (the
// membrane, with a free edge where one is missing).
void Relax(FillLevel& level, int sweeps, double omega) {
    const int w = level.width;
    const int h = level.height;
    const auto at = [&](int x, int y) { return static_cast<size_t>(y) * w + x; };
    const auto part = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && level.state[at(x, y)] != kExcluded;
    };
    // Whether each unknown cell's stencil is whole, once.
    std::vector<uint8_t> plate(level.unknowns.size());
    for (size_t k = 0; k < level.unknowns.size(); ++k) {
        const size_t i = level.unknowns[k];
        const int x = static_cast<int>(i % w);
        const int y = static_cast<int>(i / w);
        // The stencil reaches two cells each way, so the outer two rows and columns cannot have a
        // whole one.
        bool whole = x >= 2 && y >= 2 && x + 2 < w && y + 2 < h;
        for (int dy = -2; whole && dy <= 2; ++dy) {
            for (int dx = -2; whole && dx <= 2; ++dx) {
                // A diamond of twelve neighbours around the centre.
                if (std::abs(dx) + std::abs(dy) <= 2 && (dx || dy))
                    whole = level.state[at(x + dx, y + dy)] != kExcluded;
            }
        }
        plate[k] = whole;
    }
    float* v = level.value.data();
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        // Values change in place, so later cells in a sweep already use the new heights of earlier
        // ones.
        for (size_t k = 0; k < level.unknowns.size(); ++k) {
            const size_t i = level.unknowns[k];
            double target = 0;
            if (plate[k]) {
                const double sides = v[i - 1] + v[i + 1] + v[i - w] + v[i + w];
                const double corners = v[i - w - 1] + v[i - w + 1] + v[i + w - 1] + v[i + w + 1];
                const double far = v[i - 2] + v[i + 2] + v[i - 2 * w] + v[i + 2 * w];
                // The weights add up to 8 * 4 - 2 * 4 - 4 = 20, so level ground is kept:
                // neighbours all at 5 give (160 - 40 - 20) / 20 = 5. An even slope is kept too.
                target = (8 * sides - 2 * corners - far) / 20;
            } else {
                const int x = static_cast<int>(i % w);
                const int y = static_cast<int>(i / w);
                double sum = 0;
                int n = 0;
                const auto take = [&](int nx, int ny) {
                    if (part(nx, ny)) {
                        sum += v[at(nx, ny)];
                        ++n;
                    }
                };
                take(x - 1, y);
                take(x + 1, y);
                take(x, y - 1);
                take(x, y + 1);
                // With no neighbour taking part, the cell keeps its starting height.
                if (n == 0)
                    continue;
                target = sum / n;
            }
            // Steps past the target to converge faster: with omega 1.8, a cell at 10 with target
            // 20 goes to 28. Omega must stay below 2, or the sweeps do not settle.
            v[i] += static_cast<float>(omega * (target - v[i]));
        }
    }
}

// Starts the unknown cells of fine bilinearly from the coarser grid.
void Prolong(const FillLevel& coarse, FillLevel& fine) {
    // The coarse grid must be relaxed first, as its heights are the starting point here.
    for (size_t i : fine.unknowns) {
        const int x = static_cast<int>(i % fine.width);
        const int y = static_cast<int>(i / fine.width);
        // Maps cell centre to cell centre: fine x = 3 gives 1.25, a quarter of the way from coarse
        // cell 1 to cell 2.
        const double cx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, coarse.width - 1.0);
        const double cy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, coarse.height - 1.0);
        const int x0 = static_cast<int>(cx);
        const int y0 = static_cast<int>(cy);
        double sum = 0;
        double weight = 0;
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                const int px = std::min(x0 + dx, coarse.width - 1);
                const int py = std::min(y0 + dy, coarse.height - 1);
                const size_t c = static_cast<size_t>(py) * coarse.width + px;
                const double w = (dx ? cx - x0 : 1 - (cx - x0)) * (dy ? cy - y0 : 1 - (cy - y0));
                // Excluded cells are left out and the sum is divided by the weight that remains.
                if (coarse.state[c] != kExcluded && w > 0) {
                    sum += w * coarse.value[c];
                    weight += w;
                }
            }
        }
        // The coarse cell covering i is not excluded, since Coarser marks a cell with an unknown
        // child unknown.
        const size_t parent = static_cast<size_t>(y / 2) * coarse.width + x / 2;
        fine.value[i] = weight > 0 ? static_cast<float>(sum / weight) : coarse.value[parent];
    }
}

// Sweeps on the finest grid; each coarser grid gets twice as many as the
// one above it (a quarter of the cells), up to kMostSweeps.
constexpr int kFinestSweeps = 10;
constexpr int kMostSweeps = 400;
constexpr double kOmega = 1.8;

}  // namespace

// Measures how deep each void reaches, decides for each connected void whether to fill it, then
// solves all chosen voids together. heights must hold side * side samples, and stays unchanged
// until the last loop, because NaN in it identifies the voids.
FillCount FillVoids(std::vector<float>& heights, int side, int maxDistance, bool fillBorder) {
    const size_t count = heights.size();
    // Visits up to eight neighbours. Both the distances and the connected voids use it, so voids
    // that touch only at a corner count as one.
    const auto forNeighbours = [side](size_t i, auto&& visit) {
        const int x = static_cast<int>(i % side);
        const int y = static_cast<int>(i / side);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if ((dx || dy) && nx >= 0 && ny >= 0 && nx < side && ny < side)
                    visit(static_cast<size_t>(ny) * side + nx);
            }
        }
    };
    if (std::none_of(heights.begin(), heights.end(), [](float v) { return std::isnan(v); }))
        return FillCount();
    // The distance of each void from the nearest valid sample, breadth first.
    std::vector<int> distance(count, INT_MAX);
    std::vector<uint32_t> queue;
    for (size_t i = 0; i < count; ++i) {
        if (!std::isnan(heights[i])) {
            distance[i] = 0;
            queue.push_back(static_cast<uint32_t>(i));
        }
    }
    // Read by index, since the queue grows inside the loop. A cell enters once, when its distance
    // stops being INT_MAX. With no valid sample the queue is empty and every distance stays
    // INT_MAX.
    for (size_t head = 0; head < queue.size(); ++head) {
        const size_t i = queue[head];
        forNeighbours(i, [&](size_t n) {
            if (distance[n] == INT_MAX) {
                distance[n] = distance[i] + 1;
                queue.push_back(static_cast<uint32_t>(n));
            }
        });
    }
    queue = std::vector<uint32_t>();

    // Each connected void whole: filled when all of it is near enough (and
    // it keeps off the border unless that is filled too), else left.
    FillLevel finest;
    finest.width = finest.height = side;
    finest.value.assign(heights.begin(), heights.end());
    // Voids start as known too; until visited they are told apart by the NaN in heights.
    finest.state.assign(count, kKnown);
    FillCount fillCount;
    std::vector<size_t> component;
    std::vector<size_t> stack;
    constexpr uint8_t kSeen = 3;
    for (size_t start = 0; start < count; ++start) {
        if (finest.state[start] != kKnown || !std::isnan(heights[start]))
            continue;
        component.clear();
        stack.assign(1, start);
        finest.state[start] = kSeen;
        int farthest = 0;
        bool border = false;
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            component.push_back(i);
            farthest = std::max(farthest, distance[i]);
            const int x = static_cast<int>(i % side);
            const int y = static_cast<int>(i / side);
            border = border || x == 0 || y == 0 || x == side - 1 || y == side - 1;
            forNeighbours(i, [&](size_t n) {
                if (finest.state[n] == kKnown && std::isnan(heights[n])) {
                    // Marked when pushed, not when popped, so that a cell reached from several
                    // neighbours is stacked once.
                    finest.state[n] = kSeen;
                    stack.push_back(n);
                }
            });
        }
        // The deepest sample decides for the whole void: with maxDistance 64, a void reaching 64
        // can be filled and one reaching 65 is left entirely.
        const bool fill = farthest <= maxDistance && (fillBorder || !border);
        for (size_t i : component) {
            // The value of either kind is still NaN here. Unknown cells get a height before they
            // are relaxed; excluded ones keep NaN, so code must check the state before reading a
            // value.
            finest.state[i] = fill ? kUnknown : kExcluded;
            if (fill)
                finest.unknowns.push_back(i);
        }
        if (fill) {
            fillCount.filled += static_cast<long long>(component.size());
        } else {
            fillCount.left += static_cast<long long>(component.size());
            if (border)
                fillCount.leftOnBorder += static_cast<long long>(component.size());
        }
    }
    distance = std::vector<int>();
    if (finest.unknowns.empty())
        return fillCount;
    // Voids were gathered one after another in stack order; sorting restores row order for the
    // sweeps.
    std::sort(finest.unknowns.begin(), finest.unknowns.end());

    std::vector<FillLevel> levels;
    levels.push_back(std::move(finest));
    // A side of 1024 gives ten grids, from 1024 down to 2. Wide voids are mostly solved on the
    // small grids, where a few sweeps cross them.
    while (levels.back().width > 2 && !levels.back().unknowns.empty())
        levels.push_back(Coarser(levels.back()));
    // The coarsest grid starts at the mean of its known cells.
    FillLevel& coarsest = levels.back();
    double sum = 0;
    long long known = 0;
    for (size_t i = 0; i < coarsest.value.size(); ++i) {
        if (coarsest.state[i] == kKnown) {
            sum += coarsest.value[i];
            ++known;
        }
    }
    // Without a known cell the start is 0, and known cells on finer grids bring in the heights.
    for (size_t i : coarsest.unknowns)
        coarsest.value[i] = static_cast<float>(known ? sum / known : 0);
    for (size_t k = levels.size(); k-- > 0;) {
        if (k + 1 < levels.size())
            Prolong(levels[k + 1], levels[k]);
        // Grid 0 gets 10 sweeps, grid 5 gets 320, and from grid 6 on the cap of 400 holds.
        // Limiting the shift to 16 keeps the product within an int.
        const int sweeps = std::min(kMostSweeps, kFinestSweeps << std::min<size_t>(k, 16));
        Relax(levels[k], sweeps, kOmega);
    }
    // Only filled samples are written back, so valid heights stay exactly as given.
    for (size_t i : levels.front().unknowns)
        heights[i] = levels.front().value[i];
    return fillCount;
}

Quantised Quantise(const std::vector<float>& heights, bool fixedRange, double low, double high,
                   const VoidRule& voids) {
    Quantised result;
    result.map.assign(heights.size(), 0);
    // Starting from the infinities leaves lowest above highest when every sample is NaN, which is
    // how the lack of valid samples is detected.
    double lowest = INFINITY;
    double highest = -INFINITY;
    for (float value : heights) {
        if (std::isnan(value))
            continue;
        lowest = std::min(lowest, double(value));
        highest = std::max(highest, double(value));
    }
    result.valid = lowest <= highest;
    if (!result.valid)
        return result;
    result.lowest = lowest;
    result.highest = highest;
    result.low = fixedRange ? low : lowest;
    result.high = fixedRange ? high : highest;
    const double span = result.high - result.low;
    const auto level = [&](double value) {
        // With a range of 100 to 600, a height of 350 scales to 127.5 and rounds to 128. A flat
        // range gives level 0 instead of a division by zero.
        const double scaled = span > 0 ? (value - result.low) / span * 255 : 0;
        return static_cast<unsigned char>(std::lround(std::clamp(scaled, 0.0, 255.0)));
    };
    // A void height goes through the same scale and clamps to its ends, but is not counted in
    // clamped.
    const unsigned char voidLevel = voids.kind == VoidRule::kHighest  ? 255
                                    : voids.kind == VoidRule::kHeight ? level(voids.height)
                                                                      : 0;
    for (size_t i = 0; i < heights.size(); ++i) {
        const float value = heights[i];
        if (std::isnan(value)) {
            result.map[i] = voidLevel;
            continue;
        }
        // Can only count with a fixed range; otherwise the bounds are the extremes of these same
        // heights.
        if (value < result.low || value > result.high)
            ++result.clamped;
        result.map[i] = level(value);
    }
    return result;
}
