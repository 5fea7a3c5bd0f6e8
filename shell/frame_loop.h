// The entry point (WinMain, declared by the platform) and the frame loop:
// the start-up question, the window, and one pass after another until quit.
#pragma once

constexpr const char* kWindowTitle = "Zemt.exe - Debug v0.1";
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kWindowBits = 16;
// Change of terrainScale per frame at the target rate while Up or Down is held.
constexpr float kScaleStep = 0.001f;
// WinMain's result when a window bring-up failed (at start or after F1),
// already reported in its box: a script can tell that the viewer failed.
// A quit through Escape, closing the window or a close request gives 0.
constexpr int kBringUpFailedStatus = 1;
