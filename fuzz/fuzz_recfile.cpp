// Typed record files: a sequential file read record by record with the
// stores' descriptors and the typed gets, measured, then updated (an append
// and a rewrite); the same bytes opened as a direct-access file.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "partbase/direct.h"
#include "stores/recfile.h"
#include "stores/seqrec.h"
#include "services/status.h"

namespace {
constexpr int kMaxRecords = 32;
// The index of a descriptor is the case number in the switch below, and its items must match the
// pointers passed there. For example, \"001C 002C 002I \" takes one character, two characters and
// two integers, hence c, k1, k2, i[0] and i[1].
const char* const kDescriptors[] = {"001C 002C 001S ", "001C 002C 001R ", "001C 002C 002I ",
                                    "001C 002C 001I 004R "};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string file = kmrfuzz::put_input("f.rec", data, size);
    kmrfuzz::run(
        {"f.rec"},
        [&] {
            int h = 0, st = 0;
            fbopens(h, file, kFbRead, st);
            if (st == 0) {
                // Record numbers start at 1, so the descriptors are used in the order 1, 2, 3, 0
                // and then again from 1.
                for (int n = 1; n <= kMaxRecords; ++n) {
                    char c = 0, k1 = 0, k2 = 0;
                    char text[256];
                    float r = 0;
                    std::int32_t i[2] = {};
                    float p[4] = {};
                    int rs = 0;
                    const char* d = kDescriptors[n % 4];
                    switch (n % 4) {
                    case 0: rw_seq_read(h, n, d, rs, {&c, &k1, &k2, text}); break;
                    case 1: rw_seq_read(h, n, d, rs, {&c, &k1, &k2, &r}); break;
                    case 2: rw_seq_read(h, n, d, rs, {&c, &k1, &k2, &i[0], &i[1]}); break;
                    default: rw_seq_read(h, n, d, rs, {&c, &k1, &k2, &i[0], &p[0], &p[1], &p[2], &p[3]}); break;
                    }
                    int sz = 0;
                    rw_seq_size(h, n, sz);
                    rw_seq_seek(h, n, rs);
                    // The typed gets take neither a handle nor a record number; they work from the
                    // position set by the seek, so they run only if it succeeded.
                    if (rs == 0) {
                        char t[16];
                        (void)fbgetc(t, 1);
                        (void)fbgets(t, sizeof t);
                        (void)fbgetnr(2, p);
                    }
                    // Only kReadError stops the loop; after another nonzero status the next record
                    // is still tried.
                    if (rs == kReadError) break;
                }
                (void)fbclose(h);
            }
            h = 0;
            fbopens(h, file, kFbUpdate, st);
            if (st == 0) {
                const char c = ' ', k1 = 'E', k2 = 'C';
                const float r = 2.5f;
                // Number 0 goes with the append and number 1, below, with the rewrite of the first
                // record.
                int n = 0, ws = 0;
                rw_seq_write(h, n, "001C 002C 001R ", ws, {&c, &k1, &k2, &r});
                int one = 1;
                rw_seq_write(h, one, "001C 002C 001R ", ws, {&c, &k1, &k2, &r});
                rw_seq_to_end(h, ws);
                (void)fbappend(h, ws);
                (void)fbclose(h);
            }
            h = 0;
            // This open comes after the update, so it also sees what the writes above stored. The
            // descriptor 3R matches the three reals fetched into v.
            fbopend(h, file, kFbRead, "3R", st);
            if (st == 0) {
                float v[3];
                for (int n = 1; n <= kMaxRecords; ++n) {
                    int rs = 0;
                    fbread(h, n, rs);
                    // Here any nonzero status ends the loop, unlike in the sequential one.
                    if (rs != 0) break;
                    (void)fbgetnr(3, v);
                }
                (void)fbclose(h);
            }
        },
        [] { fbcloseall(); });
    return 0;
}
