// Fuzz target for the height file loader, the sampler and the terrain's
// vertex stream. Each input picks a kind of path (a real file of arbitrary
// bytes and length, a missing path, a directory), a byte count for
// LoadHeightFile, sample coordinates of any sign and size, and the Q key,
// then checks:
// - the loader writes exactly the file's first min(byteCount, length) bytes
//   to the start of the map, never anything past them, and shows only the
//   message its path deserves;
// - SampleHeight stays within the map for every coordinate and wraps the
//   non-negative ones;
// - every vertex that DrawTerrain emits (captured in GL feedback, in a real
//   headless Mesa context) lies on the grid with the height and grey of the
//   loaded map, in the render mode that was in force; uncaptured inputs are
//   drawn for real and leave no GL error.
// Any fault aborts with a line saying what was wrong; ASan and UBSan catch
// the rest. Win32 calls go to the scriptable twin.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless_gl.h"
#include "platform/win32.h"
#include "platform/twin/win32_twin.h"
#include "shell/window_events.h"
#include "terrain/height_map.h"
#include "terrain/terrain_renderer.h"
#include "terrain/viewer_state.h"
#include "tests/capture_view.h"

namespace {

constexpr int kVertexFloats = 7;  // GL_3D_COLOR in RGBA mode
// Longest file an input can ask for: past the map, so the loader's cut at
// byteCount is exercised.
constexpr std::size_t kLongestFile = 2 * kMapBytes + 4096;
// Twin calls kept before the record is dropped, so that it stays small.
constexpr std::size_t kCallsKept = 4096;
constexpr int kToggleKey = 0x51;  // Q
// Mesa (llvmpipe) loses about half a megabyte at every terrain drawn in
// feedback mode, so only every kCaptureEvery-th input is captured, the first
// one included (an input run alone for a reproduction always is); the others
// are drawn into a tiny viewport.
constexpr unsigned kCaptureEvery = 32;

std::string scratchPath;
std::string filePath;
HeadlessGl* context = nullptr;
unsigned char* map = nullptr;           // exactly kMapBytes, so ASan sees any overrun
std::vector<unsigned char> background;  // what the map holds before each load
std::vector<GLfloat> feedback(1 << 20);
unsigned inputsRun = 0;

[[noreturn]] void Fault(const char* what, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "terrain_fuzz: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchPath, ignored);
}

void RemovePath() {
    std::error_code ignored;
    std::filesystem::remove_all(filePath, ignored);
}

void WriteFile(const std::vector<unsigned char>& pattern, std::size_t length,
               std::vector<unsigned char>* contents) {
    contents->assign(length, 0);
    if (!pattern.empty() && length > 0) {
        // The pattern repeated, by doubling what is already there.
        std::size_t filled = std::min(pattern.size(), length);
        std::memcpy(contents->data(), pattern.data(), filled);
        while (filled < length) {
            const std::size_t step = std::min(filled, length - filled);
            std::memcpy(contents->data() + filled, contents->data(), step);
            filled += step;
        }
    }
    std::FILE* file = std::fopen(filePath.c_str(), "wb");
    if (!file || std::fwrite(contents->data(), 1, length, file) != length ||
        std::fclose(file) != 0) {
        Fault("cannot write the height file");
    }
}

// The message boxes shown since `from`, as texts.
std::vector<std::string> MessagesSince(std::size_t from) {
    std::vector<std::string> texts;
    const auto& calls = twin::Calls();
    for (std::size_t i = from; i < calls.size(); ++i) {
        if (calls[i].name == "MessageBoxA") {
            texts.push_back(calls[i].args.at(1));
        }
    }
    return texts;
}

void CheckSample(int x, int z) {
    const int height = SampleHeight(map, x, z);
    if (height < 0 || height > 255) {
        Fault("sample out of byte range", x, z);
    }
    if (x >= 0 && z >= 0 && height != map[(x % kMapSize) + (z % kMapSize) * kMapSize]) {
        Fault("sample does not wrap to the map's byte", x, z);
    }
    if (SampleHeight(nullptr, x, z) != 0) {
        Fault("null map does not read as 0", x, z);
    }
}

// The checks of the stream are not the code under test: uninstrumented, they
// leave the fuzzer its time for more inputs.
__attribute__((no_sanitize("coverage"))) void CheckVertex(const GLfloat* v) {
    const long x = std::lround(v[0]);
    const long y = std::lround(v[1]);
    const double depthZ = (0.5 - v[2]) * 2.0 * kCaptureSpan;
    const long z = std::lround(depthZ);
    if (std::fabs(v[0] - x) > 0.01 || std::fabs(depthZ - z) > 0.01 || x < 0 || x > kMapSize ||
        z < 0 || z > kMapSize || x % kGridStep != 0 || z % kGridStep != 0) {
        Fault("vertex off the grid", x, z);
    }
    const int height = map[(x % kMapSize) + (z % kMapSize) * kMapSize];
    if (y != height || std::fabs(v[1] - y) > 0.01) {
        Fault("vertex height is not the map's", x, z);
    }
    const float grey = std::max(0.0f, static_cast<float>(height) / 256.0f - 0.15f);
    if (std::fabs(v[3] - grey) > 1e-5f || v[4] != v[3] || v[5] != v[3] || v[6] != 1.0f) {
        Fault("vertex grey is not its height's", x, z);
    }
}

// Draws the terrain in feedback mode and checks every vertex of the stream.
__attribute__((no_sanitize("coverage"))) void CheckTerrainStream(int modeInForce) {
    SetCaptureView();
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D_COLOR, feedback.data());
    glRenderMode(GL_FEEDBACK);
    DrawTerrain(map);
    const GLint used = glRenderMode(GL_RENDER);
    if (used <= 0) {
        Fault("no feedback, or the buffer overflowed", used);
    }
    const GLenum expectedToken = modeInForce == 0 ? GL_POLYGON_TOKEN : GL_LINE_TOKEN;
    long vertices = 0;
    for (GLint at = 0; at < used;) {
        const int token = static_cast<int>(feedback[at++]);
        int count = 2;
        if (token == GL_POLYGON_TOKEN) {
            count = static_cast<int>(feedback[at++]);
        }
        const bool expected = token == static_cast<int>(expectedToken) ||
                              (modeInForce == 1 && token == GL_LINE_RESET_TOKEN);
        if (!expected || at + count * kVertexFloats > used) {
            Fault("unexpected feedback token for the render mode", token, modeInForce);
        }
        for (int i = 0; i < count; ++i, at += kVertexFloats) {
            CheckVertex(&feedback[at]);
        }
        vertices += count;
    }
    // Filled: 4096 quads as 8192 triangles; wireframe: four edges a quad.
    if (vertices < 16384) {
        Fault("too few vertices in the terrain stream", vertices);
    }
}

// Rasterised for real, into a viewport of a few pixels.
void DrawIntoTinyViewport() {
    glViewport(0, 0, 4, 4);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kMapSize, 0, 256, -kMapSize, kMapSize);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    DrawTerrain(map);
    glFinish();
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        Fault("GL error after drawing the terrain", error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Under TMPDIR, so that the run's own clean-up takes it even after a crash.
    std::string pattern = (std::filesystem::temp_directory_path() / "zemt-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        Fault("cannot make a scratch directory");
    }
    scratchPath = pattern;
    filePath = scratchPath + "/Terrain.raw";
    std::atexit(RemoveScratch);
    context = CreateHeadlessGl(4, 4);
    if (!context || !MakeHeadlessGlCurrent(context)) {
        Fault("no headless GL context");
    }
    map = new unsigned char[kMapBytes];
    background.resize(kMapBytes);
    for (int i = 0; i < kMapBytes; ++i) {
        background[i] = static_cast<unsigned char>((i * 7 + 3) & 0xff);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    enum PathKind { kFile, kMissing, kDirectory };
    const std::uint8_t kindByte = input.ConsumeIntegral<std::uint8_t>();
    const PathKind kind = kindByte == 1 ? kMissing : kindByte == 2 ? kDirectory : kFile;
    // Negative counts included; never more than the map holds.
    int byteCount = input.ConsumeIntegral<int>();
    if (byteCount > kMapBytes) {
        byteCount %= kMapBytes + 1;
    }
    const bool tiled = input.ConsumeBool();
    const std::size_t tiledLength = input.ConsumeIntegralInRange<std::size_t>(0, kLongestFile);
    const bool qDown = input.ConsumeBool();
    std::vector<std::pair<int, int>> samples(input.ConsumeIntegralInRange(0, 8));
    for (auto& sample : samples) {
        sample = {input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>()};
    }
    const std::vector<unsigned char> pattern = input.ConsumeRemainingBytes<unsigned char>();

    RemovePath();
    std::vector<unsigned char> contents;
    if (kind == kFile) {
        WriteFile(pattern, tiled ? tiledLength : pattern.size(), &contents);
    } else if (kind == kDirectory && mkdir(filePath.c_str(), 0700) != 0) {
        Fault("cannot make the directory");
    }

    if (twin::Calls().size() > kCallsKept) {
        twin::Reset();
        MakeHeadlessGlCurrent(context);
    }
    const std::size_t callsBefore = twin::Calls().size();
    std::memcpy(map, background.data(), kMapBytes);
    LoadHeightFile(filePath.c_str(), byteCount, map);

    const std::vector<std::string> messages = MessagesSince(callsBefore);
    std::vector<std::string> expectedMessages;
    if (kind == kMissing) {
        expectedMessages = {"Height map couldn't be found"};
    } else if (kind == kDirectory && byteCount > 0) {
        expectedMessages = {"Data failed to be reached"};
    }
    if (messages != expectedMessages) {
        Fault("wrong messages for the path kind", kind, static_cast<long long>(messages.size()));
    }
    const std::size_t loaded =
        std::min(contents.size(), static_cast<std::size_t>(std::max(byteCount, 0)));
    if (loaded > 0 && std::memcmp(map, contents.data(), loaded) != 0) {
        Fault("map does not hold the file's first bytes", static_cast<long long>(loaded));
    }
    if (std::memcmp(map + loaded, background.data() + loaded, kMapBytes - loaded) != 0) {
        Fault("loader wrote past what it read", static_cast<long long>(loaded), byteCount);
    }

    for (const auto& sample : samples) {
        CheckSample(sample.first, sample.second);
    }
    CheckSample(INT32_MAX, INT32_MIN);
    CheckSample(kMapSize, kMapSize);

    keyDown[kToggleKey] = qDown;
    if (inputsRun++ % kCaptureEvery == 0) {
        CheckTerrainStream(renderMode);
    } else {
        DrawIntoTinyViewport();
    }
    return 0;
}
