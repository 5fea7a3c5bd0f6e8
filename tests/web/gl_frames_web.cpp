// The test frames on the GL subset over WebGL, on the page's #frames canvas.
#include <emscripten/html5.h>

#include "platform/web/web_gl.h"
#include "tests/web/gl_frames.h"

namespace {

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
webgl::State* state;

}  // namespace

void ReleaseContext() {
    webgl::UseState(nullptr);
    emscripten_webgl_make_context_current(0);
}

// Reverses ReleaseContext's order, so the state is in use only while its context is current.
void RestoreContext() {
    emscripten_webgl_make_context_current(context);
    webgl::UseState(state);
}

int main() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    // Smoothed edges would blend colours and shift the statistics Report prints.
    attributes.antialias = EM_FALSE;
    attributes.majorVersion = 1;
    context = emscripten_webgl_create_context("#frames", &attributes);
    // A failed creation gives a handle of zero or below.
    state = context > 0 ? webgl::CreateState() : nullptr;
    if (!state) {
        return 1;
    }
    // Creating a context does not make it current.
    RestoreContext();
    DrawAndReportFrames();
    return 0;
}
