// A fresh temporary directory with a Data/ folder in it, made the working
// directory while the object lives and removed with its contents afterwards.
// Shared by the Linux tests and the Windows tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Writes bytes to the file at the relative path name.
    void WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) const;
    // Writes the height file Data/Terrain.raw.
    void WriteTerrain(const std::vector<unsigned char>& bytes) const;

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};
