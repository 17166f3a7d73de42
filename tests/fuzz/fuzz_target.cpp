// The libFuzzer target: every input is one fuzz case. A case that breaks an
// invariant or hangs aborts, so that libFuzzer keeps its input; the totals of
// the run are written when it ends.

#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_case.h"

namespace {

fuzz::Totals totals;

void PrintTotals() { std::fprintf(stderr, "vornadeli fuzz: %s\n", totals.Summary().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::atexit(PrintTotals);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Result r = fuzz::PlayCase({data, size});
    totals.Add(r);
    if (r.violationCount > 0 || r.hung) {
        for (const std::string& v : r.violations) std::fprintf(stderr, "vornadeli fuzz: %s\n", v.c_str());
        std::abort();
    }
    return 0;
}
