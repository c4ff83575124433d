// The kmr curve file: the discretiser's road (headers, bodies of every curve
// type, the arc blocs, the point triplets) and then the bloc readers of the
// same bytes as entities (curves held by value, arcs, segments, composites).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/recio.h"
#include "surface/discretise.h"
#include "surface/entity_table.h"
#include "surface/kmrfile.h"

namespace {

constexpr int kCapacity = 20000;   // triplets of the point array
constexpr int kBlocUnit = 47;
constexpr int kEntitiesMax = 8;
// What error_exit leaves in $TMP when a header cannot be read.
const char* const kErrorFiles[] = {"kmrerror.prg", "erreur.tmp", "journal"};

void set_zone() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::string& dir = kmrfuzz::work_dir();
    std::filesystem::create_directories(dir + "/config");
    kmrfuzz::write_whole(dir + "/config/environ.cfg", "");
    setenv("KMRHOME", dir.c_str(), 1);
    setenv("ENVPATH", (dir + "/config").c_str(), 1);
    setenv("KMRTMPDIR", dir.c_str(), 1);
    setenv("TMP", dir.c_str(), 1);
    // No option file: knot vectors are clamped.
    setenv("CFGPATH", (dir + "/no-cfg").c_str(), 1);
}

void discretise(const std::string& file) {
    entity_table_clear();
    std::vector<float> xyz(3 * static_cast<std::size_t>(kCapacity));
    int count = 0, status = 0;
    trtcrv(1.0f, file, kCapacity, xyz.data(), count, 0.01f, status);
}

void read_blocs(const std::string& file) {
    entity_table_clear();
    rt::OpenOptions o;
    o.status = rt::Status::Old;
    if (rt::open(rt::checked(kBlocUnit), file, o) != rt::kOk) return;
    for (int k = 0; k < kEntitiesMax; ++k) {
        int ref = licrba(kBlocUnit);
        if (ref > 0) libblc(ref);
    }
}

void tidy() {
    (void)rt::close(rt::checked(kCurveUnit));
    (void)rt::close(rt::checked(kBlocUnit));
    for (const char* name : kErrorFiles) std::remove(kmrfuzz::path(name).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    set_zone();
    const std::string file = kmrfuzz::put_input("limit.kmr", data, size);
    kmrfuzz::run({"limit.kmr", "config"}, [&] { discretise(file); }, tidy);
    kmrfuzz::run({"limit.kmr", "config"}, [&] { read_blocs(file); }, tidy);
    return 0;
}
