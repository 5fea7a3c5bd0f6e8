/*
 * Opens in steps, owning the descriptor here until fdopen succeeds and the stream takes it over.
 */
#include "platform/nonblocking_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::FILE* OpenForReading(const char* path) {
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) {
        return nullptr;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    std::FILE* file = nullptr;
    if (flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) {
        file = fdopen(descriptor, "rb");
    }
    if (!file) {
        // close may overwrite errno, which has to tell the caller why opening failed.
        const int error = errno;
        close(descriptor);
        errno = error;
    }
    return file;
}
