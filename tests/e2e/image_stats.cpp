// Counts the kinds of pixel in a screenshot of the viewer, read as a binary
// PPM (P6, 8 bits a channel), so that a script can check what was drawn.
//
//   image_stats FILE [X Y W H]   prints "size=WxH terrain=N white=N black=N
//                                other=N" for the whole image or the region
//   image_stats FILE at X Y      prints the pixel's "R G B"
//   image_stats FILE box         prints "X Y W H", the bounds of the rows
//                                and columns with 32 or more pixels of pure
//                                black (the viewer's clear colour; a frame
//                                drawn around it is near black at most), or
//                                nothing when there are none
//
// The terrain is shaded grey (the three channels equal) and the readout is
// white; the background is black.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kBlackAtMost = 8;
constexpr int kWhiteAtLeast = 240;
constexpr int kGreySpreadAtMost = 12;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Reads the next header number, skipping white space and comments.
bool ReadNumber(const std::vector<char>& bytes, size_t& at, int& number) {
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') {
                ++at;
            }
        } else if (std::strchr(" \t\r\n", bytes[at])) {
            ++at;
        } else {
            break;
        }
    }
    if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9') {
        return false;
    }
    number = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
        number = number * 10 + (bytes[at] - '0');
        ++at;
    }
    return true;
}

bool ReadPpm(const char* path, Image& image) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
        std::fprintf(stderr, "image_stats: %s is not a binary PPM\n", path);
        return false;
    }
    size_t at = 2;
    int maxValue = 0;
    if (!ReadNumber(bytes, at, image.width) || !ReadNumber(bytes, at, image.height) ||
        !ReadNumber(bytes, at, maxValue) || maxValue != 255) {
        std::fprintf(stderr, "image_stats: %s: unsupported PPM header\n", path);
        return false;
    }
    ++at;
    const size_t size = static_cast<size_t>(image.width) * image.height * 3;
    if (bytes.size() - at < size) {
        std::fprintf(stderr, "image_stats: %s is truncated\n", path);
        return false;
    }
    image.rgb.assign(bytes.begin() + at, bytes.begin() + at + size);
    return true;
}

void PrintCounts(const Image& image, int left, int top, int width, int height) {
    const int right = std::min(image.width, left + width);
    const int bottom = std::min(image.height, top + height);
    left = std::max(0, left);
    top = std::max(0, top);
    long terrain = 0, white = 0, black = 0, other = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const unsigned char* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            const int low = std::min({p[0], p[1], p[2]});
            const int high = std::max({p[0], p[1], p[2]});
            if (high <= kBlackAtMost) {
                ++black;
            } else if (low >= kWhiteAtLeast) {
                ++white;
            } else if (high - low <= kGreySpreadAtMost) {
                ++terrain;
            } else {
                ++other;
            }
        }
    }
    std::printf("size=%dx%d terrain=%ld white=%ld black=%ld other=%ld\n", image.width, image.height,
                terrain, white, black, other);
}

// Rows and columns with fewer pure-black pixels than this are left out, so
// that a pointer drawn on the desktop does not count.
constexpr int kBoundsAtLeast = 32;

void PrintBlackBounds(const Image& image) {
    std::vector<int> rows(image.height), columns(image.width);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
                ++rows[y];
                ++columns[x];
            }
        }
    }
    const auto enough = [](int count) { return count >= kBoundsAtLeast; };
    const auto top = std::find_if(rows.begin(), rows.end(), enough);
    const auto left = std::find_if(columns.begin(), columns.end(), enough);
    if (top == rows.end() || left == columns.end()) {
        return;
    }
    const auto bottom = std::find_if(rows.rbegin(), rows.rend(), enough);
    const auto right = std::find_if(columns.rbegin(), columns.rend(), enough);
    const int x = static_cast<int>(left - columns.begin());
    const int y = static_cast<int>(top - rows.begin());
    std::printf("%d %d %d %d\n", x, y, static_cast<int>(columns.rend() - right) - x,
                static_cast<int>(rows.rend() - bottom) - y);
}

}  // namespace

int main(int argc, char** argv) {
    Image image;
    if (argc < 2 || !ReadPpm(argv[1], image)) {
        if (argc < 2) {
            std::fprintf(stderr, "usage: image_stats FILE [X Y W H | at X Y | box]\n");
        }
        return 2;
    }
    if (argc == 3 && std::strcmp(argv[2], "box") == 0) {
        PrintBlackBounds(image);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[2], "at") == 0) {
        const int x = std::atoi(argv[3]);
        const int y = std::atoi(argv[4]);
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
            std::fprintf(stderr, "image_stats: %d,%d is outside the image\n", x, y);
            return 2;
        }
        const unsigned char* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        std::printf("%d %d %d\n", p[0], p[1], p[2]);
        return 0;
    }
    if (argc == 6) {
        PrintCounts(image, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                    std::atoi(argv[5]));
        return 0;
    }
    if (argc == 2) {
        PrintCounts(image, 0, 0, image.width, image.height);
        return 0;
    }
    std::fprintf(stderr, "usage: image_stats FILE [X Y W H | at X Y | box]\n");
    return 2;
}
