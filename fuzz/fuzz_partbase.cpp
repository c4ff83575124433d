// The part base and its companions from outside: the header records, every
// entity record and its fields, the chains of the companion files, the face
// patches and the boxes.
// Input: six files (see fuzz_support.h's unpack_files): basepart.bas,
// basevisu.bas, baseusib.bas, baseusis.bas, baseface.bas, basedim.bas.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "partbase/partbase.h"
#include "platform/sys.h"
#include "stores/recfile.h"

namespace {
constexpr int kMaxRecords = 64;
const char* const kFiles[] = {"basepart.bas", "basevisu.bas", "baseusib.bas",
                              "baseusis.bas", "baseface.bas", "basedim.bas"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool zone_set = sys::set_env("KMRZONE", kmrfuzz::work_dir().c_str()) == 0;
    (void)zone_set;
    std::vector<std::string> files = kmrfuzz::unpack_files(data, size, 6);
    for (int k = 0; k < 6; ++k) {
        // An empty piece stands for a missing file.
        const std::string p = kmrfuzz::path(kFiles[k]);
        if (files[static_cast<std::size_t>(k)].empty()) std::remove(p.c_str());
        else kmrfuzz::write_whole(p, files[static_cast<std::size_t>(k)]);
    }
    kmrfuzz::run(
        {kFiles[0], kFiles[1], kFiles[2], kFiles[3], kFiles[4], kFiles[5]},
        [&] {
            bsmode(1);
            int st = 0;
            bsopen(st);
            int count = 0;
            bshead(1, count, st);
            float rec[kPartFields];
            for (int n = 1; n <= kMaxRecords && n <= count; ++n) {
                bsread(n, rec, st);
                int i = 0;
                float r = 0;
                bsgetf(n, 5, i, r, st);
                bsget10(n, i, st);
                bsget11(n, i, st);
            }
            bsopenv(st);
            bsopenb(st);
            bsopens(st);
            bsopenf(st);
            bsopend(st);
            float x = 0, y = 0, z = 0;
            for (int n = 1; n <= kMaxRecords; ++n) {
                bsreadv(n, x, y, z, st);
                bsreadb(n, x, y, z, st);
                bsreads(n, x, y, z, st);
                bsreadf(n, x, y, z, st);
                float box[kBoxFields];
                bsreaddim(n, box, st);
            }
            float box[6];
            for (int n = kFirstEntityRecord; n <= kMaxRecords && n <= count; ++n) bsentbox(n, box);
            bsbox(1, box);
            bsbox(2, box);
        },
        [] {
            bscloseall();
            fbcloseall();
            bsmode(1);
        });
    return 0;
}
