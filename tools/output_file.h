// A file written so that its path never holds a partial one and an existing
// file there is never replaced unless asked: the bytes go to a new temporary
// file in the target's folder, unnamed where the file system allows
// (O_TMPFILE) and otherwise created exclusively under a new name (no file
// already there, of any name, is opened or truncated), and are then linked
// or moved into place. Without replace, that fails when the target exists
// by then, even if it appeared while the temporary was being written.
// Nothing is left behind when the write does not finish: the temporary and
// any folders made for it go on failure, on destruction and on SIGINT,
// SIGTERM, SIGHUP and SIGQUIT (the signal then ends the process as it would
// have); SIGXFSZ is ignored so that a file size limit fails the write
// instead. Paths are UTF-8, on Windows too.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class OutputFile {
  public:
    enum Folders { kFolderMustExist, kMakeFolders };

    OutputFile();
    // Removes the temporary (and folders made) when Commit has not moved it
    // into place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary in the folder of path, with kMakeFolders making
    // the missing folders on the way. On failure, error says why.
    bool Create(const std::string& path, std::string& error, Folders folders = kFolderMustExist);
    bool Write(const void* data, std::size_t size, std::string& error);
    // Flushes and closes the temporary and moves it to the path. Without
    // replace, a file at the path is left as it is and the call fails.
    bool Commit(bool replace, std::string& error);

    // The temporary's name; empty while it has none (an unnamed one).
    const std::string& TemporaryPath() const { return temporary_; }

  private:
    void Discard();

    std::string path_;
    std::string temporary_;
    std::vector<std::string> madeFolders_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

// Whether something exists at path (a dangling link counts).
bool PathTaken(const std::string& path);

// Whether path is a folder (or a link to one).
bool IsFolder(const std::string& path);

// Opens path for reading in binary; null with errno set on failure. On
// success, length is the file's size, or -1 when it has none (a pipe).
std::FILE* OpenForReading(const std::string& path, long long& length);
