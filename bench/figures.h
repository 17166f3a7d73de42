// What the benchmarks share: their command line and scratch folder, medians
// and figures as text, and the CPU time of a process read from the
// scheduler's own account.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/e2e/xsession.h"

namespace figures {

// The command line of every benchmark: [--runs N] [--only NAME,...] BUILD_DIR.
struct Options {
    std::string buildDir;  // absolute
    int runs = 5;
    std::vector<std::string> only;

    bool Wanted(const std::string& name) const
    {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    }
};

// The options; fail, which must not return, is given what is wrong.
inline Options ParseOptions(int argc, char** argv, const std::string& usage, void (*fail)(const std::string&))
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&] {
            if (i + 1 >= argc) fail(a + " needs a value");
            return std::string(argv[++i]);
        };
        if (a == "--runs") {
            o.runs = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--only") {
            std::stringstream list(value());
            for (std::string name; std::getline(list, name, ',');) o.only.push_back(name);
        } else if (o.buildDir.empty()) {
            o.buildDir = a;
        } else {
            fail("unknown argument " + a);
        }
    }
    if (o.buildDir.empty()) fail("usage: " + usage);
    o.buildDir = std::filesystem::absolute(o.buildDir).lexically_normal().string();
    return o;
}

// A scratch folder of this process's own, with a private runtime folder in
// it as a login gives one (without it the display libraries complain).
inline std::filesystem::path ScratchFolder(const std::string& program)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / (program + "-" + std::to_string(::getpid()));
    fs::create_directories(work / "runtime");
    fs::permissions(work / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    return work;
}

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
