// Probe program of the stores' tests: runs one store operation sequence per
// command, so that tests can watch files, console text and exit status of a
// real process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/recio.h"
#include "stores/curvefile.h"
#include "stores/pointlist.h"
#include "stores/recfile.h"
#include "stores/toolinfo.h"
#include "stores/toolparams.h"
#include "stores/units.h"
#include "stores/zoneinfo.h"

namespace {

int curve_write(const std::string& path) {
    int h = 0;
    nurbsbin_open(path, 1, h);
    for (int k = 0; k < 2000; ++k) nurbsbin_write(h, 'b', static_cast<float>(k), 1.0f);
    nurbsbin_close(h);
    std::printf("curve file written\n");
    return 0;
}

// Appends `count` generic records "<tag> <i>" to zone.inf, one operation each.
// Waits (at most 30 s) for the file "go" in the working directory, so that
// two probes start their work together.
void wait_for_go() {
    for (int i = 0; i < 3000; ++i) {
        if (std::FILE* f = std::fopen("go", "r")) {
            std::fclose(f);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int zone_append(const std::string& tag, int count) {
    // Tell the test this probe is up, so that it lets both start together.
    if (std::FILE* f = std::fopen(("ready-" + tag).c_str(), "w")) std::fclose(f);
    wait_for_go();
    auto now = [] {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
    };
    long long start = now();
    for (int i = 0; i < count; ++i) {
        int rec = 0;
        zone_puts(rec, 5, (tag + " " + std::to_string(i)).c_str());
        if (rec <= 0) {
            std::printf("put failed: %d\n", rec);
            return 1;
        }
    }
    std::printf("%lld %lld\n", start, now());
    return 0;
}

// Keeps zone.inf and a tool file open and a record file open for update,
// then ends: normally, through exit_program, or with a stop.
int hold_and_end(const std::string& how, const std::string& record_file) {
    int st = 0;
    zone_keep_open(st);
    toolinf_keep_open(7, st);
    int h = 0;
    fbopens(h, record_file, kFbUpdate, st);
    std::printf("holding %d\n", st);
    std::fflush(stdout);
    if (how == "exit") rt::exit_program(3);
    if (how == "stop") rt::stop();
    return 0;
}

// As hold_and_end, but the record file's stream loses its way to the file
// first (its descriptor is replaced by a read-only one), so that the
// end-of-program handler cannot write the header back.
int hold_broken_and_end(const std::string& how, const std::string& record_file) {
    int st = 0;
    int h = 0;
    fbopens(h, record_file, kFbUpdate, st);
    RecordFileSlot* slot = fbslot(h);
    int ro = ::open("/dev/null", O_RDONLY);
    if (st != 0 || !slot || !slot->stream || ro < 0 || ::dup2(ro, ::fileno(slot->stream)) < 0) {
        std::printf("setup failed %d\n", st);
        return 2;
    }
    ::close(ro);
    std::printf("holding %d\n", st);
    std::fflush(stdout);
    if (how == "exit") rt::exit_program(3);
    if (how == "stop") rt::stop();
    return 0;
}

int units() {
    int code = 0;
    float scale = 0, factor = 0, gap = 0;
    unit_settings(code, scale);
    unit_factor_get(factor);
    gap_get(gap);
    std::printf("code %d scale %g factor %g gap %g\n", code, scale, factor, gap);
    return 0;
}

// Tool 3's parameters 3 and 10 inside and back in file units.
int par_units() {
    std::vector<float> v(kToolParameters);
    std::vector<char> t(kToolParameters * 80);
    rdparu(3, v.data(), t.data(), 80);
    std::printf("inside %g %g\n", v[2], v[9]);
    parfil(v.data());
    std::printf("file %g %g\n", v[2], v[9]);
    return 0;
}

// A point list "list.res" on unit 21: the header and `points` records,
// every write after the first `allowed` refused (all let through when
// negative), then the end `how` asks for: "close" (an explicit close, then
// a return) or "return" (the program's end closes the unit).
int points(long allowed, int count, const std::string& how) {
    constexpr int kUnit = 21;
    if (allowed >= 0) rt::testing::fail_writes_after(allowed);
    crfres(kUnit, "list.res", 0, 2.0f);
    for (int i = 0; i < count; ++i) ecores(kUnit, static_cast<float>(i), 1.5f, -2.0f, kPointCode);
    (void)rt::write_list(rt::kStdout, "points written");
    if (how == "close") (void)rt::close(kUnit);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string cmd = argv[1];
    if (cmd == "curve-write" && argc == 3) return curve_write(argv[2]);
    if (cmd == "curve-open" && argc == 4) {
        int h = 0;
        nurbsbin_open(argv[2], std::atoi(argv[3]), h);
        std::printf("opened\n");
        return 0;
    }
    if (cmd == "zone-append" && argc == 4) return zone_append(argv[2], std::atoi(argv[3]));
    if (cmd == "hold" && argc == 4) return hold_and_end(argv[2], argv[3]);
    if (cmd == "hold-broken" && argc == 4) return hold_broken_and_end(argv[2], argv[3]);
    if (cmd == "units") return units();
    if (cmd == "par-units") return par_units();
    if (cmd == "points" && argc == 5) return points(std::atol(argv[2]), std::atoi(argv[3]), argv[4]);
    return 2;
}
