// What the benchmarks share: medians and figures as text, and the CPU time of
// a process read from the scheduler's own account.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/e2e/xsession.h"

namespace figures {

inline double Median(std::vector<double> v)
{
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline std::string Fixed(double v, int digits)
{
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", digits, v);
    return s;
}

inline std::string List(const std::vector<double>& v, int digits)
{
    std::string s;
    for (double x : v) s += (s.empty() ? "" : " ") + Fixed(x, digits);
    return s;
}

// CPU time of a process and all its threads, in nanoseconds (the scheduler's
// own account, finer than the clock ticks of /proc/PID/stat).
inline long long CpuNs(pid_t pid)
{
    long long sum = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream in(xsession::ReadText((task.path() / "schedstat").string()));
        long long ns = 0;
        if (in >> ns) sum += ns;
    }
    return sum;
}

}  // namespace figures
