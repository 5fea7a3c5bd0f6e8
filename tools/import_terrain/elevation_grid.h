// What a reader knows of its heights before it delivers them to the
// resampler: the size, and what is known of the samples on the ground.
#pragma once

#include <string>

struct ElevationGrid {
    // The samples the reader delivers, north row first.
    int width = 0;
    int height = 0;
    // The size as stored, when the reader delivers an overview of it.
    int storedWidth = 0;
    int storedHeight = 0;
    // Ground size of one delivered sample across (x) and down (y) in metres;
    // 1 and 1 with groundKnown false when the source has no georeferencing.
    double sampleWidth = 1;
    double sampleHeight = 1;
    bool groundKnown = false;
    // Degrees of longitude and latitude, with the latitude of the centre.
    bool geographic = false;
    double latitude = 0;
    // Metres per height unit, 0 when the unit is not known; heightUnit names
    // it, and unitAssumed says the file gave none and this was guessed.
    double metresPerHeightUnit = 0;
    std::string heightUnit;
    bool unitAssumed = false;
    // Short descriptions for the summary.
    std::string sampleType;  // e.g. "Int16"
    std::string crs;         // empty when there is none
};
