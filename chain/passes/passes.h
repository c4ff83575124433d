// qmt98c, the offset-pass stage: the contour-parallel passes of every pocket
// of every level, fitted into Bézier segments and written to the curve file
// $TMP/qmt.bin.
//
// Contents
//   option values and the shared work lists          (pass_lists.cpp)
//   pass output and fitting                          (pass_output.cpp)
//   pending-region files diver1.tmp .. diver9.tmp    (pending_regions.cpp)
//   spiral entry, loops around islands, rest passes  (spiral_rest.cpp)
//   region passes                                    (region_passes.cpp)
//   the program's road                               (offset_pass.cpp)
//
// Curve records written to qmt.bin (tag and the two values handed to
// nurbsbin_write; stores/curvefile.h packs them):
//
//   TAG VALUES                       MEANING
//   n   z of the level, mode value   opens a region (mode value 1, 3 or 4)
//   b   x, y                         start point of the region
//   c   0 0 | 0 -1 | 0 1             opens a curve: plain pass, island
//                                    outline, pocket outline after a spiral
//   r   0, 0                         opens a rest-material curve
//   d   1 | -1 | -2                  follows every c or r: 1 offset passes and
//                                    outlines, -1 / -2 looping curves
//   m   2 | 4                        opens a straight or cubic segment
//   p   x, y                         one control point (as many as m says)
//   f   0.025 | 0.01                 closes the curve: fitting tolerance used
//   e   z of the level, mode         closes the region (mode 1, 2, 3 or 4)
//
// A region is n b, curves, e; a curve is c|r d, segments (m p...), f.
//
// Point files: qmt.resn and qmt.rese hold segmented records (x, y, z), with
// (99999, 99999, 99999) records between passes and (99999, 99999, z) around
// every piece; $TMP/ch_tmp.tmp holds (x, y) records of the last pass written.
//
// Work lists grow as needed: the only limits left are the kernel's own
// (an offset status stops the program with "Calculation error").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ------------------------------------------------------------- lists

// A contour list of the kernel: parallel x[] and y[], contours separated by
// (99999, 99999). Positions in comments are 1-based like the kernel's.
struct PointList {
    std::vector<float> x, y;

    int n() const { return static_cast<int>(x.size()); }
    bool empty() const { return x.empty(); }
    const float* px() const { return x.data(); }
    const float* py() const { return y.data(); }
    void add(float xv, float yv) {
        x.push_back(xv);
        y.push_back(yv);
    }
    void add_separator();
    void append(const PointList& other);
    // Positions first .. last (1-based, inclusive), as they are.
    void append_range(const PointList& other, int first, int last);
    void clear() {
        x.clear();
        y.clear();
    }
    PointList reversed() const;
};

// Whether x marks a separator for the stage's own walks.
inline bool is_separator(float x) { return x > 90000.0f; }

// Box of the points whose x is below 90000 (an empty list gives the
// inverted box 1e7, -1e7, 1e7, -1e7).
struct Box2 {
    float xmin = 1e7f, xmax = -1e7f, ymin = 1e7f, ymax = -1e7f;
};
Box2 list_box(const PointList& list);

// One sub-contour of a list: its first and last position (1-based).
struct ListRun {
    int first = 0;
    int last = 0;
};
// The runs between separators; separators that follow a separator open no
// empty run.
std::vector<ListRun> list_runs(const PointList& list);

// ------------------------------------------------------------- options

// The option values of opt00 and opt02 and those derived from them.
struct PassOptions {
    float a1 = 0, a2 = 0, a3 = 0, a4 = 0; // opt00
    float r = 0, b = 0;                   // opt02 values 1 and 4
    float j = 0, l = 0, p = 0, s = 0;     // derived
};
// J, L, P and S from A2, A3, R and B (in this order).
void derive_options(PassOptions& o);

// ------------------------------------------------------------- stops

// "Calculation error" on the console, then the runtime's stop.
[[noreturn]] void calc_error_stop();

// ch_offset_contours of the list by d; any status stops through
// calc_error_stop.
PointList offset_or_stop(const PointList& list, float d);
// ch_offset_contours with its status handed back.
PointList offset_list(const PointList& list, float d, int& status);
// ch_simplify of the list at tol.
PointList simplify_list(const PointList& list, float tol);
// The union of the contours of A then of K (list_merge_indexed, then
// ch_merge_contours in the given mode). Only the closed contours of the
// result are kept, each followed by a separator: a union that could not
// chain all its pieces leaves open chains that no offset can take.
PointList merge_closed(const PointList& a, const PointList& k, int mode);

// ------------------------------------------------------------- output

// Where the passes go: the curve file and the current point file.
struct PassSink {
    int curve = 0;       // handle of qmt.bin
    int point_unit = 0;  // unit of qmt.resn or qmt.rese
};

// Units of the stage's files.
constexpr int kUnitOpt = 21;      // opt00, opt02, qmt.dim, qmt.lev in turn
constexpr int kUnitStart = 22;    // qmt.pnt
constexpr int kUnitIndex = 23;    // qmt.dat
constexpr int kUnitRec = 24;      // qmt.rec
constexpr int kUnitOrder = 25;    // qmt.opt
constexpr int kUnitPoints = 26;   // qmt.resn, then qmt.rese
constexpr int kUnitLastPass = 27; // ch_tmp.tmp
constexpr int kUnitPending = 28;  // diver<N>.tmp

// Writes a (99999, 99999, 99999) record to the point file.
void point_separator(const PassSink& sink);
// Opens a curve: 'c' (0, sub) or 'r' (0, 0), then 'd', and sets both fitting
// tolerances to tol.
void curve_open(const PassSink& sink, bool rest, int sub, int dvalue, float tol);
// Closes a curve: 'f' (tol).
void curve_close(const PassSink& sink, float tol);

// Writes every piece (run) of the list as a curve of its own, unrounded:
// 'c' (0, 0), 'd', the piece, 'f' (tol), and a (99999, 99999, 99999) record
// after each when asked. Pieces of one cut pass or loop are never joined by
// a move along the curve. Direction 1 writes them first to last.
void pieces_output(int direction, const PointList& pieces, float z, const PassSink& sink, float tol, int dvalue,
                   bool point_separators);
// Writes the pass to the point files and, fitted, to the curve file
// (direction 1 forwards, anything else backwards; rounding radius v; the
// tolerance, 'd' value and rest flag of the curves it reopens).
void pass_output(int direction, const PointList& pass, float z, const PassSink& sink, float v,
                 float tol, int dvalue, int rest);
// Fits every run of the list (runs after its last separator are not fitted)
// and writes the 'm' and 'p' records.
void pass_nurbs_write(int curve, const PointList& list);
// The closed contour's convex corners rounded with radius r.
PointList contour_smooth(float r, const PointList& in);
// Number of sub-contours of more than 3 points.
int contour_count(const PointList& list);

// ------------------------------------------------------------- pending regions

constexpr int kPendingFiles = 9;
std::string pending_region_name(int n);
int pending_region_exists(int n);
// The piece and the region's islands that reach into it, to the first free
// file; all nine taken stops the program with "unit = 0".
void pending_region_push(const PointList& piece, const PointList& region,
                         const std::vector<ListRun>& contours);
// File n read back as a region (and deleted).
PointList pending_region_pop(int n);
// Removes every pending-region file left by an earlier run.
void pending_regions_clear();

// ------------------------------------------------------------- spiral and rest

// The spiral entry of a closed pocket; returns the region left for the
// offset passes. A pocket narrower than the spiral's ring (the ring's
// offset vanishes) gets no entry, and one with a part wider than the tool
// that neither the ring nor the region inside it reaches gets the ring's
// loops only: entered is then false, the pocket's outline has been written
// as a pass and the region comes back whole, for offset passes that start
// at its outline.
PointList spiral_prepass(const PointList& region, float z, const PassSink& sink, const PassOptions& o,
                         int mode, bool& entered);
// The pocket's outline (the region's first contour) as a pass of its own,
// unrounded: 'c' (0, 1), 'd' 1, tolerance 0.01.
void pocket_outline_output(const PointList& outline, float z, const PassSink& sink);
// The region with its islands that cross its outer contour or lie outside
// it taken into the outline: a bite where one crosses, nothing where one
// lies outside. A region whose islands all lie inside comes back as it is.
PointList islands_within_outline(const PointList& region);
// The islands of the region being handled (each followed by a separator):
// the loops around one island keep out of all of them.
void set_region_islands(const PointList& islands);
// The outer contour of the region being handled: the loops around its
// islands keep inside it.
void set_region_outline(const PointList& outline);
// Islands dropped from the region for being too small to be surrounded:
// no loops go round them, but the passes keep out of them too (added to
// the region's islands by set_region_islands).
void set_small_islands(const PointList& islands);
// A pass that runs into one of those islands is cut there: the parts outside
// them (open pieces, each followed by a separator) in `kept`, and true. False
// when the pass stays clear of them.
bool cut_at_islands(const PointList& pass, PointList& kept);
// A pass that leaves the region's outer contour (a point outside it by more
// than a hundredth) is cut to the region: the parts inside the outline and
// outside its islands in `kept`, and true. False when it stays within.
bool cut_to_region(const PointList& pass, PointList& kept);
PointList spiral_finish(const PassOptions& o, const PassSink& sink, const PointList& c,
                        const PointList& island, float z, float gap);
PointList rest_material(float a1, const PointList& c);
PointList rest_passes_read();
PointList contour_drop_small(const PointList& list, float w);
int first_contour_end(const PointList& list);
// The open contour starting beside the middle of the longest segment, and
// the loop step.
PointList contour_start_longest(const PointList& contour, float l, float& radius);
PointList closing_half_circle(float x1, float y1, float x2, float y2, float r);
PointList clip_to_rings(float t, const PointList& c, const PointList& u);
ListRun contour_holding_points(const PointList& a, const PointList& k);
PointList contour_rotate_near(const PointList& u, const PointList& v, float w);
int closed_contour_any(const PointList& list);

// ------------------------------------------------------------- region passes

// The stock rings: all rings back to back without separators, each ring's
// first and last position, and the ring at which the step went from B to A1
// (0 when it never did).
struct StockRings {
    PointList points;
    std::vector<ListRun> table;
    int switch_ring = 0;
    int count() const { return static_cast<int>(table.size()); }
};

void region_passes(const StockRings& rings, const PointList& region, float z, const PassSink& sink,
                   int mode, const PassOptions& o);
PointList island_passes(int nearest, const PassSink& sink, const PassOptions& o, const PointList& region,
                        const std::vector<ListRun>& contours, const PointList& t, float z);
PointList offset_bridge(float b, const PointList& c, const PointList& island);
PointList contour_reorder_inside(const PointList& a, const PointList& w, int mode);
PointList contour_in_box(const PointList& a, const Box2& box);
// The contours of A then of K back to back, each closed on its first point
// when its ends lie more than 0.001 apart, with the last position of each
// contour; a contour of one point stays one point, a point within 1e-5 of
// the one stored before it (once more than two are stored) replaces it, and
// a list A of fewer than 4 points gives no contour (each of its points ends
// the current contour as a separator does).
void list_merge_indexed(const PointList& a, const PointList& k, PointList& merged, std::vector<int>& ends);

// ------------------------------------------------------------- program

// The stage's road; returns 0.
int offset_pass_main();
