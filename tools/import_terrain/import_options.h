// The command line of import_terrain.
#pragma once

#include <string>

struct ImportOptions {
    std::string input;
    std::string output = "Data/Terrain.raw";
    bool force = false;
    bool stretch = false;
    bool fixedRange = false;
    double low = 0;
    double high = 0;
    // Headerless 16-bit raw: forced by --raw16 (with its size), or taken from
    // a .raw or .r16 name with the size inferred from a square length.
    bool raw16 = false;
    int rawWidth = 0;
    int rawHeight = 0;
    bool bigEndian = false;
    // --outside: what the voids that touch the border become; without it
    // they are filled like the others when small, else lowest.
    enum Outside { kFillSmall, kLowest, kHighest, kHeight } outside = kFillSmall;
    double outsideHeight = 0;  // metres, for kHeight
    bool allowNetwork = false;
    bool allowRawBands = false;
    bool help = false;
};

extern const char kImportUsage[];

// Fills options from the arguments after the program name; on a bad
// command line, error is one line saying what is wrong.
bool ParseImportOptions(int argc, const char* const* argv, ImportOptions& options,
                        std::string& error);
