// Record I/O throughput: list-directed reads of "x y z" records against a
// plain fscanf loop, formatted writes, and segmented writes and reads.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/recio.h"

namespace {

// The record I/O benchmarks all run on this one unit, so each pass closes it before the next pass
// or benchmark opens it again. Each of them is followed by a stdio loop over similar records,
// which gives the baseline to compare with.
constexpr int kUnit = 31;
// The largest index, 999999, just fills the six-character integer field of the formatted writes,
// and it is below 2^24, so it converts to float exactly.
constexpr int kPoints = 1000000; // records per file

// A temporary directory for the run, removed at the end.
struct BenchDir {
    std::string path;
    BenchDir() {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/kmr_recio_bench_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~BenchDir() {
        // With an error code, remove_all reports a failure here instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::string bench_path(const char* name) {
    // Created on the first call and shared by every later one; its destructor clears the directory
    // at program exit.
    static const BenchDir dir;
    return dir.path + "/" + name;
}

const std::string& points_file() {
    // The lambda runs once, on the first call, so both read benchmarks get the same file. Record i
    // = 101 is "0.101 -0.202 13.500".
    static const std::string path = [] {
        std::string p = bench_path("points.txt");
        std::FILE* f = std::fopen(p.c_str(), "w");
        for (int i = 0; i < kPoints; ++i) {
            std::fprintf(f, "%.3f %.3f %.3f\r\n", i * 0.001, -i * 0.002, 12.5 + i % 100);
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_ListReadXYZ(benchmark::State& state) {
    // Fetched before the timed loop, so that writing the file is not measured.
    const std::string& p = points_file();
    for (auto _ : state) {
        (void)rt::open(kUnit, p, {rt::Status::Old});
        float x, y, z, sum = 0;
        while (rt::read_list(kUnit, x, y, z) == rt::kOk) sum += x + y + z;
        (void)rt::close(kUnit);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ListReadXYZ)->Unit(benchmark::kMillisecond);

void BM_FscanfXYZ(benchmark::State& state) {
    const std::string& p = points_file();
    for (auto _ : state) {
        std::FILE* f = std::fopen(p.c_str(), "r");
        float x, y, z, sum = 0;
        while (std::fscanf(f, "%f %f %f", &x, &y, &z) == 3) sum += x + y + z;
        std::fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FscanfXYZ)->Unit(benchmark::kMillisecond);

void BM_FormattedWrite(benchmark::State& state) {
    const std::string p = bench_path("out.txt");
    // The format is obtained once, outside the timed loop.
    const rt::Format& f = rt::format("(3f10.3,i6)");
    for (auto _ : state) {
        (void)rt::open(kUnit, p, {rt::Status::Replace});
        for (int i = 0; i < kPoints; ++i) {
            float x = static_cast<float>(i) * 0.001f;
            (void)rt::write_fmt(kUnit, f, x, -x, 12.5f, i);
        }
        (void)rt::close(kUnit);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FormattedWrite)->Unit(benchmark::kMillisecond);

void BM_FprintfWrite(benchmark::State& state) {
    const std::string p = bench_path("out.txt");
    for (auto _ : state) {
        std::FILE* out = std::fopen(p.c_str(), "w");
        for (int i = 0; i < kPoints; ++i) {
            float x = static_cast<float>(i) * 0.001f;
            // Record 1000 is "     1.000    -1.000    12.500  1000": 36 characters, then CR LF.
            std::fprintf(out, "%10.3f%10.3f%10.3f%6d\r\n", x, -x, 12.5f, i);
        }
        std::fclose(out);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FprintfWrite)->Unit(benchmark::kMillisecond);

void BM_SegmentedWriteRead(benchmark::State& state) {
    const std::string p = bench_path("seg.bin");
    rt::OpenOptions o;
    o.status = rt::Status::Replace;
    o.form = rt::Form::Unformatted;
    for (auto _ : state) {
        (void)rt::open(kUnit, p, o);
        for (int i = 0; i < kPoints; ++i) {
            float x = static_cast<float>(i);
            (void)rt::write_raw(kUnit, x, x, x);
        }
        (void)rt::rewind(kUnit);
        float x, y, z, sum = 0;
        while (rt::read_raw(kUnit, x, y, z) == rt::kOk) sum += x + y + z;
        (void)rt::close(kUnit, true);
        benchmark::DoNotOptimize(sum);
    }
    // Each record counts twice, once written and once read back.
    state.SetItemsProcessed(state.iterations() * kPoints * 2);
}
BENCHMARK(BM_SegmentedWriteRead)->Unit(benchmark::kMillisecond);

void BM_FreadFwriteXYZ(benchmark::State& state) {
    const std::string p = bench_path("plain.bin");
    for (auto _ : state) {
        std::FILE* f = std::fopen(p.c_str(), "w+b");
        for (int i = 0; i < kPoints; ++i) {
            float v[3] = {static_cast<float>(i), static_cast<float>(i), static_cast<float>(i)};
            // The length byte, 3 floats x 4 bytes = 12, stands before and after the data, so a
            // record takes 14 bytes.
            unsigned char l = 12;
            std::fputc(l, f);
            std::fwrite(v, 4, 3, f);
            std::fputc(l, f);
        }
        // A stream open for update needs a repositioning call between writing and reading; this
        // one also returns to the first record.
        std::rewind(f);
        float v[3], sum = 0;
        while (std::fgetc(f) != EOF && std::fread(v, 4, 3, f) == 3 && std::fgetc(f) != EOF) sum += v[0] + v[1] + v[2];
        std::fclose(f);
        // Removed inside the loop, so each pass creates its file anew.
        std::remove(p.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints * 2);
}
BENCHMARK(BM_FreadFwriteXYZ)->Unit(benchmark::kMillisecond);

} // namespace
