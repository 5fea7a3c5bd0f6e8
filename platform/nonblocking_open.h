// Opening a file for binary reading without waiting on it: a FIFO with no
// writer (or a device that blocks on open) opens at once instead of holding
// the program, and then reads as an empty file. Files that read fine, special
// ones included (/dev/zero, /proc files), open and read as with fopen.
// Linux opens with O_NONBLOCK, clears the flag once the file is open (reads
// then block as usual, for as long as a writer takes) and hands the
// descriptor to the C runtime; Windows has no such files and uses fopen.
// Depends on POSIX open, fcntl and fdopen.
#pragma once

#include <cstdio>

#ifdef _WIN32
inline std::FILE* OpenForReading(const char* path) { return std::fopen(path, "rb"); }
#else
// As fopen(path, "rb"): the stream, or null with errno set.
std::FILE* OpenForReading(const char* path);
#endif
