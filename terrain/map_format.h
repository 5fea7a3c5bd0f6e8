// The height map's format, shared by the viewer and the tools that write
// maps: a headerless square of kMapSize x kMapSize unsigned bytes, row
// after row.
#pragma once

constexpr int kMapSize = 1024;
constexpr int kMapBytes = kMapSize * kMapSize;
