// Timing one piece of work against its floor in the same benchmark run.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <random>
#include <vector>

inline double Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The work against its floor: one of each per iteration, in an order drawn
// at random, so that the machine's load and periodic costs (Mesa's vertex
// buffer fills up every few frames and is replaced) fall on both alike.
// Reports the medians of the floor's time, the work's time (as viewer_s)
// and of their ratio per iteration.
template <typename Floor, typename Viewer>
void RunAgainstFloor(benchmark::State& state, Floor floor, Viewer viewer) {
    std::vector<double> floorTimes;
    std::vector<double> viewerTimes;
    std::vector<double> ratios;
    std::minstd_rand order;
    for (auto _ : state) {
        const bool floorFirst = order() & 1;
        const double start = Now();
        if (floorFirst) {
            floor();
        } else {
            viewer();
        }
        const double middle = Now();
        if (floorFirst) {
            viewer();
        } else {
            floor();
        }
        const double end = Now();
        const double floorTime = floorFirst ? middle - start : end - middle;
        const double viewerTime = floorFirst ? end - middle : middle - start;
        floorTimes.push_back(floorTime);
        viewerTimes.push_back(viewerTime);
        ratios.push_back(viewerTime / floorTime);
    }
    state.counters["floor_s"] = Median(floorTimes);
    state.counters["viewer_s"] = Median(viewerTimes);
    state.counters["ratio"] = Median(ratios);
}
