/*
 * Writes an output file by way of a temporary one, with one implementation for Windows and one for
 * POSIX systems. Create opens the temporary beside the target, Write appends to it as often as
 * needed, and Commit flushes it and gives it the target's name; neither Write nor Commit checks
 * that Create succeeded. The object's temporary name and list of made folders say what is still to
 * be undone: Discard removes what they name, and a successful Commit empties them. On POSIX a
 * process-wide list points at those two members of each live object, so that a signal handler can
 * do the same removal.
 */
#include "tools/output_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The folder that holds path, as written ("." for a bare name).
std::string FolderOf(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.find_last_of('/');
#endif
    if (slash == std::string::npos)
        return ".";
    // "maps/a.bin" gives "maps"; "/a.bin" has its slash at 0 and keeps it, giving "/" rather than
    // an empty name.
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

#ifdef _WIN32

std::wstring Widen(const std::string& text) {
    if (text.empty())
        return std::wstring();
    // The first call only measures and the second fills. The size is passed explicitly, so no
    // terminator is counted in length. A size of zero is an error to this function, hence the
    // early return for empty text.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string SystemError(DWORD code) {
    wchar_t text[256] = {};
    // No arguments are passed for placeholders in a system message, so they must be left
    // unexpanded.
    if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                        0, text, sizeof text / sizeof text[0], nullptr)) {
        return "error " + std::to_string(code);
    }
    char utf8[1024] = {};
    // The -1 converts up to and including the terminator. A UTF-16 unit needs at most 3 bytes in
    // UTF-8, so 256 of them take at most 768 of the 1024 bytes.
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::string message = utf8;
    // System messages end in a full stop and a line break; "Access is denied.\r\n" becomes "Access
    // is denied", which fits at the end of a longer message.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

#else

std::string SystemError(int code) { return std::strerror(code); }

// The outputs not yet in place, for the signal handler: changed only with
// the ending signals blocked, so the handler never sees one half changed.
struct Unfinished {
    // Pointers to the members of a live OutputFile, not copies, so the handler sees their current
    // values. They hold because an OutputFile cannot be copied and its destructor takes the entry
    // out.
    const std::string* temporary;
    const std::vector<std::string>* folders;
};
std::vector<Unfinished> unfinished;
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Blocks the ending signals for the life of the object. The earlier mask is put back rather than
// the signals simply unblocked, so a nested use does not end the outer one early. A signal that
// arrives meanwhile stays pending and is delivered once the mask allows it.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kEndingSignals)
            sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

  private:
    sigset_t old_;
};

// Does the work of Discard for every live output, but changes none of the strings or lists. An
// output with an empty name has no file to unlink: an unnamed file vanishes when the process ends
// and its descriptor closes.
void RemoveUnfinishedAndEnd(int signal) {
    for (const Unfinished& output : unfinished) {
        if (!output.temporary->empty())
            unlink(output.temporary->c_str());
        for (auto folder = output.folders->rbegin(); folder != output.folders->rend(); ++folder)
            rmdir(folder->c_str());
    }
    // The signal ends the process as it would have; it stays blocked until
    // the handler returns.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

// Runs its body once per process, at the first Create.
void InstallHandlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int signal : kEndingSignals) {
        struct sigaction old {};
        sigaction(signal, nullptr, &old);
        // One ignored at the start (nohup) stays ignored.
        if (old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveUnfinishedAndEnd;
        sigemptyset(&action.sa_mask);
        // With all the ending signals masked, a SIGTERM that comes during the cleanup for SIGINT
        // waits instead of starting a second cleanup inside the first.
        for (int other : kEndingSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

// The unnamed file's name for linkat, while it is open.
std::string DescriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

#endif

}  // namespace

#ifdef _WIN32

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { Discard(); }

bool PathTaken(const std::string& path) {
    if (GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    // Only the two "not found" errors mean the path is free. Any other failure, such as access
    // denied, counts as taken.
    const DWORD code = GetLastError();
    return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::FILE* OpenForReading(const std::string& path, long long& length) {
    std::FILE* file = _wfopen(Widen(path).c_str(), L"rb");
    struct _stat64 status;
    // The size is read from the open file, not from the path, so it belongs to the file being
    // returned. A failed open also gives -1.
    length = file && _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFREG)
                 ? status.st_size
                 : -1;
    return file;
}

bool OutputFile::Create(const std::string& path, std::string& error, Folders folders) {
    Discard();
    path_ = path;
    if (folders == kMakeFolders) {
        const std::string folder = FolderOf(path);
        // Visits each leading part of the folder, outermost first: for "a/b", the search from 1
        // finds the slash and gives "a", then the next finds none and gives the whole "a/b", which
        // ends the loop. Starting at at + 1 skips a leading slash.
        for (size_t at = 0; at != std::string::npos;) {
            at = folder.find_first_of("/\\", at + 1);
            const std::string part = folder.substr(0, at);
            // "C:" and a share's names are no folders to make.
            if (part.empty() || part.back() == ':' || part.rfind("\\\\", 0) == 0 ||
                PathTaken(part)) {
                continue;
            }
            if (!CreateDirectoryW(Widen(part).c_str(), nullptr)) {
                error = "cannot create the folder " + part + ": " + SystemError(GetLastError());
                Discard();
                return false;
            }
            madeFolders_.push_back(part);
        }
    }
    // CREATE_NEW fails on any file of the name, so a name in use is skipped.
    const unsigned stamp = GetCurrentProcessId() * 7919u + GetTickCount();
    // Each attempt adds one to the stamp, so up to 100 different names are tried: a stamp of
    // 0xffff gives ".0000ffff.tmp", then ".00010000.tmp". An error other than a name in use ends
    // the search at once.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", stamp + attempt);
        const std::string name = path + suffix;
        // A share mode of 0 keeps others from opening the temporary while the handle is open.
        HANDLE handle = CreateFileW(Widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
    Discard();
    return false;
}

bool OutputFile::Write(const void* data, std::size_t size, std::string& error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three calls.
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        // A write of zero bytes counts as a failure; otherwise the loop could run forever without
        // progress.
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
    // The bytes are flushed before the move, so the target's name is not given to data still
    // waiting to be written. The flush error is saved at once because CloseHandle may overwrite
    // it.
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
    if (!MoveFileExW(Widen(temporary_).c_str(), Widen(path_).c_str(), flags)) {
        const DWORD code = GetLastError();
        error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                    ? path_ + " already exists; not replacing it"
                    : "cannot move " + temporary_ + " to " + path_ + ": " + SystemError(code);
        return false;
    }
    // The file and its folders now belong to the caller: with both members empty, a later Discard
    // removes nothing.
    temporary_.clear();
    madeFolders_.clear();
    return true;
}

void OutputFile::Discard() {
    if (handle_)
        CloseHandle(handle_);
    handle_ = nullptr;
    if (!temporary_.empty())
        DeleteFileW(Widen(temporary_).c_str());
    temporary_.clear();
    // Folders were recorded outermost first, so they go in reverse: "a/b" before "a". Only an
    // empty folder can be removed, which is why the temporary goes first and why a folder that
    // others have since used stays.
    for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder)
        RemoveDirectoryW(Widen(*folder).c_str());
    madeFolders_.clear();
}

#else

OutputFile::OutputFile() {
    SignalsHeld held;
    // Registered while still empty, so Create only has to fill in the members. Growing the list
    // may move its storage, hence the held signals.
    unfinished.push_back({&temporary_, &madeFolders_});
}

OutputFile::~OutputFile() {
    // Discard comes before the entry is taken out, so the handler covers this output until nothing
    // is left to remove.
    Discard();
    SignalsHeld held;
    for (auto i = unfinished.begin(); i != unfinished.end(); ++i) {
        if (i->temporary == &temporary_) {
            unfinished.erase(i);
            break;
        }
    }
}

bool PathTaken(const std::string& path) {
    struct stat status;
    // A folder on the way that is a file leaves the path free: Create then
    // says what is wrong with it.
    return lstat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool IsFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::FILE* OpenForReading(const std::string& path, long long& length) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    struct stat status;
    // As fstat looks at the open file, a path replaced in the meantime cannot give the length of
    // another file.
    length = file && fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)
                 ? static_cast<long long>(status.st_size)
                 : -1;
    return file;
}

bool OutputFile::Create(const std::string& path, std::string& error, Folders folders) {
    Discard();
    path_ = path;
    InstallHandlers();
    const std::string folder = FolderOf(path);
    if (folders == kMakeFolders) {
        // For "/srv/maps" this tries "/srv" and then "/srv/maps". A folder that already exists
        // gives EEXIST and is not recorded, so Discard leaves it alone.
        for (size_t at = 0; at != std::string::npos;) {
            at = folder.find('/', at + 1);
            const std::string part = folder.substr(0, at);
            if (mkdir(part.c_str(), 0777) == 0) {
                SignalsHeld held;
                madeFolders_.push_back(part);
            } else if (errno != EEXIST) {
                error = "cannot create the folder " + part + ": " + SystemError(errno);
                Discard();
                return false;
            }
        }
    }
    // Unnamed, it is gone with the process however that ends; the mode is
    // what any new file would get.
    descriptor_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Commit links the unnamed file through its /proc path, so it is used only if that path can be
    // reached. Without /proc, or where the open failed, a named temporary is made instead.
    if (descriptor_ >= 0 && access(DescriptorPath(descriptor_).c_str(), F_OK) == 0)
        return true;
    if (descriptor_ >= 0)
        close(descriptor_);
    descriptor_ = -1;
    // mkstemp opens with O_CREAT | O_EXCL under a name no file has.
    std::vector<char> name(path.begin(), path.end());
    const char pattern[] = ".XXXXXX";
    // sizeof counts the terminator, so 8 bytes are added and the buffer ends as a C string, as
    // mkstemp needs. It replaces the six X's in place, leaving the chosen name in the buffer.
    name.insert(name.end(), pattern, pattern + sizeof pattern);
    {
        // Creating the file and recording its name must look like one step to the handler; a
        // signal in between would leave a file that no one knows to remove.
        SignalsHeld held;
        descriptor_ = mkstemp(name.data());
        if (descriptor_ >= 0)
            temporary_ = name.data();
    }
    if (descriptor_ < 0) {
        error = "cannot create a temporary file beside " + path + ": " + SystemError(errno);
        Discard();
        return false;
    }
    // mkstemp gives 0600; the map gets the permissions any new file would.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // mode becomes 0666 & ~022 = 0644.
    umask(mask);
    fchmod(descriptor_, 0666 & ~mask);
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size, std::string& error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped. One
        // interrupted before any byte was written is simply repeated, and one that returns 0 sets
        // no errno and is reported as a full disk.
        const ssize_t written = write(descriptor_, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = "cannot write " + (temporary_.empty() ? path_ : temporary_) + ": " +
                    SystemError(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool OutputFile::Commit(bool replace, std::string& error) {
    // Flushed while the file is still unnamed or under its temporary name, so a failure here
    // leaves the target untouched.
    if (fsync(descriptor_) != 0) {
        error =
            "cannot write " + (temporary_.empty() ? path_ : temporary_) + ": " + SystemError(errno);
        return false;
    }
    int result = 0;
    if (temporary_.empty()) {
        // Unnamed: linked in where it is asked to be, which fails on an
        // existing file; to replace one, linked under a new name first.
        const std::string self = DescriptorPath(descriptor_);
        if (!replace) {
            // The /proc path is a symbolic link; AT_SYMLINK_FOLLOW makes linkat link the open file
            // behind it. The descriptor must stay open for this, so it is closed only afterwards.
            result = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW);
        } else {
            for (unsigned attempt = 0;; ++attempt) {
                // linkat cannot replace a file but rename can, so the file first gets a name such
                // as "out.bin.4321-0.tmp". A name in use moves on to the next number, up to 100.
                // Recording the name leads to the rename below.
                const std::string name =
                    path_ + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
                SignalsHeld held;
                result = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
                if (result == 0)
                    temporary_ = name;
                if (result == 0 || errno != EEXIST || attempt == 100)
                    break;
            }
        }
    }
    const bool closed = close(descriptor_) == 0;
    const int closeError = errno;
    descriptor_ = -1;
    if (result == 0 && !closed) {
        error = "cannot write " + path_ + ": " + SystemError(closeError);
        return false;
    }
    // Reached with a name from mkstemp or from the loop above. An unnamed file linked without
    // replace is already in place and has no temporary name to move.
    if (result == 0 && !temporary_.empty()) {
        if (replace) {
            result = rename(temporary_.c_str(), path_.c_str());
        } else {
            // Check and move are one step here, so a target that appears at the last moment is not
            // overwritten. In the fallback the file has two names until the temporary one is
            // unlinked.
            result =
                renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
            // File systems without the flag: a hard link fails on an existing target too.
            if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                result = link(temporary_.c_str(), path_.c_str());
                if (result == 0)
                    unlink(temporary_.c_str());
            }
        }
    }
    if (result != 0) {
        const int code = errno;
        error = code == EEXIST ? path_ + " already exists; not replacing it"
                               : "cannot move the new file to " + path_ + ": " + SystemError(code);
        return false;
    }
    // A signal just before this does no harm to the result: the temporary name is already gone,
    // and rmdir refuses a folder that holds the new file.
    SignalsHeld held;
    temporary_.clear();
    madeFolders_.clear();
    return true;
}

// Closing is enough to free an unnamed file; a named one must also be unlinked. Create calls this
// first, so reusing an object drops whatever was not committed. Calling it again does nothing,
// since every member is reset.
void OutputFile::Discard() {
    if (descriptor_ >= 0)
        close(descriptor_);
    descriptor_ = -1;
    SignalsHeld held;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
    for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder)
        rmdir(folder->c_str());
    madeFolders_.clear();
}

#endif
