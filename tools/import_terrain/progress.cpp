/*
 * Draws and redraws the progress line on standard output, with Update called as often as the
 * caller likes and Finish before other text is printed.
 */
#include "tools/import_terrain/progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define ZEMT_ISATTY _isatty
#else
#include <unistd.h>
#define ZEMT_ISATTY isatty
#endif

namespace {

constexpr std::chrono::milliseconds kQuietTime{500};

}  // namespace

Progress::Progress() : terminal_(ZEMT_ISATTY(1) != 0), start_(std::chrono::steady_clock::now()) {}

void Progress::Update(const char* stage, double fraction) {
    if (!terminal_)
        return;
    if (!shown_ && std::chrono::steady_clock::now() - start_ < kQuietTime)
        return;
    const int percent = static_cast<int>(fraction * 100 + 0.5);
    // Redraws only when the rounded percentage changes, so frequent calls cost little output.
    if (shown_ && percent == lastPercent_)
        return;
    shown_ = true;
    lastPercent_ = percent;
    std::printf("\rimport_terrain: %s %3d%%\033[K", stage, percent);
    std::fflush(stdout);
}

void Progress::Finish() {
    if (!shown_)
        return;
    // Returns to the line's start and erases to its end.
    std::printf("\r\033[K");
    std::fflush(stdout);
    shown_ = false;
}
