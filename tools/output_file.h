// A file written so that its path never holds a partial one and an existing
// file there is never replaced unless asked: the bytes go to a new temporary
// file beside the target, created exclusively (no file already there, of any
// name, is opened or truncated), and are then moved into place. Without
// replace, the move fails when the target exists by then, even if it
// appeared while the temporary was being written.
#pragma once

#include <cstddef>
#include <string>

class OutputFile {
  public:
    OutputFile() = default;
    // Removes the temporary when Commit has not moved it into place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary in the folder of path. On failure, error says why.
    bool Create(const std::string& path, std::string& error);
    bool Write(const void* data, std::size_t size, std::string& error);
    // Flushes and closes the temporary and moves it to the path. Without
    // replace, a file at the path is left as it is and the call fails.
    bool Commit(bool replace, std::string& error);

    const std::string& TemporaryPath() const { return temporary_; }

  private:
    void Discard();

    std::string path_;
    std::string temporary_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

// Whether something exists at path (a dangling link counts).
bool PathTaken(const std::string& path);
