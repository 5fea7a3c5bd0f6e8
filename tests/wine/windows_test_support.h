// Support for the tests that run on the real Win32 platform (under Wine on
// the build machines): a guard against message boxes, and a height file in a
// scratch working directory.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "tests/scratch_directory.h"

// The byte at (x, z) of the tests' height file: every value 0..255 occurs,
// among them the bytes that a text-mode read would change (CR, LF, Ctrl-Z),
// and the far column and row differ from the near ones.
unsigned char PatternHeight(int x, int z);

// Watches this process for message boxes while it lives. A modal box would
// stop a test for good, so each one is recorded ("caption: text") and
// dismissed at once; the test then fails on the record instead of hanging.
class MessageBoxWatch {
  public:
    MessageBoxWatch();
    ~MessageBoxWatch();
    MessageBoxWatch(const MessageBoxWatch&) = delete;
    MessageBoxWatch& operator=(const MessageBoxWatch&) = delete;

    std::vector<std::string> Boxes();

  private:
    void Watch();
    static BOOL CALLBACK DismissIfBox(HWND window, LPARAM watch);

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> boxes_;
    std::thread watcher_;
};

// Writes the scratch directory's Data/Terrain.raw of byteCount pattern
// bytes; returns the bytes.
std::vector<unsigned char> WritePatternHeightFile(const ScratchDirectory& scratch,
                                                  std::size_t byteCount);
