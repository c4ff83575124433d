// Seeds of fuzz_zoneinfo: zone.inf files written by the store itself.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "stores/zoneinfo.h"

// Writes records into zone.inf through the zone store, in a temporary directory under the corpus
// directory, and takes the file as a seed after two records and again after further changes.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string work = std::string(argv[1]) + "/.zone";
    std::filesystem::create_directories(work);
    set_zone_dir(work.c_str());
    int rec = 0;
    zone_put_ec(rec, 0.5f);
    rec = 0;
    zone_puts(rec, 31, "     0.250");
    kmrfuzz::put_seed(argv[1], "small", kmrfuzz::read_whole(work + "/zone.inf"));
    // The file is carried on from the first seed, so the second holds the effect of these calls as
    // well.
    rec = 0;
    zone_puts(rec, 32, "1 0 0 1");
    rec = 0;
    zone_put_pj(rec, std::string(150, 'p').c_str());
    rec = 0;
    zone_put_cb(rec, 3, 4);
    rec = 0;
    zone_put_cn(rec, 7);
    rec = 0;
    // Deletes what the call before it put, so the seed comes from a file that has seen a deletion.
    zone_del_cn(rec);
    kmrfuzz::put_seed(argv[1], "mixed", kmrfuzz::read_whole(work + "/zone.inf"));
    std::filesystem::remove_all(work);
    return 0;
}
