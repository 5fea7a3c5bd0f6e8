// Whole files in and out, and paths quoted for a shell command line: for the
// tests that run the project's tools as processes on real files.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<unsigned char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A file of floats in the machine's own byte order.
inline std::vector<float> ReadFloats(const std::filesystem::path& path) {
    const std::vector<unsigned char> bytes = ReadBytes(path);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + values.size() * sizeof(float),
              reinterpret_cast<unsigned char*>(values.data()));
    return values;
}

inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
