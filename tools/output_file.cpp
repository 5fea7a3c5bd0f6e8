#include "tools/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
std::string SystemError(DWORD code) {
    char text[256] = {};
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                        0, text, sizeof text, nullptr)) {
        return "error " + std::to_string(code);
    }
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}
#else
std::string SystemError(int code) { return std::strerror(code); }
#endif

}  // namespace

OutputFile::~OutputFile() { Discard(); }

#ifdef _WIN32

bool PathTaken(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD code = GetLastError();
    return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
}

bool OutputFile::Create(const std::string& path, std::string& error) {
    Discard();
    path_ = path;
    // CREATE_NEW fails on any file of the name, so a name in use is skipped.
    const unsigned stamp = GetCurrentProcessId() * 7919u + GetTickCount();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", stamp + attempt);
        const std::string name = path + suffix;
        HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            handle_ = handle;
            temporary_ = name;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    error = "cannot create a temporary file beside " + path + ": " + SystemError(GetLastError());
    return false;
}

bool OutputFile::Write(const void* data, std::size_t size, std::string& error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle_, bytes, chunk, &written, nullptr) || written == 0) {
            error = "cannot write " + temporary_ + ": " + SystemError(GetLastError());
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool OutputFile::Commit(bool replace, std::string& error) {
    const bool flushed = FlushFileBuffers(handle_) != 0;
    const DWORD flushError = GetLastError();
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = nullptr;
    if (!flushed || !closed) {
        error = "cannot write " + temporary_ + ": " +
                SystemError(flushed ? GetLastError() : flushError);
        return false;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing target.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExA(temporary_.c_str(), path_.c_str(), flags)) {
        const DWORD code = GetLastError();
        error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                    ? path_ + " already exists; not replacing it"
                    : "cannot move " + temporary_ + " to " + path_ + ": " + SystemError(code);
        return false;
    }
    temporary_.clear();
    return true;
}

void OutputFile::Discard() {
    if (handle_)
        CloseHandle(handle_);
    handle_ = nullptr;
    if (!temporary_.empty())
        DeleteFileA(temporary_.c_str());
    temporary_.clear();
}

#else

bool PathTaken(const std::string& path) {
    struct stat status;
    // A folder on the way that is a file leaves the path free: Create then
    // says what is wrong with it.
    return lstat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool OutputFile::Create(const std::string& path, std::string& error) {
    Discard();
    path_ = path;
    // mkstemp opens with O_CREAT | O_EXCL under a name no file has.
    std::vector<char> name(path.begin(), path.end());
    const char pattern[] = ".XXXXXX";
    name.insert(name.end(), pattern, pattern + sizeof pattern);
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        error = "cannot create a temporary file beside " + path + ": " + SystemError(errno);
        return false;
    }
    descriptor_ = descriptor;
    temporary_ = name.data();
    // mkstemp gives 0600; the map gets the permissions any new file would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor_, 0666 & ~mask);
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size, std::string& error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(descriptor_, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = "cannot write " + temporary_ + ": " + SystemError(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool OutputFile::Commit(bool replace, std::string& error) {
    const bool synced = fsync(descriptor_) == 0;
    const int syncError = errno;
    const bool closed = close(descriptor_) == 0;
    descriptor_ = -1;
    if (!synced || !closed) {
        error = "cannot write " + temporary_ + ": " + SystemError(synced ? errno : syncError);
        return false;
    }
    int result = 0;
    if (replace) {
        result = rename(temporary_.c_str(), path_.c_str());
    } else {
        result = renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
        // File systems without the flag: a hard link fails on an existing target too.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            result = link(temporary_.c_str(), path_.c_str());
            if (result == 0)
                unlink(temporary_.c_str());
        }
    }
    if (result != 0) {
        const int code = errno;
        error = code == EEXIST
                    ? path_ + " already exists; not replacing it"
                    : "cannot move " + temporary_ + " to " + path_ + ": " + SystemError(code);
        return false;
    }
    temporary_.clear();
    return true;
}

void OutputFile::Discard() {
    if (descriptor_ >= 0)
        close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

#endif
