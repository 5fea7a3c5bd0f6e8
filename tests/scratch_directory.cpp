/*
 * Makes the directory in the constructor and undoes it in the destructor; the writers in between
 * build their paths from path_, not from the working directory.
 */
#include "tests/scratch_directory.h"

#include <cstdio>
#include <random>
#include <stdexcept>

ScratchDirectory::ScratchDirectory() {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 names(seed());
    // create_directory is false for a name that exists: then try another.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path candidate =
            temporary / ("zemt-test-" + std::to_string(names()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
        }
    }
    if (path_.empty()) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    std::filesystem::create_directory(path_ / "Data");
    // Saved before the change, since the destructor has to return there.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

// Leaves the directory before removing it, because some systems refuse to delete a working
// directory. Errors are dropped, since an exception leaving a destructor would end the program.
ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::WriteFile(const std::string& name,
                                 const std::vector<unsigned char>& bytes) const {
    std::FILE* file = std::fopen((path_ / name).string().c_str(), "wb");
    if (!file) {
        throw std::runtime_error("cannot create " + name);
    }
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closed even after a short write, and checked, because buffered bytes may fail only when they
    // are flushed here.
    if (std::fclose(file) != 0 || !written) {
        throw std::runtime_error("cannot write " + name);
    }
}

void ScratchDirectory::WriteTerrain(const std::vector<unsigned char>& bytes) const {
    WriteFile("Data/Terrain.raw", bytes);
}
