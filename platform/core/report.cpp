/*
 * Builds each stderr line in three steps: program name, formatted message, newline.
 */
#include "platform/core/report.h"

#include <errno.h>

#include <cstdarg>
#include <cstdio>

void Report(const char* format, ...) {
    std::fprintf(stderr, "%s: ", program_invocation_short_name);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    // A format with its own trailing newline would leave a blank line.
    std::fputc('\n', stderr);
}
