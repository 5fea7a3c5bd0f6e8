// The test frames on the GL subset over WebGL, on the page's #frames canvas.
#include <emscripten/html5.h>

#include <cstdarg>
#include <cstdio>

#include "platform/core/driver.h"

#include "platform/web/web_gl.h"
#include "tests/web/gl_frames.h"

namespace {

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
webgl::State* state;

}  // namespace

// The GL subset's lines, which the core writes in the program.
void Report(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

void ReleaseContext() {
    webgl::UseState(nullptr);
    emscripten_webgl_make_context_current(0);
}

void RestoreContext() {
    emscripten_webgl_make_context_current(context);
    webgl::UseState(state);
}

int main() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.majorVersion = 1;
    context = emscripten_webgl_create_context("#frames", &attributes);
    state = context > 0 ? webgl::CreateState() : nullptr;
    if (!state) {
        return 1;
    }
    RestoreContext();
    DrawAndReportFrames();
    return 0;
}
