// A tool information store outil<n>.inf from outside: point, texts and pairs
// read, a put with reuse, deletes and the record walk. No lock may stay.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "stores/recfile.h"
#include "stores/toolinfo.h"
#include "stores/zoneinfo.h"

namespace {
// Must agree with the digit in "outil3.inf", which is spelled out both where the input is written
// and in the list of files run() keeps.
constexpr int kTool = 3;
} // namespace

// The calls share one buffer and one record variable. The variable is set again before each call
// that takes it, so nothing an earlier call may leave there decides where the next one starts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kmrfuzz::put_input("outil3.inf", data, size);
    set_zone_dir(kmrfuzz::work_dir().c_str());
    kmrfuzz::run(
        {"outil3.inf"},
        [&] {
            float x = 0, y = 0, zmax = 0, zmin = 0;
            std::int32_t type = 0, a = 0, b = 0;
            int rec = 0;
            toolinf_get_pp(kTool, rec, x, y, zmax, zmin, type);
            char text[120];
            rec = 0;
            toolinf_get_ip(kTool, rec, text, sizeof text);
            rec = 0;
            toolinf_getf_er(kTool, rec, text, 40);
            rec = 0;
            toolinf_get_co(kTool, rec, a, b);
            // Stops at a negative record number or after 16 steps, so records that lead back to
            // each other cannot hold the loop for ever.
            for (int r = 0, k = 0; r >= 0 && k < 16; ++k) toolinf_next(kTool, r, 5);
            rec = 1;
            int sz = 0;
            toolinf_record_size(kTool, rec, sz);
            rec = -1;
            toolinf_put_ip(kTool, rec, "ip text");
            rec = 1;
            toolinf_put_cs(kTool, rec, 1, 2);
            rec = 0;
            toolinf_del_cr(kTool, rec);
            // The in-memory copy of the tool's file.
            if (memtool_load(kTool) == 0) {
                rec = 0;
                (void)memtool_get(kTool, rec, 101, text, sizeof text);
                toolinf_dump();
                rec = 0;
                memtool_put(kTool, rec, 102, "copy", 4);
            }
            (void)memtool_end();
        },
        [] {
            // A program end in the work skips memtool_end(), so the in-memory copy is dealt with
            // here too. This has to happen before run() lists the directory, where a remaining
            // lock file aborts the fuzzer.
            if (memtool_free() == 0) {
                int st = 0;
                toolinf_release(st);
            }
            fbcloseall();
            toolinf_exit();
        });
    return 0;
}
