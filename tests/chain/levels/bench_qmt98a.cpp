// qmt98a as a process on large work zones of zigzag sections, whose points
// all survive the thinning (every segment spans a level, no three points in
// a line): one zone holding more than 2,000,000 points in usi.x, so that
// the points beyond 2,000,000 go through kmrfic.tmp, and one of 200,000.
// Baseline: the record runtime reading the same usi.x and usi.y, record by
// record, without the stage's work.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/recio.h"
#include "tests/chain/levels/support_zone.h"

using namespace lvtest;

namespace {

// usi.x: `sections` sections of `points` points zigzagging between 0.2 and
// 0.8; usi.y: 10 such sections. Levels at step 0.5: 0.8 and 0.3.
struct BigZone {
    std::unique_ptr<Zone> zone;
    long points = 0;
};

BigZone make_zone(int sections, int points) {
    BigZone b;
    b.zone = std::make_unique<Zone>();
    b.zone->write_tool({{2, 3}, {19, 0.5f}});
    b.zone->write_zmax(3, "20\r\n");
    auto zigzag = [](int count, int n) {
        std::vector<Section> out;
        for (int c = 0; c < count; ++c) {
            Section s{static_cast<float>(c), {}};
            s.points.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) s.points.push_back({0.5f * static_cast<float>(i), i % 2 ? 0.8f : 0.2f});
            out.push_back(std::move(s));
        }
        return out;
    };
    b.zone->write_sections(zigzag(sections, points), zigzag(10, points));
    b.points = static_cast<long>(sections + 10) * points;
    return b;
}

BigZone& zone_of(int which) {
    static BigZone large, small;
    BigZone& b = which == 0 ? large : small;
    if (!b.zone) b = which == 0 ? make_zone(700, 3000) : make_zone(90, 2000);
    return b;
}

void BM_Qmt98a(benchmark::State& state) {
    BigZone& b = zone_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        RunResult r = b.zone->run_qmt98a(600);
        if (r.status != 0) state.SkipWithError("qmt98a failed");
    }
    state.SetItemsProcessed(state.iterations() * b.points);
    state.counters["points"] = static_cast<double>(b.points);
    state.counters["kmrfic_bytes"] = static_cast<double>(read_bytes(b.zone->tmp("kmrfic.tmp")).size());
}

// Reading both section files through the runtime: each record as the
// stage reads it (header, section starts, points).
void BM_RuntimeReadsTheSections(benchmark::State& state) {
    BigZone& b = zone_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        long records = 0;
        for (const char* name : {"usi.x", "usi.y"}) {
            rt::OpenOptions o;
            o.status = rt::Status::Old;
            o.form = rt::Form::Unformatted;
            rt::open(41, b.zone->tmp(name), o);
            float unused = 0;
            std::int32_t flag = 0;
            rt::read_raw(rt::checked(41), unused, flag);
            float u = 0, z = 0;
            while (rt::read_raw(rt::checked(41), u, z) != rt::kEnd) ++records;
            rt::close(41);
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * b.points);
}

} // namespace

BENCHMARK(BM_Qmt98a)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RuntimeReadsTheSections)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
