// The floor of the viewer's frame rate: a bare SDL2 program that opens a
// 640 x 480 GL window with the framebuffer the Win32 layer asks for, sets
// the viewer's GL state and projection, and then draws the floor frame
// (clear, camera, the 16,384 terrain vertices from a precomputed array) and
// presents it, as fast as it can, polling events between frames as any
// window must. Timed from outside by swap_probe, like the viewer.
// With "tail", one point follows the terrain in a fresh modelview: on Mesa
// under X, any small draw after the terrain (the viewer's readout is one)
// raises the rate of presented frames, and this shows how much.
// With "setup", the floor of the viewer's start-up and F1 rebuilds: the same
// window, display-mode and context steps through SDL, each followed by one
// presented frame: the window, then full screen in 640 x 480, then the
// window again, and the program ends.
//
// floor_viewer TERRAIN fill|wire SECONDS [tail]   (Escape or closing ends it)
// floor_viewer TERRAIN setup
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "terrain/map_format.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kGridStep = 16;

struct FloorVertex {
    float grey;
    int x;
    int y;
    int z;
};

bool ReadHeights(const char* path, std::vector<unsigned char>& heights) {
    heights.assign(static_cast<std::size_t>(kMapSize) * kMapSize, 0);
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    const std::size_t read = std::fread(heights.data(), 1, heights.size(), file);
    std::fclose(file);
    return read == heights.size();
}

std::vector<FloorVertex> BuildVertices(const std::vector<unsigned char>& heights) {
    std::vector<FloorVertex> vertices;
    for (int x = 0; x < kMapSize; x += kGridStep) {
        for (int z = 0; z < kMapSize; z += kGridStep) {
            const int corners[4][2] = {
                {x, z}, {x, z + kGridStep}, {x + kGridStep, z + kGridStep}, {x + kGridStep, z}};
            for (const auto& corner : corners) {
                const int height =
                    heights[(corner[0] % kMapSize) + (corner[1] % kMapSize) * kMapSize];
                vertices.push_back(
                    FloorVertex{height / 256.0f - 0.15f, corner[0], height, corner[1]});
            }
        }
    }
    return vertices;
}

void SetViewerState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.05f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(kWidth) / kHeight, 0.1f, 500.0);
    glMatrixMode(GL_MODELVIEW);
}

void DrawFloorFrame(const std::vector<FloorVertex>& vertices, bool tail) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(212, 60, 194, 186, 55, 171, 0, 1, 0);
    glScalef(0.15f, 0.15f, 0.15f);
    glBegin(GL_QUADS);
    for (const FloorVertex& vertex : vertices) {
        glColor3f(vertex.grey, vertex.grey, vertex.grey);
        glVertex3i(vertex.x, vertex.y, vertex.z);
    }
    glEnd();
    if (tail) {
        glLoadIdentity();
        glBegin(GL_POINTS);
        glVertex3f(0.0f, 0.0f, -1.0f);
        glEnd();
    }
}

// A window with its context, current, as the viewer brings one up: hidden,
// then shown and raised once the context is current.
struct Surface {
    SDL_Window* window;
    SDL_GLContext context;
};

bool OpenSurface(bool fullscreen, Surface& surface) {
    // The viewer's window client sits below its 4-pixel border and 19-pixel caption.
    const int x = fullscreen ? 0 : 4;
    const int y = fullscreen ? 0 : 23;
    const Uint32 flags =
        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN |
        (fullscreen ? SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE);
    surface.window = SDL_CreateWindow("Zemt floor", x, y, kWidth, kHeight, flags);
    if (!surface.window) {
        return false;
    }
    if (fullscreen) {
        const SDL_DisplayMode mode = {SDL_PIXELFORMAT_RGB565, kWidth, kHeight, 0, nullptr};
        SDL_DisplayMode closest;
        if (!SDL_GetClosestDisplayMode(0, &mode, &closest) ||
            SDL_SetWindowDisplayMode(surface.window, &closest) != 0) {
            return false;
        }
    }
    surface.context = SDL_GL_CreateContext(surface.window);
    if (!surface.context) {
        return false;
    }
    SDL_ShowWindow(surface.window);
    SDL_RaiseWindow(surface.window);
    SetViewerState();
    return true;
}

void CloseSurface(const Surface& surface) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(surface.context);
    SDL_DestroyWindow(surface.window);
}

bool QuitRequested() {
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event)) {
        quit = quit || event.type == SDL_QUIT ||
               (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE);
    }
    return quit;
}

}  // namespace

int main(int argc, char** argv) {
    const bool tail = argc == 5 && std::strcmp(argv[4], "tail") == 0;
    const bool setup = argc == 3 && std::strcmp(argv[2], "setup") == 0;
    if (!setup && ((argc != 4 && !tail) ||
                   (std::strcmp(argv[2], "fill") != 0 && std::strcmp(argv[2], "wire") != 0))) {
        std::fprintf(stderr,
                     "usage: floor_viewer TERRAIN fill|wire SECONDS [tail]\n"
                     "       floor_viewer TERRAIN setup\n");
        return 2;
    }
    std::vector<unsigned char> heights;
    if (!ReadHeights(argv[1], heights)) {
        std::fprintf(stderr, "floor_viewer: %s is not a %d-byte height file\n", argv[1],
                     kMapSize * kMapSize);
        return 1;
    }
    const std::vector<FloorVertex> vertices = BuildVertices(heights);

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor_viewer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    if (setup) {
        Surface surface;
        for (bool fullscreen : {false, true, false}) {
            if (!OpenSurface(fullscreen, surface)) {
                std::fprintf(stderr, "floor_viewer: %s\n", SDL_GetError());
                SDL_Quit();
                return 1;
            }
            DrawFloorFrame(vertices, false);
            SDL_GL_SwapWindow(surface.window);
            QuitRequested();
            CloseSurface(surface);
        }
        SDL_Quit();
        return 0;
    }
    const Uint32 runMilliseconds = static_cast<Uint32>(std::atof(argv[3]) * 1000.0);
    SDL_Window* window =
        SDL_CreateWindow("Zemt floor", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "floor_viewer: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SetViewerState();
    glPolygonMode(GL_FRONT_AND_BACK, std::strcmp(argv[2], "wire") == 0 ? GL_LINE : GL_FILL);

    const Uint32 start = SDL_GetTicks();
    while (!QuitRequested() && SDL_GetTicks() - start < runMilliseconds) {
        DrawFloorFrame(vertices, tail);
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
