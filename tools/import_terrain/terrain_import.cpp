#include "tools/import_terrain/terrain_import.h"

#include <algorithm>
#include <cmath>

namespace {

struct Tap {
    int index;
    double weight;
};

// The source samples and weights behind each result sample along one axis.
std::vector<std::vector<Tap>> AxisTaps(double start, double length, int sourceCount, int side) {
    std::vector<std::vector<Tap>> taps(side);
    const double step = length / side;
    for (int o = 0; o < side; ++o) {
        if (step > 1) {
            // Area average: the overlap of [a, b) with each sample [i, i + 1).
            const double a = start + o * step;
            const double b = a + step;
            for (int i = std::max(0, static_cast<int>(std::floor(a)));
                 i < std::min(sourceCount, static_cast<int>(std::ceil(b))); ++i) {
                const double overlap = std::min(b, i + 1.0) - std::max(a, double(i));
                if (overlap > 0)
                    taps[o].push_back({i, overlap});
            }
        } else {
            // Bilinear between the sample centres around the result's centre.
            double centre = start + (o + 0.5) * step - 0.5;
            centre = std::clamp(centre, 0.0, sourceCount - 1.0);
            const int i = std::min(static_cast<int>(centre), sourceCount - 1);
            const double f = centre - i;
            taps[o].push_back({i, 1 - f});
            if (f > 0)
                taps[o].push_back({i + 1, f});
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
    window.width = std::min(double(grid.width), side / grid.sampleWidth);
    window.height = std::min(double(grid.height), side / grid.sampleHeight);
    window.x0 = (grid.width - window.width) / 2;
    window.y0 = (grid.height - window.height) / 2;
    return window;
}

std::vector<float> Resample(const ElevationGrid& grid, const SourceWindow& window, int side) {
    const auto columns = AxisTaps(window.x0, window.width, grid.width, side);
    const auto rows = AxisTaps(window.y0, window.height, grid.height, side);
    std::vector<float> result(static_cast<size_t>(side) * side);
    for (int oy = 0; oy < side; ++oy) {
        for (int ox = 0; ox < side; ++ox) {
            double sum = 0;
            double validWeight = 0;
            double totalWeight = 0;
            for (const Tap& row : rows[oy]) {
                const float* line =
                    grid.heights.data() + static_cast<size_t>(row.index) * grid.width;
                for (const Tap& column : columns[ox]) {
                    const double weight = row.weight * column.weight;
                    totalWeight += weight;
                    const float value = line[column.index];
                    if (std::isnan(value))
                        continue;
                    sum += weight * value;
                    validWeight += weight;
                }
            }
            result[static_cast<size_t>(oy) * side + ox] =
                validWeight >= 0.5 * totalWeight && validWeight > 0
                    ? static_cast<float>(sum / validWeight)
                    : NAN;
        }
    }
    return result;
}

FillCount FillVoids(std::vector<float>& heights, int side, int maxDistance) {
    const size_t count = heights.size();
    const auto neighbours = [side](size_t i, auto&& visit) {
        const int x = static_cast<int>(i % side);
        const int y = static_cast<int>(i / side);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if ((dx || dy) && nx >= 0 && ny >= 0 && nx < side && ny < side) {
                    visit(static_cast<size_t>(ny) * side + nx);
                }
            }
        }
    };
    // The pass that reaches each void: 0 for valid samples, kOpen for voids
    // not reached yet, kLeft for voids given up. Pass d sets each of its voids
    // to the mean of the neighbours set before it, so a void fills inwards
    // evenly from all sides.
    constexpr int kOpen = -1;
    constexpr int kLeft = -2;
    std::vector<int> pass(count, 0);
    std::vector<size_t> current;
    long long voids = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!std::isnan(heights[i]))
            continue;
        ++voids;
        bool besideValid = false;
        neighbours(i, [&](size_t n) { besideValid = besideValid || !std::isnan(heights[n]); });
        pass[i] = besideValid ? 1 : kOpen;
        if (besideValid)
            current.push_back(i);
    }
    std::vector<size_t> next;
    for (int distance = 1; distance <= maxDistance && !current.empty(); ++distance) {
        next.clear();
        for (size_t i : current) {
            double sum = 0;
            int valid = 0;
            neighbours(i, [&](size_t n) {
                if (pass[n] >= 0 && pass[n] < distance) {
                    sum += heights[n];
                    ++valid;
                }
                if (pass[n] == kOpen) {
                    pass[n] = distance + 1;
                    next.push_back(n);
                }
            });
            heights[i] = static_cast<float>(sum / valid);
        }
        current.swap(next);
    }
    // A void that is still open somewhere is outside the data's coverage or
    // too big to invent: all of it goes back to void. Every other void got a
    // height from at least the neighbour that reached it.
    FillCount fillCount;
    std::vector<size_t> stack;
    for (size_t start = 0; start < count; ++start) {
        if (pass[start] != kOpen && pass[start] <= maxDistance)
            continue;
        stack.assign(1, start);
        pass[start] = kLeft;
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            heights[i] = NAN;
            ++fillCount.left;
            neighbours(i, [&](size_t n) {
                if (pass[n] != 0 && pass[n] != kLeft) {
                    pass[n] = kLeft;
                    stack.push_back(n);
                }
            });
        }
    }
    fillCount.filled = voids - fillCount.left;
    return fillCount;
}

Quantised Quantise(const std::vector<float>& heights, bool fixedRange, double low, double high) {
    Quantised result;
    result.map.assign(heights.size(), 0);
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
    result.low = fixedRange ? low : lowest;
    result.high = fixedRange ? high : highest;
    const double span = result.high - result.low;
    for (size_t i = 0; i < heights.size(); ++i) {
        const float value = heights[i];
        if (std::isnan(value))
            continue;
        if (value < result.low || value > result.high)
            ++result.clamped;
        const double level = span > 0 ? (value - result.low) / span * 255 : 0;
        result.map[i] = static_cast<unsigned char>(std::lround(std::clamp(level, 0.0, 255.0)));
    }
    return result;
}
