/*
 * Runs qmt98c on a prepared zone and measures the passes it wrote against the region they belong
 * to. A test fills a Zone, run_stage starts the program and reads qmt.bin back, and all_passes
 * turns the curves into polylines. Two checks then work on these: expect_inside_region takes their
 * densified points and finds passes out of bounds, while largest_gap takes the lines and finds
 * places left uncut. Both expect the outer contour first in the region and the islands after it.
 */
#include "tests/chain/passes/pass_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace passfix {

void write_pocket_zone(Zone& zone, const std::vector<Loop>& region, float x, float y) {
    // Options and stock must be set by the caller beforehand, because write() at the end puts the
    // zone on disk.
    zone.level(2, -10);
    zone.region(2, 1, region);
    zone.start(1, 2, 1, x, y);
    zone.order(2, 1, 1, 3);
    zone.write();
}

StageRun run_stage(const Zone& zone) {
    StageRun r;
    // The copy has to come first, since the stage deletes its inputs in a normal run. Whatever the
    // named directory held before is removed.
    if (const char* keep = std::getenv("KMR_KEEP_ZONE")) {
        std::filesystem::remove_all(keep);
        std::filesystem::copy(zone.dir(), keep, std::filesystem::copy_options::recursive);
    }
    r.result = run_program(build_path("chain/passes/qmt98c"), {}, zone.dir(), zone.env());
    r.read = curvereader::read_curve_file(zone.tmp("qmt.bin"), r.curves, r.error);
    if (const char* keep = std::getenv("KMR_KEEP_QMT_BIN"); keep && std::filesystem::exists(zone.tmp("qmt.bin")))
        std::filesystem::copy_file(zone.tmp("qmt.bin"), keep, std::filesystem::copy_options::overwrite_existing);
    return r;
}

std::vector<Loop> all_passes(const curvereader::CurveFile& f) {
    std::vector<Loop> passes;
    for (const auto& region : f.regions)
        for (const auto& c : region.curves) passes.push_back(curvereader::curve_polyline(c, 0.01f));
    return passes;
}

std::vector<XY> densified(const Loop& line, float step) {
    std::vector<XY> out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        out.push_back(line[i]);
        if (i + 1 == line.size()) break;
        const float len = std::hypot(line[i + 1].x - line[i].x, line[i + 1].y - line[i].y);
        // A segment of length 1 at step 0.25 gets 3 points, at 0.25, 0.5 and 0.75. Rounding down
        // leaves segments shorter than two steps as they are, so the spacing can come near twice
        // the step.
        const int steps = static_cast<int>(len / step);
        for (int k = 1; k < steps; ++k) {
            const float t = static_cast<float>(k) / steps;
            out.push_back({line[i].x + t * (line[i + 1].x - line[i].x), line[i].y + t * (line[i + 1].y - line[i].y)});
        }
    }
    return out;
}

std::vector<XY> all_points(const std::vector<Loop>& passes) {
    std::vector<XY> pts;
    for (const Loop& p : passes) {
        const std::vector<XY> d = densified(p);
        pts.insert(pts.end(), d.begin(), d.end());
    }
    return pts;
}

// The largest distance from a point of the region to the passes, sampled on
// a grid of the given step.
float largest_gap(const std::vector<Loop>& region, const std::vector<Loop>& passes, float step) {
    const Loop& outer = region[0];
    float xmin = 1e30f, xmax = -1e30f, ymin = 1e30f, ymax = -1e30f;
    for (const XY& p : outer) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    float worst = 0;
    // Samples sit at cell centres: 0.5, 1.5 and so on for a contour from 0 and step 1. With no
    // passes at all a sample inside keeps 1e30, so the caller's limit fails.
    for (float x = xmin + step / 2; x < xmax; x += step)
        for (float y = ymin + step / 2; y < ymax; y += step) {
            XY q{x, y};
            if (!inside(outer, q)) continue;
            bool in_island = false;
            for (std::size_t k = 1; k < region.size(); ++k) in_island = in_island || inside(region[k], q);
            if (in_island) continue;
            float best = 1e30f;
            for (const Loop& p : passes) best = std::min(best, distance_to(p, q));
            worst = std::max(worst, best);
        }
    return worst;
}

// Every pass point inside the outer contour and outside the islands, within
// the slack.
void expect_inside_region(const std::vector<Loop>& region, const std::vector<XY>& passes) {
    std::vector<std::array<float, 4>> boxes;
    for (const Loop& l : region) {
        std::array<float, 4> b{1e30f, -1e30f, 1e30f, -1e30f};
        for (const XY& p : l) b = {std::min(b[0], p.x), std::max(b[1], p.x), std::min(b[2], p.y), std::max(b[3], p.y)};
        boxes.push_back(b);
    }
    int outside = 0;
    for (const XY& p : passes) {
        const bool in_outer = inside(region[0], p) || distance_to(region[0], p) <= kPassSlack;
        bool in_island = false;
        for (std::size_t k = 1; k < region.size() && !in_island; ++k) {
            const auto& b = boxes[k];
            // Outside its box a point cannot be in the island, so the costlier tests run only for
            // islands close by.
            if (p.x < b[0] || p.x > b[1] || p.y < b[2] || p.y > b[3]) continue;
            in_island = inside(region[k], p) && distance_to(region[k], p) > kPassSlack;
        }
        if (!in_outer || in_island) ++outside;
    }
    EXPECT_EQ(outside, 0) << "of " << passes.size() << " points";
}


} // namespace passfix
