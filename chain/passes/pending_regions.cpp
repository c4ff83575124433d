// Pending-region files: a piece of a pass that encloses islands other than
// the one being approached is parked in $TMP/diver<N>.tmp (N = 1 .. 9) with
// the islands inside it, and taken back later as a region of its own.
//
// File layout (segmented records of two 32-bit reals):
//   (99999, 99999), the piece's points, (99999, 99999),
//   then per island reaching into the piece: its points, (99999, 99999).
#include "chain/passes/passes.h"

#include "contour/contour.h"
#include "platform/recio.h"
#include "services/fileunits.h"
#include "services/pathsearch.h"

std::string pending_region_name(int n) { return "$TMP/diver" + std::to_string(n) + ".tmp"; }

int pending_region_exists(int n) {
    int flag = 0;
    file_exists(pending_region_name(n), flag);
    return flag;
}

void pending_region_push(const PointList& piece, const PointList& region, const std::vector<ListRun>& contours) {
    int free_file = 0;
    for (int n = 1; n <= kPendingFiles && !free_file; ++n)
        if (!pending_region_exists(n)) free_file = n;
    if (!free_file) {
        rt::console_write("unit = 0\n");
        rt::exit_program(0);
    }
    int status = 0;
    open_unformatted(kUnitPending, pending_region_name(free_file), kOpenWrite, status);
    (void)rt::write_raw(kUnitPending, kSeparator, kSeparator);
    for (int i = 0; i < piece.n(); ++i) (void)rt::write_raw(kUnitPending, piece.x[i], piece.y[i]);
    (void)rt::write_raw(kUnitPending, kSeparator, kSeparator);
    for (std::size_t k = 1; k < contours.size(); ++k) {
        const ListRun& island = contours[k];
        for (int i = island.first; i <= island.last; ++i) {
            int inside = 0;
            ch_inside(0, {region.x[i - 1], region.y[i - 1]}, inside, piece.n(), piece.px(), piece.py());
            if (inside != 1) continue;
            for (int q = island.first; q <= island.last; ++q)
                (void)rt::write_raw(kUnitPending, region.x[q - 1], region.y[q - 1]);
            (void)rt::write_raw(kUnitPending, kSeparator, kSeparator);
            break;
        }
    }
    (void)rt::close(kUnitPending);
}

PointList pending_region_pop(int n) {
    PointList region;
    int status = 0;
    open_unformatted(kUnitPending, pending_region_name(n), kOpenRead, status);
    while (true) {
        float x = 0, y = 0;
        if (rt::read_raw(rt::checked(kUnitPending), x, y) != rt::kOk) break;
        region.add(x, y);
    }
    (void)rt::close(rt::checked(kUnitPending), true);
    return region;
}

void pending_regions_clear() {
    for (int n = 1; n <= kPendingFiles; ++n) {
        if (!pending_region_exists(n)) continue;
        int status = 0;
        wfbdel(pending_region_name(n), status);
    }
}
