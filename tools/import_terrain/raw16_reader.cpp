/*
 * Reads headerless unsigned 16-bit samples and hands them to the target's resampler row by row.
 * The size is given or inferred from the file length, then the grid is passed to Start, and only
 * then is the resampler asked which rows and columns it wants. The file is read strictly forwards,
 * in pieces of about a megabyte, so a pipe works when the size is given.
 */
#include "tools/import_terrain/raw16_reader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Bytes read at once, at least a row.
constexpr long long kPieceBytes = 1 << 20;

std::string LowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "maps.raw/site" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

}  // namespace

bool HasRaw16Name(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return extension == ".raw" || extension == ".r16";
}

bool ReadRaw16(std::FILE* file, const std::string& path, long long length, int width, int height,
               bool bigEndian, ImportTarget& target, std::string& error) {
    // A width of 0 means no size was given. A length of 2101250 bytes is 1050625 samples, so N is
    // 1025; multiplying back exactly rejects lengths that the rounded root only comes near.
    if (width == 0) {
        const long long side = std::llround(std::sqrt(length / 2.0));
        if (length < 8 || side * side * 2 != length || side > 1000000) {
            error = path + " is " + std::to_string(length) +
                    " bytes, not square 16-bit raw (2 x N x N bytes); give --raw16 WIDTHxHEIGHT";
            return false;
        }
        width = height = static_cast<int>(side);
    } else if (length >= 0 && static_cast<long long>(width) * height * 2 != length) {
        // A negative length, as for a pipe, skips this check; too little data then shows as a
        // short read below.
        error = path + " is " + std::to_string(length) + " bytes, not " + std::to_string(width) +
                " x " + std::to_string(height) + " 16-bit samples (" +
                std::to_string(static_cast<long long>(width) * height * 2) + " bytes)";
        return false;
    }
    ElevationGrid grid;
    grid.width = width;
    grid.height = height;
    grid.sampleType = std::string("UInt16 raw, ") + (bigEndian ? "big" : "little") + "-endian";
    target.Start(grid);
    Resampler& resampler = target.resampler();

    // Rows before the window are read past, rows after it not read.
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    const long long first = resampler.FirstRow();
    // Whole rows only: 1025 samples take 2050 bytes, so 511 rows fit in a piece. A row longer than
    // a piece is read alone.
    const int rowsAtOnce = static_cast<int>(std::max<long long>(1, kPieceBytes / rowBytes));
    std::vector<unsigned char> bytes(rowBytes * rowsAtOnce);
    std::vector<float> row(width);
    // Reads and drops the leading rows instead of seeking, which a pipe cannot do.
    for (long long skipped = 0; skipped < first;) {
        const size_t rows = static_cast<size_t>(std::min<long long>(rowsAtOnce, first - skipped));
        if (std::fread(bytes.data(), rowBytes, rows, file) != rows) {
            error = "cannot read " + path + ": " +
                    (std::ferror(file) ? std::strerror(errno) : "file shrank while read");
            return false;
        }
        skipped += static_cast<long long>(rows);
    }
    const int x0 = resampler.FirstColumn();
    for (int y = static_cast<int>(first); y < resampler.EndRow(); y += rowsAtOnce) {
        // The last piece is cut at the window's end, so a short read always means missing data or
        // an error.
        const size_t rows = static_cast<size_t>(std::min(rowsAtOnce, resampler.EndRow() - y));
        if (std::fread(bytes.data(), rowBytes, rows, file) != rows) {
            error = "cannot read " + path + ": " +
                    (std::ferror(file) ? std::strerror(errno) : "file shrank while read");
            return false;
        }
        for (size_t r = 0; r < rows; ++r) {
            const unsigned char* line = bytes.data() + r * rowBytes;
            for (int x = x0; x < resampler.EndColumn(); ++x) {
                const unsigned first8 = line[2 * x];
                const unsigned second8 = line[2 * x + 1];
                // row starts at the window's first column, not the file's. The bytes 1 and 2 make
                // 258 in big-endian order and 513 in little-endian.
                row[x - x0] =
                    static_cast<float>(bigEndian ? first8 << 8 | second8 : second8 << 8 | first8);
            }
            // The row number counts from the top of the source, not of the window.
            resampler.AddRow(y + static_cast<int>(r), row.data());
        }
    }
    return true;
}
