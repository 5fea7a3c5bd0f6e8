// The entry point (WinMain, declared by the platform) and the frame loop:
// the start-up question, the window, and one pass after another until quit.
#pragma once

constexpr const char* kWindowTitle = "Zemt.exe - Debug v0.1";
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kWindowBits = 16;
// Change of terrainScale per frame at the target rate while Up or Down is held.
constexpr float kScaleStep = 0.001f;
