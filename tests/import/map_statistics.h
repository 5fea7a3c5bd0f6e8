// How closely an imported map follows a float reference of the same land.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

// Pearson correlation over the samples where the reference is a number.
inline double Correlation(const std::vector<unsigned char>& map,
                          const std::vector<float>& reference) {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < map.size() && i < reference.size(); ++i) {
        if (std::isnan(reference[i]))
            continue;
        const double x = map[i];
        const double y = reference[i];
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    return (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
}
