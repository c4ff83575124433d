// The sample work zone maker: part models, cutters, the exact drop-cutter
// and the outline of a level, and the writers that turn a part and a tool
// into a work zone the roughing chain can run in.
//
// The maker stands for the package's programs that prepare the chain's
// inputs. Everything it writes goes through the project's own writers
// (stores/, partbase/, platform/recio.h).
//
// Geometry conventions
// - Units are millimetres; coordinates are 64-bit reals inside the maker and
//   32-bit reals in the files.
// - A cutter is given by its outer radius R and its corner radius r: a flat
//   end has r = 0, a ball end r = R, a bull-nose 0 < r < R. Its cutting
//   surface, seen as a function of the radial distance d from the axis, is
//   the profile h(d) above the tip (0 on the flat bottom, the quarter circle
//   of the corner beyond R - r). The profile is convex and does not
//   decrease, which the drop-cutter relies on.
// - The drop height at (x, y) is the lowest height of the tip at which the
//   cutter, coming down along its axis, touches the part; "no contact" when
//   no part point lies within R of the axis.
// - The tool's centre, as the chain's sections carry it, lies r above the
//   tip (tool parameter 3).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace samplezone {

struct Vec2 {
    double x = 0, y = 0;
};
struct Vec3 {
    double x = 0, y = 0, z = 0;
};
struct Triangle {
    Vec3 v[3];
};
// Axis-aligned box of a part (x, y and z ranges).
struct Box {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
};

// ------------------------------------------------------------------ cutters
enum class CutterKind { Flat, Ball, Bull };

class Cutter {
public:
    static Cutter flat(double radius);
    static Cutter ball(double radius);
    static Cutter bull(double radius, double corner);
    // A cutter by kind; the corner is ignored for flat and ball ends.
    static Cutter of_kind(CutterKind kind, double radius, double corner);

    CutterKind kind() const { return kind_; }
    double radius() const { return radius_; }        // R
    double corner() const { return corner_; }        // r
    double flat_radius() const { return radius_ - corner_; }  // R - r
    // Height of the cutting surface above the tip at radial distance d
    // (0 <= d <= R; clamped outside).
    double profile(double d) const;
    // Tool parameters 3 and 4 as the package stores them: p3 = r; p4 = R,
    // except for a ball end whose p4 is 0.
    double parameter3() const { return corner_; }
    double parameter4() const { return kind_ == CutterKind::Ball ? 0.0 : radius_; }
    const char* kind_name() const;

private:
    Cutter(CutterKind k, double r_outer, double r_corner)
        : kind_(k), radius_(r_outer), corner_(r_corner) {}
    CutterKind kind_;
    double radius_;
    double corner_;
};

// ------------------------------------------------------------------ faces
// One face of a part as the part base holds it: its display polylines, its
// triangles (the face patches) and whether it is a horizontal face facing
// up (a flat face at height z).
struct Face {
    bool flat = false;
    double z = 0;
    std::vector<std::vector<Vec3>> polylines;
    std::vector<Triangle> triangles;
    // A regular grid of points (u fastest), written as a grid patch instead
    // of triangles when not empty.
    int grid_nu = 0, grid_nv = 0;
    std::vector<Vec3> grid;
};

// ------------------------------------------------------------------ parts
class Part {
public:
    virtual ~Part() = default;
    virtual std::string name() const = 0;
    // The part's box; the sections of a work zone cover its x, y range.
    virtual Box box() const = 0;
    // Exact drop height of the cutter's tip at (x, y).
    virtual std::optional<double> drop(const Cutter& cutter, double x, double y) const = 0;
    // The part's faces for the part base, tessellated within `chord`.
    virtual std::vector<Face> faces(double chord) const = 0;
    // A closed triangle mesh of the part within `chord` of its surface.
    virtual std::vector<Triangle> tessellate(double chord) const = 0;
    // Where on the segment a -> b (its parameter in [0, 1]) the cutter's
    // drop is highest, so that a level's outline sees material standing
    // between two grid points; no value where the part cannot tell.
    virtual std::optional<double> highest_drop_along(const Cutter&, Vec2, Vec2) const { return std::nullopt; }
};

// The analytic parts by name: "boss" (a plate with a round boss and a
// rectangular pocket), "hemisphere" (a hemisphere on a plate), "wall" (a
// thin wall and an island near the boundary), "plate" (a plain plate 100 x
// 100 x 10). `scale` multiplies every
// length (the benchmarks use larger parts). Null for an unknown name.
std::unique_ptr<Part> make_analytic_part(std::string_view name, double scale = 1.0);
bool is_analytic_part_name(std::string_view name);

// The top surface height of an analytic part at (x, y) (the drop of a
// cutter of radius 0); no value outside the part.
std::optional<double> surface_height(const Part& part, double x, double y);

// A triangle mesh part with a bucket grid over x, y.
class MeshPart : public Part {
public:
    explicit MeshPart(std::vector<Triangle> triangles, std::string name = "mesh");
    ~MeshPart() override;
    std::string name() const override { return name_; }
    Box box() const override { return box_; }
    std::optional<double> drop(const Cutter& cutter, double x, double y) const override;
    std::vector<Face> faces(double chord) const override;
    std::vector<Triangle> tessellate(double chord) const override;
    // Exact for a cutter of radius 0 (the surface along a segment is
    // linear over each triangle); no value for the others.
    std::optional<double> highest_drop_along(const Cutter& cutter, Vec2 a, Vec2 b) const override;

    // The same drop over every triangle, without the bucket grid: the
    // baseline of the benchmarks and the tests' cross-check.
    std::optional<double> drop_brute_force(const Cutter& cutter, double x, double y) const;
    const std::vector<Triangle>& triangles() const { return triangles_; }

private:
    struct Index;
    std::string name_;
    std::vector<Triangle> triangles_;
    Box box_;
    std::unique_ptr<Index> index_;
};

// Drop height of the cutter against one triangle (vertex, facet and edge
// contacts); no value when the triangle lies outside the cutter's reach.
std::optional<double> drop_on_triangle(const Cutter& cutter, const Triangle& t, double x, double y);

// ------------------------------------------------------------------- STL
// Reads an ASCII or binary STL file (units mm). On failure returns no
// triangles and sets `error` to a message naming the file.
std::vector<Triangle> read_stl(const std::string& path, std::string& error);
// Writes a binary (or ASCII) STL file; false with `error` on failure.
bool write_stl(const std::string& path, const std::vector<Triangle>& triangles, bool ascii,
               std::string& error);

// --------------------------------------------------------------- grids
// A sampling grid: nx x ny points (x0 + i pitch, y0 + j pitch).
struct GridSpec {
    double x0 = 0, y0 = 0, pitch = 1;
    int nx = 0, ny = 0;
    double x(int i) const { return x0 + i * pitch; }
    double y(int j) const { return y0 + j * pitch; }
};
// The grid over a part's box at the given pitch (the box's lower corner
// first, as many points as fit up to its upper corner).
GridSpec grid_over(const Box& box, double pitch);

constexpr double kNoMaterial = 99999.0;  // height of a grid point without contact

// Drop heights of the tip over a grid, row by row (index j * nx + i);
// kNoMaterial where the cutter touches nothing. `threads` 0 uses every core.
std::vector<double> drop_grid(const Part& part, const Cutter& cutter, const GridSpec& grid,
                              int threads = 0);

// -------------------------------------------------------------- outlines
// Heights of the centre of a ball of radius `ball` resting on the part over
// a grid (the part's surface for ball 0), kNoMaterial without contact.
std::vector<double> centre_heights(const Part& part, double ball, const GridSpec& grid, int threads = 0);

// The highest centre height along one edge of the grid, strictly between
// its two points, and its parameter t along the edge (t < 0: the part
// cannot tell, the outline sees only the grid points).
struct EdgePeak {
    double t = -1, z = kNoMaterial;
};
// The peaks of every edge of the grid: the edge from (i, j) to (i + 1, j)
// at 2 (j nx + i), the one to (i, j + 1) at 2 (j nx + i) + 1. They do not
// depend on the level, so a zone's levels share them.
std::vector<EdgePeak> edge_peaks(const Part& part, double ball, const GridSpec& grid, int threads = 0);

// The closed outlines at height `level` of the region where the centre of
// a ball of radius `ball` (0: the part's own surface) lies above the level
// less kLevelTouch, traced by marching squares over `grid` and refined to
// the exact crossing along every grid edge. Each loop is a list of distinct
// points, closed back to its first; outer boundaries run counter-clockwise
// and holes clockwise (material on the left).
constexpr double kLevelTouch = 0.001;
std::vector<std::vector<Vec2>> level_outline(const Part& part, double ball, double level,
                                             const GridSpec& grid, int threads = 0);
// The same from precomputed ball-centre heights over the grid (values
// above 90000 count as no material); `refine`, when given, answers the
// centre height at any point for the exact crossings, and material that
// stands between two grid points without material on an edge (a sliver no
// grid point falls in) is kept, found by the edges' peaks (`peaks`, else
// computed here).
std::vector<std::vector<Vec2>> level_outline_from_grid(
    const std::vector<double>& centre_heights, const GridSpec& grid, double level,
    const Part* refine_part = nullptr, double ball = 0, const std::vector<EdgePeak>* peaks = nullptr);
// The outline of the space the tool may enter at the level instead, as the
// pocket stage takes its contours: the grid's points without material,
// bounded by the grid's edge (beyond it nothing may be entered). Every loop
// keeps that space on its left: the grid's edge and the holes in the
// material counter-clockwise, the material's outlines clockwise. Where the
// material covers the grid, its outline walked clockwise (one island over
// everything).
std::vector<std::vector<Vec2>> free_space_outline(const Part& part, double ball, double level,
                                                  const GridSpec& grid, int threads = 0);
std::vector<std::vector<Vec2>> free_space_outline_from_grid(
    const std::vector<double>& centre_heights, const GridSpec& grid, double level,
    const Part* refine_part = nullptr, double ball = 0, const std::vector<EdgePeak>* peaks = nullptr);
// free_space_outline at each of the heights, the levels traced at once on
// every core (`threads` 0) or on the threads given.
std::vector<std::vector<std::vector<Vec2>>> free_space_outlines(const Part& part, double ball,
                                                                const std::vector<double>& levels,
                                                                const GridSpec& grid, int threads = 0);
// The loop's points on the grid's edge moved out by `inset` across it (the
// pieces' outline: the grid's edge bounds the stock, not the part, and the
// pocket stage moves every loop by R - r into the space of the tool's axis
// as if it were a wall; so moved, the axis may go up to the stock's edge).
void move_out_of_grid_edge(std::vector<Vec2>& loop, const GridSpec& grid, double inset);

// ------------------------------------------------------------ work zones
struct ZoneSpec {
    std::string part;          // analytic name or STL file
    CutterKind tool = CutterKind::Flat;
    double radius = 5;         // R
    double corner = 0;         // r (bull-nose only)
    double pitch = 1;          // section spacing
    double step = 2;           // level step (tool parameter 19)
    std::string zone;          // the work zone directory
    int tool_number = 1;
    bool residual_points = false;  // write residu.tmp with the pieces
    // The tool's level file outil<n>.niv: rows "a b d" (levels from a down
    // to b at step d) divided by ";"; none when empty.
    std::string levels;
    // Whether the Z max is also stored as code 41 of the tool information
    // file (else only outil<n>.zma holds it).
    bool zmax_record = true;
    // Multiplies every length of an analytic part (larger zones for the
    // benchmarks); an STL part is taken as it is.
    double scale = 1;
    // The sections reach this far beyond the part's box (points where the
    // cutter touches nothing hold 99999).
    double margin = 0;
};

// The grid of a zone's sections: the part's box widened by the margin, at
// the pitch.
GridSpec zone_grid(const Part& part, const ZoneSpec& zone_spec);

// The presets of the bundled samples; false for an unknown name.
bool sample_spec(std::string_view name, ZoneSpec& zone_spec);

// `samplezone make`: creates the zone and writes every input of qmt98a.
// Lines of what it wrote go to `log`; on failure the message goes to
// `error` and the result is false.
bool make_zone(const ZoneSpec& zone_spec, std::string& log, std::string& error);
// `samplezone pieces`: after qmt98a ran in the zone, writes the contour
// pieces, the option files and (for a zone made with residual points)
// residu.tmp, then checks them; false with a message when a rule is broken.
bool make_pieces(const std::string& zone, std::string& log, std::string& error);
// Reads DIR/samplezone.cfg back; false with a message when it is missing
// or broken.
bool read_zone_spec(const std::string& zone, ZoneSpec& zone_spec, std::string& error);

// The rules the pocket stage relies on, checked on the written files of a
// zone: one group per level of qmt.lev in its order, every point at its
// level's height, pieces inside kmrcon.res and not shorter than the
// minimum, the pieces of one loop joined within 1.1 R1. Empty when they
// hold, else the first broken rule.
std::string check_pieces(const std::string& zone);

}  // namespace samplezone
