#pragma once
// The median of 5 timed runs of a piece of work, in milliseconds; Prepare runs before each run,
// untimed.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

inline double MedianMs(const std::function<void()>& Run, const std::function<void()>& Prepare = [] {})
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        Prepare();
        const auto start = std::chrono::steady_clock::now();
        Run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
