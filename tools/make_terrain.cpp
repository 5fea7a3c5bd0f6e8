// make_terrain PATH: writes a sample height map, 1024 x 1024 unsigned bytes of tileable
// fractal terrain, x fastest. The output is the same on every machine: all arithmetic is
// integer, in fixed point with 16 fractional bits.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "terrain/map_format.h"
#include "tools/output_file.h"

namespace {

constexpr int kFractionBits = 16;
constexpr int64_t kOne = int64_t{1} << kFractionBits;

// cos(k * 22.5 degrees) for the 16 gradient directions; sin is the entry four places back.
constexpr int64_t kCosine[16] = {65536,  60547,  46341,  25080,  0, -25080, -46341, -60547,
                                 -65536, -60547, -46341, -25080, 0, 25080,  46341,  60547};

int64_t Mul(int64_t a, int64_t b) { return a * b / kOne; }

int64_t Abs(int64_t a) { return a < 0 ? -a : a; }

uint32_t HashCorner(uint32_t x, uint32_t z, uint32_t seed) {
    uint32_t h = (x * 0x8da6b343u) ^ (z * 0xd8163841u) ^ (seed * 0xcb1ab31fu);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Quintic smoothstep: no kink in slope or curvature where cells meet.
int64_t Fade(int64_t t) { return Mul(Mul(Mul(t, t), t), Mul(t, 6 * t - 15 * kOne) + 10 * kOne); }

// Gradient noise on cells of 2^cellShift samples. The lattice wraps at the map's edge, so
// the noise repeats every 1024 samples in both directions. Result roughly -0.7..0.7.
int64_t Noise(int x, int z, int cellShift, uint32_t seed) {
    const int cellSize = 1 << cellShift;
    const int cells = kMapSize / cellSize;
    const int cellX = x >> cellShift;
    const int cellZ = z >> cellShift;
    const int64_t fx = int64_t{x & (cellSize - 1)} << (kFractionBits - cellShift);
    const int64_t fz = int64_t{z & (cellSize - 1)} << (kFractionBits - cellShift);
    int64_t corner[4];
    for (int i = 0; i < 4; ++i) {
        const int dx = i % 2;
        const int dz = i / 2;
        const uint32_t direction =
            HashCorner((cellX + dx) & (cells - 1), (cellZ + dz) & (cells - 1), seed) >> 28;
        corner[i] = Mul(kCosine[direction], fx - dx * kOne) +
                    Mul(kCosine[(direction + 12) % 16], fz - dz * kOne);
    }
    const int64_t u = Fade(fx);
    const int64_t v = Fade(fz);
    const int64_t front = corner[0] + Mul(u, corner[1] - corner[0]);
    const int64_t back = corner[2] + Mul(u, corner[3] - corner[2]);
    return front + Mul(v, back - front);
}

// Unscaled height: rolling land, with ridged mountains where the land is already high.
int64_t Height(int x, int z) {
    int64_t land = 0;
    int64_t amplitude = kOne;
    for (int shift = 8; shift >= 2; --shift, amplitude /= 2) {
        land += Mul(amplitude, Noise(x, z, shift, shift));
    }
    // Folded noise makes crests; each finer octave is weighted by the crest below it, so
    // detail gathers on the ridges and the valleys between them stay smooth. Noise is zero
    // on its lattice, so folding one layer would line crests up on the grid; a second layer
    // offset by half a cell breaks that.
    int64_t ridges = 0;
    int64_t weight = kOne;
    amplitude = kOne;
    for (int shift = 7; shift >= 2; --shift, amplitude /= 2) {
        const int half = 1 << (shift - 1);
        const int64_t fold =
            Noise(x, z, shift, 100 + shift) +
            Noise((x + half) % kMapSize, (z + half) % kMapSize, shift, 200 + shift);
        int64_t crest = kOne - Abs(fold) * 3 / 2;
        crest = crest < 0 ? 0 : Mul(crest, crest);
        ridges += Mul(amplitude, Mul(crest, weight));
        weight = 2 * crest > kOne ? kOne : 2 * crest;
    }
    int64_t highland = 2 * land + kOne / 2;
    highland = highland < 0 ? 0 : (highland > kOne ? kOne : highland);
    return land + Mul(Fade(highland), ridges) / 2;
}

std::vector<unsigned char> GenerateMap() {
    std::vector<int64_t> raw(kMapBytes);
    for (int z = 0; z < kMapSize; ++z) {
        for (int x = 0; x < kMapSize; ++x)
            raw[x + z * kMapSize] = Height(x, z);
    }
    int64_t low = raw[0];
    int64_t high = raw[0];
    for (int64_t h : raw) {
        low = h < low ? h : low;
        high = h > high ? h : high;
    }
    const int64_t range = high > low ? high - low : 1;
    std::vector<unsigned char> map(kMapBytes);
    for (int i = 0; i < kMapBytes; ++i) {
        map[i] = static_cast<unsigned char>(((raw[i] - low) * 255 + range / 2) / range);
    }
    return map;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_terrain PATH\n");
        return 2;
    }
    const std::string path = argv[1];
    // A map already at PATH may be the user's own: never replace it.
    if (PathTaken(path)) {
        std::fprintf(stderr, "make_terrain: %s already exists; not overwriting it\n", path.c_str());
        return 1;
    }
    // The temporary is claimed before the second of generating, so that a
    // folder that cannot take it is reported at once.
    OutputFile output;
    std::string error;
    if (!output.Create(path, error)) {
        std::fprintf(stderr, "make_terrain: %s\n", error.c_str());
        return 1;
    }
    const std::vector<unsigned char> map = GenerateMap();
    if (!output.Write(map.data(), map.size(), error) || !output.Commit(false, error)) {
        std::fprintf(stderr, "make_terrain: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
