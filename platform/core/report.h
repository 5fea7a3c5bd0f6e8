// The layer's own lines on stderr, for what its Win32 calls cannot say
// through their results (no display, a box that cannot be shown).
#pragma once

// Writes one line to stderr, prefixed with the program's name.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
