// A real OpenGL context with no window system: Mesa through EGL's
// surfaceless platform, desktop GL (compatibility profile), drawing into an
// 8/8/8 colour pbuffer with kHeadlessDepthBits of depth (as Xvfb's llvmpipe
// visuals have, so that both drivers grant a request alike). Tests draw into it and read the pixels
// back; the headless driver puts one behind each context of wglCreateContext.
// Linux only, test use only.
#pragma once

constexpr int kHeadlessDepthBits = 24;

struct HeadlessGl;

// Null when EGL or Mesa cannot give such a context; says why on stderr.
HeadlessGl* CreateHeadlessGl(int width, int height);
// Null releases the current context.
bool MakeHeadlessGlCurrent(HeadlessGl* context);
void DestroyHeadlessGl(HeadlessGl* context);
