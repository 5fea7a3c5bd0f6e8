#include "tests/wine/windows_test_support.h"

#include <chrono>

#include "terrain/height_map.h"

unsigned char PatternHeight(int x, int z) {
    // 253 is odd, so the first 256 bytes of row 0 are each value once; as
    // each is 3 less than the one before, CR (13) is followed by LF (10).
    return static_cast<unsigned char>(x * 253 + z * 17 + (x >> 4) * (z >> 4));
}

MessageBoxWatch::MessageBoxWatch() : watcher_([this] { Watch(); }) {}

MessageBoxWatch::~MessageBoxWatch() {
    stop_ = true;
    watcher_.join();
}

std::vector<std::string> MessageBoxWatch::Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

void MessageBoxWatch::Watch() {
    while (!stop_) {
        EnumWindows(DismissIfBox, reinterpret_cast<LPARAM>(this));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

BOOL CALLBACK MessageBoxWatch::DismissIfBox(HWND window, LPARAM watch) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    // "#32770" is the dialog class that message boxes are made of.
    if (process != GetCurrentProcessId() || std::string(className) != "#32770" ||
        !IsWindowVisible(window)) {
        return TRUE;
    }
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof caption);
    std::string record = std::string(caption) + ":";
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char childClass[16] = {};
        char text[256] = {};
        GetClassNameA(child, childClass, sizeof childClass);
        GetWindowTextA(child, text, sizeof text);
        if (std::string(childClass) == "Static" && text[0] != '\0') {
            record += std::string(" ") + text;
        }
    }
    auto* self = reinterpret_cast<MessageBoxWatch*>(watch);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->boxes_.push_back(record);
    }
    // Any button's command ends a message box; OK is the one every box has
    // or ignores.
    SendMessageA(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

std::vector<unsigned char> WritePatternHeightFile(const ScratchDirectory& scratch,
                                                  std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    for (std::size_t i = 0; i < byteCount; ++i) {
        bytes[i] = PatternHeight(static_cast<int>(i % kMapSize), static_cast<int>(i / kMapSize));
    }
    scratch.WriteTerrain(bytes);
    return bytes;
}
