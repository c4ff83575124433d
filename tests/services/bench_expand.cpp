// Name expansion and path-list search: every file name of the library
// passes through them.
#include "services/expand.h"
#include "services/pathsearch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void BM_ExpandPathBuffer(benchmark::State& state) {
    ::setenv("KMRZONE", "/zones/z1", 1);
    ::setenv("KMRBENCHSUB", "outil3", 1);
    const char* input = "$KMRZONE//$(KMRBENCHSUB).par";
    char field[200];
    for (auto _ : state) {
        std::memset(field, ' ', sizeof field);
        std::memcpy(field, input, std::strlen(input));
        int status = 0;
        expand_path_buffer(field, status, sizeof field);
        benchmark::DoNotOptimize(field);
    }
}
BENCHMARK(BM_ExpandPathBuffer);

void BM_SearchPathList(benchmark::State& state) {
    // Two directories that do not hold the name, then one that does.
    ::setenv("BENCHPATH", "/nonexistent/a;/nonexistent/b;/", 1);
    char field[200];
    for (auto _ : state) {
        int status = 0;
        expand_file_name_f("?BENCH/tmp", field, sizeof field, status);
        benchmark::DoNotOptimize(field);
    }
}
BENCHMARK(BM_SearchPathList);

} // namespace
