// Checks of a finished roughing-chain run in a work zone against the part's
// own geometry, with the sample zone maker's exact drop-cutter over the
// part (its STL mesh or analytic model), not the chain's own files:
//
// - clearance: every pass, flattened and densified to at most `spacing`
//   along its segments, keeps the cutter clear of the part at the pass's
//   height (the cutter's corner centre), but for `tolerance`: the cutter's
//   solid shrunk by the tolerance touches nothing. Its figures: the worst
//   height of the tip above the shrunk cutter's drop (vertical), and how
//   deep the part enters the cutter where it does;
// - coverage: at every level, every point of the stock box where the
//   cutter may stand (its exact drop height at or below the level) and
//   with stock above the level lies within R of a pass of that level, but
//   for connected uncut areas smaller than `least_area`;
// - lost levels: no level of the chain with such points lacks passes;
// - stock: every pass point lies within the stock box (qmt.dim), but for
//   the tolerance;
// - collision: collcheck on the passes as the tool's point list says
//   "NO COLLISION".
//
// The figures of each check are kept, whether it holds or not, and printed
// one line a check.
#pragma once

#include <string>
#include <vector>

namespace zonecheck {

// The chain's own allowance between its contours and its passes: qmt98b's
// contour simplification (0.05), qmt98c's simplification (0.03) and curve
// fitting (0.025), rounded down.
constexpr double kChainTolerance = 0.1;

struct Options {
    double tolerance = kChainTolerance;  // mm, into the cutter's solid and beyond the stock box
    double spacing = 0.25;               // densification of the passes (mm)
    double cell = 0.25;                  // grid of the coverage check (mm)
    double least_area = 1.0;             // uncut areas below this are let go (mm2)
    std::string build;                   // build directory of collcheck and curvereader; none: no collision check
    int threads = 4;
    bool per_level = false;              // one more figures line a level
};

struct Point3 {
    double x = 0, y = 0, z = 0;
};

struct Figures {
    // The run.
    std::string part, tool;
    double radius = 0, corner = 0, step = 0;
    int levels = 0;              // levels of the chain (qmt.lev and the curve file)
    int levels_with_passes = 0;
    int passes = 0;              // curves of the curve file
    long points = 0;             // densified pass points checked
    // Clearance: height of the tip above the drop of the shrunk cutter
    // (negative: how deep the cutter goes into the part, vertically).
    long gouging_points = 0;
    bool any_contact = false;
    double worst_clearance = 0;
    Point3 worst_clearance_at;
    // Of the points deeper than the tolerance: the largest depth of the part
    // inside the cutter's solid (the least shrinking of the solid that
    // clears the point; R when the axis itself lies in the part).
    double deepest = 0;
    Point3 deepest_at;
    // Coverage.
    int uncut_areas = 0;         // areas of at least least_area
    double largest_uncut = 0;    // mm2
    Point3 largest_uncut_at;     // a point of it (x, y, level)
    double largest_uncut_gap = 0;  // that point's distance to the level's passes
    // Levels with points to cut but no passes.
    std::vector<double> lost_levels;
    // Each level below the part's top, highest first.
    struct Level {
        double z = 0;
        int passes = 0;
        bool to_cut = false;
        double largest_uncut = 0;
        Point3 at;
        int uncut_areas = 0;
    };
    std::vector<Level> by_level;
    // Stock box.
    double worst_excursion = 0;
    Point3 worst_excursion_at;
    // Collision check.
    bool collcheck_run = false;
    bool collision_free = false;
    std::string collcheck_verdict;
    // Time of each stage as the main job measured it (zone/stage-times).
    std::vector<std::pair<std::string, double>> stage_times;

    bool clearance_ok() const { return gouging_points == 0; }
    bool coverage_ok() const { return uncut_areas == 0; }
    bool levels_ok() const { return lost_levels.empty() && levels_with_passes > 0; }
    bool stock_ok(const Options& o) const { return worst_excursion <= o.tolerance; }
    bool collision_ok() const { return collcheck_run && collision_free; }
};

// Runs every check on the zone; false with a message when the zone or its
// part cannot be read (a run without a curve file is read as no passes).
bool check_zone(const std::string& zone, const Options& options, Figures& figures, std::string& error);

// The figures as lines "<check>: ok|FAIL <figures>" (one a check, then the
// run's summary and times).
std::vector<std::string> figure_lines(const Figures& figures, const Options& options);

} // namespace zonecheck
