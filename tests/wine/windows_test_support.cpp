#include "tests/wine/windows_test_support.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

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

ScratchDirectory::ScratchDirectory() {
    previous_ = std::filesystem::current_path();
    char name[MAX_PATH];
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    if (!GetTempFileNameA(temporary.string().c_str(), "zmt", 0, name)) {
        throw std::runtime_error("no temporary name");
    }
    // GetTempFileNameA made a file of that name; the directory takes its place.
    path_ = name;
    std::filesystem::remove(path_);
    std::filesystem::create_directories(path_ / "Data");
    std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<unsigned char> ScratchDirectory::WriteHeightFile(std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    for (std::size_t i = 0; i < byteCount; ++i) {
        bytes[i] = PatternHeight(static_cast<int>(i % kMapSize), static_cast<int>(i / kMapSize));
    }
    std::FILE* file = std::fopen((path_ / "Data" / "Terrain.raw").string().c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        throw std::runtime_error("cannot write the height file");
    }
    return bytes;
}
