// The viewer's frame, terrain submission, height load and glyph build, each
// next to a floor that does the least work giving the same result, in a
// real 640 x 480 Mesa context behind the scriptable twin. The ratio of a
// figure to its floor is what the viewer's own code adds.
//
// headless_bench --terrain=PATH [Google Benchmark flags]
// The run works in a scratch directory of its own (the scene set-up reads
// Data/Terrain.raw there), so give --benchmark_out an absolute path.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/against_floor.h"
#include "platform/win32.h"
#include "scene/bitmap_text.h"
#include "scene/frame_composition.h"
#include "shell/gl_window.h"
#include "terrain/height_map.h"
#include "terrain/terrain_renderer.h"
#include "terrain/viewer_state.h"
#include "timing/frame_timer.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr const char* kHeightFile = "Data/Terrain.raw";

struct FloorVertex {
    float grey;
    int x;
    int y;
    int z;
};

// The terrain's vertex stream, worked out once: what DrawTerrain computes
// every frame.
std::vector<FloorVertex> floorVertices;

void BuildFloorVertices() {
    floorVertices.clear();
    for (int x = 0; x < kMapSize; x += kGridStep) {
        for (int z = 0; z < kMapSize; z += kGridStep) {
            const int corners[4][2] = {
                {x, z}, {x, z + kGridStep}, {x + kGridStep, z + kGridStep}, {x + kGridStep, z}};
            for (const auto& corner : corners) {
                const int height = SampleHeight(heightData, corner[0], corner[1]);
                const float grey = static_cast<float>(height) / 256.0f - 0.15f;
                floorVertices.push_back(FloorVertex{grey, corner[0], height, corner[1]});
            }
        }
    }
}

void SetFloorCamera() {
    glLoadIdentity();
    gluLookAt(212, 60, 194, 186, 55, 171, 0, 1, 0);
    glScalef(0.15f, 0.15f, 0.15f);
}

void SubmitFloorVertices() {
    glBegin(GL_QUADS);
    for (const FloorVertex& vertex : floorVertices) {
        glColor3f(vertex.grey, vertex.grey, vertex.grey);
        glVertex3i(vertex.x, vertex.y, vertex.z);
    }
    glEnd();
}

void DrawFloorFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetFloorCamera();
    SubmitFloorVertices();
}

// Frames in either render mode; the floor draws its lines with the same
// polygon mode the viewer's wireframe sets.
void ApplyFloorMode(int mode) { glPolygonMode(GL_FRONT_AND_BACK, mode == 1 ? GL_LINE : GL_FILL); }

void BM_ClearFinish(benchmark::State& state) {
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
    }
}
BENCHMARK(BM_ClearFinish)->UseRealTime();

// DrawScene then glFinish, against the floor frame; argument: render mode.
void BM_Frame(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    RunAgainstFloor(
        state,
        [mode] {
            ApplyFloorMode(mode);
            DrawFloorFrame();
            glFinish();
        },
        [mode] {
            renderMode = mode;
            DrawScene();
            glFinish();
        });
    renderMode = 0;
    ApplyFloorMode(0);
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->UseRealTime();

// The readout as DrawScene draws it after the terrain: its steps from the
// second glLoadIdentity on.
void DrawFloorReadout() {
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    glRasterPos2f(-0.51f, 0.35f);
    PrintText("fps: %4.0f", frameTimer.fps);
}

// The floor frame with the readout on top, against the floor frame alone:
// the share of the frame that the text takes.
void BM_Readout(benchmark::State& state) {
    RunAgainstFloor(
        state,
        [] {
            DrawFloorFrame();
            glFinish();
        },
        [] {
            DrawFloorFrame();
            DrawFloorReadout();
            glFinish();
        });
}
BENCHMARK(BM_Readout)->UseRealTime();

// The viewer's frame against the floor frame with the same readout: what the
// viewer's own code adds besides the text.
void BM_FrameBesideReadout(benchmark::State& state) {
    RunAgainstFloor(
        state,
        [] {
            DrawFloorFrame();
            DrawFloorReadout();
            glFinish();
        },
        [] {
            DrawScene();
            glFinish();
        });
}
BENCHMARK(BM_FrameBesideReadout)->UseRealTime();

// Submission alone: the rasteriser discards every primitive after vertex
// processing, so neither setup, binning nor fragments are paid for.
void BM_TerrainSubmission(benchmark::State& state) {
    SetFloorCamera();
    glEnable(GL_RASTERIZER_DISCARD);
    RunAgainstFloor(
        state,
        [] {
            SubmitFloorVertices();
            glFinish();
        },
        [] {
            DrawTerrain(heightData);
            glFinish();
        });
    glDisable(GL_RASTERIZER_DISCARD);
}
BENCHMARK(BM_TerrainSubmission)->UseRealTime();

void BM_LoadHeightFile(benchmark::State& state) {
    RunAgainstFloor(
        state,
        [&state] {
            std::FILE* file = std::fopen(kHeightFile, "rb");
            if (!file) {
                state.SkipWithError("cannot open the height file");
                return;
            }
            benchmark::DoNotOptimize(std::fread(heightData, 1, kMapBytes, file));
            std::fclose(file);
            benchmark::ClobberMemory();
        },
        [] {
            LoadHeightFile(kHeightFile, kMapBytes, heightData);
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_LoadHeightFile)->UseRealTime();

// The face the font mapper picks for the viewer's request, found once.
std::string MatchedFaceFile(int* index) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Eurostile"));
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(FW_BOLD));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, 14.0);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string file;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch) {
        file = reinterpret_cast<const char*>(name);
        FcPatternGetInteger(match, FC_INDEX, 0, index);
    }
    if (match) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return file;
}

// The least any glyph build must do with the matched face open: render the
// 96 glyphs as 1-bit bitmaps and compile each into a display list.
void BuildFloorGlyphs(FT_Face face, GLuint listBase, std::vector<unsigned char>& rows) {
    FT_Set_Pixel_Sizes(face, 0, 14);
    for (unsigned code = 32; code < 128; ++code) {
        FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
        rows.resize(static_cast<std::size_t>(pitch) * bitmap.rows + 1);
        // GL bitmaps run bottom row first.
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            std::memcpy(&rows[static_cast<std::size_t>(row) * pitch],
                        bitmap.buffer + static_cast<std::size_t>(bitmap.rows - 1 - row) * pitch,
                        static_cast<std::size_t>(pitch));
        }
        glNewList(listBase + code - 32, GL_COMPILE);
        glBitmap(static_cast<GLsizei>(bitmap.width), static_cast<GLsizei>(bitmap.rows),
                 static_cast<GLfloat>(-face->glyph->bitmap_left),
                 static_cast<GLfloat>(static_cast<int>(bitmap.rows) - face->glyph->bitmap_top),
                 static_cast<GLfloat>(face->glyph->advance.x) / 64.0f, 0.0f, rows.data());
        glEndList();
    }
}

// BuildTextFont (then FreeTextFont) against the floor glyph build of the
// same face (then the same glDeleteLists).
void BM_BuildTextFont(benchmark::State& state) {
    int faceIndex = 0;
    const std::string faceFile = MatchedFaceFile(&faceIndex);
    if (faceFile.empty()) {
        state.SkipWithError("no installed face matches the viewer's font request");
        return;
    }
    // Opened once, as the rasteriser keeps the face of its last request.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, faceFile.c_str(), faceIndex, &face) != 0) {
        if (library) {
            FT_Done_FreeType(library);
        }
        state.SkipWithError("FreeType cannot open the matched face");
        return;
    }
    std::vector<unsigned char> rows;
    const GLuint viewerLists = fontListBase;
    RunAgainstFloor(
        state,
        [&] {
            const GLuint listBase = glGenLists(96);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            BuildFloorGlyphs(face, listBase, rows);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glDeleteLists(listBase, 96);
        },
        [] {
            BuildTextFont();
            FreeTextFont();
        });
    fontListBase = viewerLists;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_BuildTextFont)->UseRealTime()->Unit(benchmark::kMillisecond);

std::vector<unsigned char> ReadFrame() {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    glFinish();
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Pixels whose red differs by more than a few levels. Mesa's own output
// moves by that much from frame to frame (a few hundred pixels, in the
// dark, clamped shades), with the same commands.
long CountDiffering(const std::vector<unsigned char>& left,
                    const std::vector<unsigned char>& right) {
    long differing = 0;
    for (std::size_t i = 0; i < left.size(); i += 4) {
        differing += std::abs(left[i] - right[i]) > 8;
    }
    return differing;
}

long CountLit(const std::vector<unsigned char>& pixels) {
    long lit = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        lit += pixels[i] != 0;
    }
    return lit;
}

// The floor is only a fair floor if it draws the viewer's picture: the two
// may differ only in the readout and in Mesa's frame-to-frame wobble. And
// the submission figures mean something only if discarding draws nothing.
bool CheckFloors() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    DrawScene();
    const std::vector<unsigned char> viewer = ReadFrame();
    DrawScene();
    const std::vector<unsigned char> viewerAgain = ReadFrame();
    DrawFloorFrame();
    const std::vector<unsigned char> floor = ReadFrame();
    const long lit = CountLit(floor);
    const long differing = CountDiffering(viewer, floor);
    std::fprintf(stderr,
                 "floor frame: %ld lit pixels, %ld differ from the viewer's frame "
                 "(the viewer's next frame differs from it in %ld)\n",
                 lit, differing, CountDiffering(viewer, viewerAgain));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_RASTERIZER_DISCARD);
    SetFloorCamera();
    SubmitFloorVertices();
    glDisable(GL_RASTERIZER_DISCARD);
    const long drawn = CountLit(ReadFrame());
    const GLenum error = glGetError();
    std::fprintf(stderr, "GL %s, %s; with the rasteriser discarding, %ld pixels drawn\n",
                 glGetString(GL_VERSION), glGetString(GL_RENDERER), drawn);
    // The terrain lights tens of thousands of pixels, the readout a few hundred.
    return error == GL_NO_ERROR && drawn == 0 && lit > 10000 && differing < 1000;
}

// The working directory of the run, holding a copy of the height file as
// Data/Terrain.raw. Removed at exit, also when Google Benchmark ends the
// process itself (a bad flag, no benchmark matching the filter).
char scratchPath[] = "/tmp/zemt-bench-XXXXXX";

void RemoveScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(scratchPath, ignored);
}

bool EnterScratchDirectory(const std::string& terrain) {
    if (!mkdtemp(scratchPath)) {
        return false;
    }
    std::atexit(RemoveScratchDirectory);
    const std::string copy = std::string(scratchPath) + "/" + kHeightFile;
    std::error_code error;
    std::filesystem::create_directory(std::string(scratchPath) + "/Data", error);
    std::filesystem::copy_file(terrain, copy, error);
    if (error || std::filesystem::file_size(copy, error) != kMapBytes) {
        std::fprintf(stderr, "%s is not a %d-byte height file\n", terrain.c_str(), kMapBytes);
        return false;
    }
    return chdir(scratchPath) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string terrain;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--terrain=", 10) == 0) {
            terrain = argv[i] + 10;
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 2;
    }
    if (terrain.empty()) {
        std::fprintf(stderr, "usage: headless_bench --terrain=PATH [benchmark flags]\n");
        return 2;
    }
    terrain = std::filesystem::absolute(terrain).string();
    if (!EnterScratchDirectory(terrain)) {
        return 1;
    }
    // A window on the twin: a 640 x 480 Mesa context, the scene set up and
    // the height file loaded, as at the viewer's start.
    if (!OpenGlWindow("Zemt.exe - Debug v0.1", kWidth, kHeight, 16, false)) {
        std::fprintf(stderr, "no window on the twin\n");
        return 1;
    }
    BuildFloorVertices();
    const bool floorsHold = CheckFloors();
    if (floorsHold) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "the floors do not match the viewer's frame\n");
    }
    CloseGlWindow();
    benchmark::Shutdown();
    return floorsHold ? 0 : 1;
}
