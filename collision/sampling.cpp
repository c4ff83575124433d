#include "collision/sampling.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "partbase/partbase.h"
#include "services/console.h"
#include "stores/frames.h"

namespace {

constexpr float kOnSection = 0.001f;      // a corner this near a section counts as beyond it
constexpr float kFlatCrossing = 0.001f;   // an edge crossing with |du| below this gives both corners
constexpr float kParallelEdge = 0.0001f;  // a group edge with |du| below this has no crossing
constexpr float kSameCrossing = 0.002f;   // crossings of one group within |dz| + |dw| of this pair off
constexpr float kGridPatchWiden = 1.0f;   // mm the bounds of a grid patch are widened by
constexpr float kGroupWiden = 0.2f;       // mm the bounds of point groups are widened by
constexpr float kSeparator = 90000.0f;    // coordinates beyond this separate polylines
constexpr float kSeparatorPoint = 99999.0f;
constexpr int kGridPatchKind = 1;
constexpr int kPatchChainEnd = 99998;
constexpr const char* kPartFile = "basepart.bas";
constexpr const char* kVisuFile = "basevisu.bas";
constexpr const char* kFaceFile = "baseface.bas";

float g_step = 1.0f;

// A count field rounded; -1 for values no count can have.
long roundCount(float v) {
    if (!(std::fabs(v) < 2.0e9f)) return -1;
    return roundHalfAway(v);
}

// A record field as a record number or count (truncated), kept in int range.
int truncField(float v) {
    if (!(v > -2147483520.0f)) return 0;
    if (v > 2147483520.0f) return 2147483520;
    return static_cast<int>(v);
}

Point3 toCalc(float x, float y, float z) {
    Point3 p;
    frame_point_to(x, y, z, p.x, p.y, p.z, kFrameCad);
    return p;
}

struct Bounds {
    float xmin = 9999999.0f, xmax = -9999999.0f, ymin = 9999999.0f, ymax = -9999999.0f;
    void add(const Point3& p) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    void widen(float d) {
        xmin -= d;
        xmax += d;
        ymin -= d;
        ymax += d;
    }
};

// The sections c = c0 + k step (by repeated addition) over [lo, hi]. The
// range is first kept to the grid's extent: a section beyond it raises no
// cell, and bounds from stray values never make an endless walk.
template <typename Section>
void eachSection(float lo, float hi, float gridLo, float gridHi, float step, Section section) {
    lo = std::max(lo, gridLo);
    hi = std::min(hi, gridHi);
    if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) return;
    float c0 = step * std::trunc(lo / step);
    float count = std::trunc((hi - c0 + step) / step);
    float c = c0;
    for (long k = 0; k < static_cast<long>(count); ++k) {
        section(c);
        c += step;
    }
}

void raiseSections(SimStock& grid, const std::vector<SectionSegment>& segments, float c, bool alongX) {
    for (const SectionSegment& s : segments) {
        if (alongX)
            rasterizeSegmentMax(grid, Point3(c, s.w1, s.z1), Point3(c, s.w2, s.z2));
        else
            rasterizeSegmentMax(grid, Point3(s.w1, c, s.z1), Point3(s.w2, c, s.z2));
    }
}

// Cuts a patch by the X sections and then the Y sections of its bounds.
template <typename Cut>
void sectionPatch(SimStock& grid, const Bounds& b, Cut cut) {
    float gxlo = grid.originX(), gxhi = grid.originX() + grid.cell() * static_cast<float>(grid.nx());
    float gylo = grid.originY(), gyhi = grid.originY() + grid.cell() * static_cast<float>(grid.ny());
    std::vector<SectionSegment> segments;
    eachSection(b.xmin, b.xmax, gxlo, gxhi, g_step, [&](float c) {
        segments.clear();
        cut(c, true, segments);
        raiseSections(grid, segments, c, true);
    });
    eachSection(b.ymin, b.ymax, gylo, gyhi, g_step, [&](float c) {
        segments.clear();
        cut(c, false, segments);
        raiseSections(grid, segments, c, false);
    });
}

// Display polylines of an entity from basevisu record `first`; false when a
// record of the chain cannot be read.
bool raiseVisuPolylines(SimStock& grid, int first) {
    if (first == 0) return true;
    int count = 0;
    bscnt(kBaseVisu, count);
    bool havePrevious = false;
    Point3 previous;
    for (int k = first; k <= count; ++k) {
        float x, y, z;
        int status = 0;
        bsreadv(k, x, y, z, status);
        if (status != 0) return false;
        if (x == kChainEnd) return true;
        if (x > kSeparator) {
            havePrevious = false;
            continue;
        }
        Point3 p = toCalc(x, y, z);
        if (havePrevious) rasterizeSegmentMax(grid, previous, p);
        previous = p;
        havePrevious = true;
    }
    return true;
}

bool readFace(int k, Point3& p) {
    int status = 0;
    bsreadf(k, p.x, p.y, p.z, status);
    return status == 0;
}

// Reads a grid patch whose size record is at k; k is left after it. False
// when the patch cannot be read whole.
bool readGridPatch(int& k, int faceCount, GridPatch& patch, Bounds& bounds) {
    Point3 size;
    if (!readFace(k++, size)) return false;
    long nu = roundCount(size.x), nv = roundCount(size.y);
    if (nu < 1 || nv < 1 || nu * nv > static_cast<long>(faceCount) - k + 1) return false;
    patch.nu = static_cast<int>(nu);
    patch.nv = static_cast<int>(nv);
    patch.points.resize(static_cast<std::size_t>(nu * nv));
    for (Point3& p : patch.points) {
        Point3 raw;
        if (!readFace(k++, raw)) return false;
        p = toCalc(raw.x, raw.y, raw.z);
        bounds.add(p);
    }
    return true;
}

// Reads point groups from their first count record at k; k is left after
// the closing count of 0.
bool readPointGroups(int& k, int faceCount, std::vector<Point3>& rows, Bounds& bounds) {
    rows.clear();
    while (true) {
        Point3 head;
        if (!readFace(k++, head)) return false;
        long n = roundCount(head.x);
        if (n < 0 || n > static_cast<long>(faceCount) - k + 1) return false;
        rows.push_back(Point3(static_cast<float>(n), 0, 0));
        if (n == 0) return true;
        for (long i = 0; i < n; ++i) {
            Point3 raw;
            if (!readFace(k++, raw)) return false;
            if (raw.x > kSeparator || raw.z > kSeparator) {
                rows.push_back(Point3(kSeparatorPoint, kSeparatorPoint, kSeparatorPoint));
                continue;
            }
            Point3 p = toCalc(raw.x, raw.y, raw.z);
            bounds.add(p);
            rows.push_back(p);
        }
    }
}

// The patch chain of an entity from baseface record `first`; false when a
// record cannot be read or a patch cannot be walked (the entity's later
// patches are then left out).
bool samplePatches(SimStock& grid, int first) {
    int faceCount = 0;
    bscnt(kBaseFace, faceCount);
    int k = first;
    GridPatch patch;
    std::vector<Point3> rows;
    while (k >= 1 && k <= faceCount) {
        Point3 head;
        if (!readFace(k++, head)) return false;
        int kind = truncField(head.x);
        if (kind == kPatchChainEnd) return true;
        Bounds bounds;
        if (kind == kGridPatchKind) {
            if (!readGridPatch(k, faceCount, patch, bounds)) return false;
            bounds.widen(kGridPatchWiden);
            sectionPatch(grid, bounds, [&](float c, bool alongX, std::vector<SectionSegment>& out) {
                sectionGridPatch(patch, c, alongX, out);
            });
        } else {
            if (!readPointGroups(k, faceCount, rows, bounds)) return false;
            bounds.widen(kGroupWiden);
            sectionPatch(grid, bounds, [&](float c, bool alongX, std::vector<SectionSegment>& out) {
                sectionPointGroups(rows, c, alongX, out);
            });
        }
    }
    return true;
}

} // namespace

void setSamplingStep(float step) { g_step = step; }
float samplingStep() { return g_step; }

namespace {

// The space whose points can raise a cell: over the grid's cells (half a
// cell beyond the outer ones, where a point still rounds onto them), from
// the height of no material up to the heights that mark no material in the
// part base (90000 on, which the part's box leaves out too). Below the first
// a point raises nothing; the second is the highest material the grid
// keeps.
struct RaiseSpace {
    double lo[3], hi[3];
    explicit RaiseSpace(const SimStock& grid) {
        const double cell = grid.cell();
        lo[0] = grid.originX() - cell;
        lo[1] = grid.originY() - cell;
        lo[2] = kNoMaterial;
        hi[0] = grid.originX() + grid.nx() * cell;
        hi[1] = grid.originY() + grid.ny() * cell;
        hi[2] = kSeparator;
    }
    bool contains(const Point3& p) const {
        const double c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a)
            if (!(c[a] >= lo[a] && c[a] <= hi[a])) return false;
        return true;
    }
    // Cuts the segment to its part inside the space (parametrically, in
    // double precision); false when no part of it lies inside.
    bool clip(Point3& p, Point3& q) const {
        const double a[3] = {p.x, p.y, p.z}, b[3] = {q.x, q.y, q.z};
        double t0 = 0, t1 = 1;
        for (int k = 0; k < 3; ++k) {
            const double d = b[k] - a[k];
            if (d == 0) {
                if (a[k] < lo[k] || a[k] > hi[k]) return false;
                continue;
            }
            double ta = (lo[k] - a[k]) / d, tb = (hi[k] - a[k]) / d;
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (!(t0 <= t1)) return false;
        }
        auto at = [&](double t) {
            return Point3(static_cast<float>(a[0] + t * (b[0] - a[0])), static_cast<float>(a[1] + t * (b[1] - a[1])),
                          static_cast<float>(a[2] + t * (b[2] - a[2])));
        };
        p = at(t0);
        q = at(t1);
        return true;
    }
};

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

} // namespace

void rasterizeSegmentMax(SimStock& grid, const Point3& from, const Point3& to) {
    if (!grid.hasGrid() || !finite(from) || !finite(to)) return;
    // A segment reaching out of the grid (a part point far outside the
    // part's box) is cut to the grid first, so that only its points that can
    // raise a cell are sampled, and one step apart along x and y: what is
    // left of a far height's descent raises the few cells under it, not at
    // as many points as its height changes. A segment inside is sampled as
    // it is.
    Point3 p = from, q = to;
    const RaiseSpace space(grid);
    float length = 0;
    if (space.contains(p) && space.contains(q)) {
        length = Point3::distance(p, q);
    } else {
        if (!space.clip(p, q)) return;
        length = std::hypot(q.x - p.x, q.y - p.y);
    }
    float steps = length / g_step;
    // A segment longer than the grid holds cells is cut to that many points:
    // its points beyond the grid would raise nothing anyway.
    if (!(steps >= 0)) return;
    long n = static_cast<long>(std::min(steps, float(kMaxStockCells))) + 1;
    Point3 d = (q - p) * (1.0f / static_cast<float>(n));
    Point3 at = p;
    for (long k = 0; k <= n; ++k) {
        grid.raiseCell(at.x, at.y, at.z);
        at += d;
    }
}

void stockRaiseSegment(SimStock& grid, const float p1[3], const float p2[3]) {
    rasterizeSegmentMax(grid, Point3(p1[0], p1[1], p1[2]), Point3(p2[0], p2[1], p2[2]));
}

bool intersectSegmentPlane(float& u1, float w1, float z1, float& u2, float w2, float z2, float c, float& w,
                           float& z) {
    if (std::fabs(u1 - c) < kOnSection) u1 = c + kOnSection;
    if (std::fabs(u2 - c) < kOnSection) u2 = c + kOnSection;
    if ((u1 < c) == (u2 < c) || std::fabs(u2 - u1) < kParallelEdge) return false;
    float t = (c - u1) / (u2 - u1);
    w = w1 + t * (w2 - w1);
    z = z1 + t * (z2 - z1);
    return true;
}

void sectionGridPatch(const GridPatch& patch, float c, bool alongX, std::vector<SectionSegment>& out) {
    const int nu = patch.nu, nv = patch.nv;
    const Point3* pts = patch.points.data();
    struct Crossing {
        float w, z;
    };
    for (int row = 0; row + 1 < nv; ++row)
        for (int col = 0; col + 1 < nu; ++col) {
            int k = row * nu + col;  // the corners k, k+1, k+nu+1, k+nu (0-based)
            const int corner[5] = {k, k + 1, k + nu + 1, k + nu, k};
            Crossing found[8];
            int n = 0;
            for (int e = 0; e < 4; ++e) {
                const Point3& p = pts[corner[e]];
                const Point3& q = pts[corner[e + 1]];
                float u1 = alongX ? p.x : p.y, w1 = alongX ? p.y : p.x;
                float u2 = alongX ? q.x : q.y, w2 = alongX ? q.y : q.x;
                if (std::fabs(u1 - c) < kOnSection) u1 = c + kOnSection;
                if (std::fabs(u2 - c) < kOnSection) u2 = c + kOnSection;
                if ((u1 < c) == (u2 < c)) continue;
                float du = u2 - u1;
                if (std::fabs(du) >= kFlatCrossing) {
                    float t = (c - u1) / du;
                    found[n++] = {w1 + t * (w2 - w1), p.z + t * (q.z - p.z)};
                } else {
                    found[n++] = {w1, p.z};
                    found[n++] = {w2, q.z};
                }
            }
            if (n < 2) continue;
            if (n == 2) {
                out.push_back({found[0].w, found[0].z, found[1].w, found[1].z});
                continue;
            }
            int lo = 0, hi = 0;
            for (int i = 1; i < n; ++i) {
                if (found[i].w < found[lo].w) lo = i;
                if (found[i].w > found[hi].w) hi = i;
            }
            out.push_back({found[lo].w, found[lo].z, found[hi].w, found[hi].z});
        }
}

void sectionPointGroups(std::vector<Point3>& rows, float c, bool alongX, std::vector<SectionSegment>& out) {
    struct Crossing {
        float w, z;
        bool present;
    };
    std::vector<Crossing> found;
    std::size_t r = 0;
    while (r < rows.size()) {
        long count = static_cast<long>(rows[r].x);
        ++r;
        if (count <= 0) break;
        std::size_t end = std::min(rows.size(), r + static_cast<std::size_t>(count));
        found.clear();
        for (std::size_t i = r; i + 1 < end; ++i) {
            Point3& p = rows[i];
            Point3& q = rows[i + 1];
            if (p.z > kSeparator || q.z > kSeparator) continue;
            float& u1 = alongX ? p.x : p.y;
            float& u2 = alongX ? q.x : q.y;
            float w1 = alongX ? p.y : p.x, w2 = alongX ? q.y : q.x;
            float w = 0, z = 0;
            if (intersectSegmentPlane(u1, w1, p.z, u2, w2, q.z, c, w, z)) found.push_back({w, z, true});
        }
        r = end;
        if (found.size() == 2) {
            out.push_back({found[0].w, found[0].z, found[1].w, found[1].z});
            continue;
        }
        if (found.size() < 2) continue;
        // A polyline through a section at one of its points, or folding
        // back onto it, crosses it twice in one place: such pairs go.
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (!found[i].present) continue;
            for (std::size_t j = i + 1; j < found.size(); ++j) {
                if (!found[j].present) continue;
                if (std::fabs(found[j].z - found[i].z) + std::fabs(found[j].w - found[i].w) <= kSameCrossing) {
                    found[i].present = false;
                    found[j].present = false;
                    break;
                }
            }
        }
        std::vector<Crossing> kept;
        for (const Crossing& x : found)
            if (x.present) kept.push_back(x);
        std::stable_sort(kept.begin(), kept.end(), [](const Crossing& a, const Crossing& b) { return a.w < b.w; });
        if (kept.size() % 2 != 0) continue;
        for (std::size_t i = 0; i + 1 < kept.size(); i += 2)
            out.push_back({kept[i].w, kept[i].z, kept[i + 1].w, kept[i + 1].z});
    }
}

std::string crepiece(SimStock& grid, float step) {
    setSamplingStep(step);
    // The first part base file found not whole; the sampling still takes
    // what can be read.
    const char* unread = nullptr;
    float rec[kPartFields] = {};
    int status = 0;
    bsread(1, rec, status);
    if (status != 0) {
        bool exists = false;
        (void)bsfilename(kPartFile, exists);
        if (exists) unread = kPartFile;  // a missing part base is an empty grid
    }
    int count = status == 0 ? truncField(rec[0]) : 0;
    progress_bar(count, 0);
    bsopenf(status);
    bsopenv(status);
    for (int i = kFirstEntityRecord; i <= count; ++i) {
        progress_bar(count, i);
        float e[kPartFields] = {};
        bsread(i, e, status);
        if (status != 0) {
            if (!unread) unread = kPartFile;
            continue;
        }
        if (!(e[0] == 1.0f && e[2] == 1.0f && e[5] != 3.0f)) continue;
        int faces = truncField(e[10]);
        if (faces == 0) continue;
        if (!raiseVisuPolylines(grid, truncField(e[7])) && !unread) unread = kVisuFile;
        if (!samplePatches(grid, faces) && !unread) unread = kFaceFile;
    }
    if (!unread) return "";
    bool exists = false;
    return bsfilename(unread, exists);
}
