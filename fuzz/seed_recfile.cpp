// Seeds of fuzz_recfile: sequential files written by the record layer (in
// both byte orders' own writer: this machine's) and a direct file.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "partbase/direct.h"
#include "stores/recfile.h"
#include "stores/seqrec.h"

// Writes two files into the directory given as the first argument: a sequential one with three
// rounds of three records, and a direct one with records 1 to 4 of three reals each.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    {
        int h = 0, st = 0;
        fbopens(h, dir + "/seq", kFbCreate, st);
        const char c = ' ', k1 = 'P', k2 = 'J';
        // Tag and filler together make 80 characters, 7 + 73.
        std::string text = "project" + std::string(73, '\1');
        const float r = 0.5f;
        const std::int32_t two[2] = {3, 4};
        for (int k = 0; k < 3; ++k) {
            int n = 0;
            rw_seq_write(h, n, "001C 002C 001S ", st, {&c, &k1, &k2, text.c_str()});
            n = 0;
            rw_seq_write(h, n, "001C 002C 001R ", st, {&c, &k1, &k2, &r});
            n = 0;
            rw_seq_write(h, n, "001C 002C 002I ", st, {&c, &k1, &k2, &two[0], &two[1]});
        }
        (void)fbclose(h);
    }
    {
        int h = 0, st = 0;
        fbopend(h, dir + "/direct", kFbCreate, "3R", st);
        for (int n = 1; n <= 4; ++n) {
            const float v[3] = {1.0f * static_cast<float>(n), 2.0f, 99998.0f};
            (void)fbputnr(3, v);
            // fbputnr takes the values without a file and fbwrite takes the file and record number
            // without values, so each pair must stay in this order.
            fbwrite(h, n, st);
        }
        (void)fbclose(h);
    }
    return 0;
}
