// The work-zone information store on a zone.inf from outside: the gets the
// system makes (scale factor, code 31 and 32), the walks, a put with reuse,
// deletes. No lock file and no other file may stay behind.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "stores/recfile.h"
#include "stores/zoneinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kmrfuzz::put_input("zone.inf", data, size);
    set_zone_dir(kmrfuzz::work_dir().c_str());
    kmrfuzz::run(
        {"zone.inf"},
        [&] {
            int rec = 0;
            float ec = 0;
            zone_get_ec(rec, ec);
            char field[40];
            rec = 0;
            zone_getf(rec, 31, field, sizeof field);
            rec = 0;
            zone_getf(rec, 32, field, sizeof field);
            for (int r = 0, k = 0; r >= 0 && k < 16; ++k) zone_next(r, 5);
            rec = 1;
            int sz = 0;
            zone_record_size(rec, sz);
            rec = 0;
            char pj[100];
            zone_get_pj(rec, pj, sizeof pj);
            rec = -1;
            zone_puts(rec, 32, "0 0 1 2");
            rec = 2;
            zone_put_ec(rec, 1.0f);
            rec = 0;
            zone_del_cn(rec);
            rec = 3;
            zone_delete(rec, 1);
            std::int32_t a = 0, b = 0;
            rec = 0;
            zone_get_cb(rec, a, b);
            // The in-memory copy: every record read at once, looked up,
            // changed and saved back.
            if (memzone_load() == 0) {
                rec = 0;
                char text[64];
                (void)memzone_get(rec, 31, text, sizeof text);
                zone_dump();
                rec = 0;
                zone_puts(rec, 33, "copy");
            }
            (void)memzone_end();
        },
        [] {
            if (memzone_free() == 0) {
                int st = 0;
                zone_release(st);
            }
            fbcloseall();
            zone_exit();
        });
    return 0;
}
