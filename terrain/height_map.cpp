#include "terrain/height_map.h"

#include <cstdio>

#include "platform/nonblocking_open.h"
#include "platform/win32.h"
#include "terrain/viewer_state.h"

unsigned char heightData[kMapBytes];

void LoadHeightFile(const char* path, int byteCount, unsigned char* destination) {
    std::FILE* file = OpenForReading(path);
    if (!file) {
        MessageBoxA(NULL, "Height map couldn't be found", "Error", MB_OK);
        return;
    }
    // A short read is accepted: the file's bytes go to the start of the map.
    std::fread(destination, 1, byteCount > 0 ? static_cast<std::size_t>(byteCount) : 0, file);
    if (std::ferror(file)) {
        MessageBoxA(NULL, "Data failed to be reached", "Error", MB_OK);
    }
    std::fclose(file);
}
