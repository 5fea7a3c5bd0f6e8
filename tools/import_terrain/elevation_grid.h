// Heights as a reader delivers them to the import: one band of samples,
// north row first, with what is known of their size on the ground.
#pragma once

#include <string>
#include <vector>

struct ElevationGrid {
    int width = 0;
    int height = 0;
    // The size as stored, when the samples were read averaged down from it.
    int storedWidth = 0;
    int storedHeight = 0;
    // Row after row, x fastest; NaN marks a void (nodata).
    std::vector<float> heights;
    // Ground size of one sample across (x) and down (y) in metres; 1 and 1
    // with groundKnown false when the source has no georeferencing.
    double sampleWidth = 1;
    double sampleHeight = 1;
    bool groundKnown = false;
    // Degrees of longitude and latitude, with the latitude of the centre.
    bool geographic = false;
    double latitude = 0;
    // Metres per height unit, 0 when the unit is not known.
    double metresPerHeightUnit = 0;
    // Short descriptions for the summary.
    std::string sampleType;  // e.g. "Int16"
    std::string crs;         // empty when there is none
};
