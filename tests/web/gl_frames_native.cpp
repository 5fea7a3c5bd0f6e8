// The test frames on Mesa's desktop GL, in a headless context.
#include <cstdio>

#include "platform/headless/headless_gl.h"
#include "tests/web/gl_frames.h"

namespace {

HeadlessGl* context;

}  // namespace

void ReleaseContext() { MakeHeadlessGlCurrent(nullptr); }
void RestoreContext() { MakeHeadlessGlCurrent(context); }

int main() {
    context = CreateHeadlessGl(kFrameWidth, kFrameHeight);
    if (!context || !MakeHeadlessGlCurrent(context)) {
        return 1;
    }
    DrawAndReportFrames();
    MakeHeadlessGlCurrent(nullptr);
    DestroyHeadlessGl(context);
    return 0;
}
