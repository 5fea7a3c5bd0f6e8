// Test frames for the web build's GL 1.1 subset, drawn with the calls the
// program makes, by the same code on Mesa's desktop GL (native) and on the
// subset over WebGL in a browser; each side reads its pixels back and
// prints their statistics, which gl_frames_test.js compares (rasterisers
// differ slightly: the statistics, not the images, must agree).
#pragma once

constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 120;

// What each side gives the frames: taking the context away and back.
void ReleaseContext();
void RestoreContext();

// Draws each frame in turn, reads it back with glReadPixels and prints one
// line "frame NAME {json}" of its statistics on standard output.
void DrawAndReportFrames();
