#include "tools/import_terrain/raw16_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::string LowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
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

bool ReadRaw16(const std::string& path, int width, int height, bool bigEndian, ElevationGrid& grid,
               std::string& error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    const long long length = std::fseek(file.get(), 0, SEEK_END) == 0 ? std::ftell(file.get()) : -1;
    if (length < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::rewind(file.get());
    if (width == 0) {
        const long long side = std::llround(std::sqrt(length / 2.0));
        if (length < 8 || side * side * 2 != length) {
            error = path + " is " + std::to_string(length) +
                    " bytes, not square 16-bit raw (2 x N x N bytes); give --raw16 WIDTHxHEIGHT";
            return false;
        }
        width = height = static_cast<int>(side);
    } else if (static_cast<long long>(width) * height * 2 != length) {
        error = path + " is " + std::to_string(length) + " bytes, not " + std::to_string(width) +
                " x " + std::to_string(height) + " 16-bit samples (" +
                std::to_string(static_cast<long long>(width) * height * 2) + " bytes)";
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        error = "cannot read " + path + ": " +
                (std::ferror(file.get()) ? std::strerror(errno) : "file shrank while read");
        return false;
    }
    grid.width = width;
    grid.height = height;
    grid.heights.resize(bytes.size() / 2);
    for (size_t i = 0; i < grid.heights.size(); ++i) {
        const unsigned first = bytes[2 * i];
        const unsigned second = bytes[2 * i + 1];
        grid.heights[i] = static_cast<float>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    grid.sampleType = std::string("UInt16 raw, ") + (bigEndian ? "big" : "little") + "-endian";
    return true;
}
