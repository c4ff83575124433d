#include "collision/tool.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>
#include <utility>

#include "collision/stock.h"
#include "platform/recio.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A facet whose outward normal has |z| below this is vertical: never drawn.
constexpr float kVerticalNormalZ = 0.0001f;
// Vertices whose y differ by at most this are ordered by x.
constexpr float kSameY = 0.0001f;
// A radius whose segment count passes this gives a mesh too large to hold
// (reported as lack of memory); the count also guards the conversion.
constexpr double kMaxSegments = 1 << 20;
// Offsets up to this (mm) leave the cutter as it is.
constexpr float kNoOffset = 0.01f;

// Where the consistency checks of the builders report from.
constexpr const char* kToolSource = "tool.cpp";
constexpr int kEdgeCountLine = 116;
constexpr int kFlatCountLine = 359, kBallCountLine = 539, kBullCountLine = 757;
constexpr int kFlatPointLine = 404, kBallPointLine = 594, kBullPointLine = 814;
constexpr int kFlatFacetLine = 445, kBallFacetLine = 641, kBullFacetLine = 860;

void check(bool ok, const char* expr, int line) {
    if (!ok) rt::assertion_failed(expr, kToolSource, line);
}

// The angle a polygon side spans on a circle of `radius` when its sagitta
// (the gap between side and arc) is `chord`:
// 1 - cos(s/2) = chord / radius, s = 2 acos(1 - chord / radius). The callers
// have checked 0 < chord < radius, so the acos argument lies in (0, 1).
double segmentAngle(float chord, float radius) { return 2.0 * std::acos(1.0 - double(chord) / double(radius)); }

// trunc(span / s), or -1 when it is not a count a mesh can hold.
long segments(double span, double s) {
    double q = span / s;
    if (!(q >= 0) || q > kMaxSegments) return -1;
    return static_cast<long>(q);
}

// Orders three vertex indices by y, equal y (within kSameY) by x: the
// pairwise exchange of sortByY.
void orderByY(const Point3* p, std::int32_t v[3]) {
    for (int i = 0; i < 2; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const Point3& a = p[v[i]];
            const Point3& b = p[v[j]];
            bool swap = b.y < a.y - kSameY || (std::fabs(b.y - a.y) <= kSameY && b.x < a.x);
            if (swap) std::swap(v[i], v[j]);
        }
}

} // namespace

int classifyTriangle(float y0, float y1, float y2, float nz);

SimTool::SimTool() = default;

SimTool::~SimTool() { release(); }

void SimTool::release() {
    if (grid_) grid_->dropTool(this);
    grid_ = nullptr;
    preparedCell_ = 0;
    pts_.clear();
    pts_.shrink_to_fit();
    facets_.clear();
    facets_.shrink_to_fit();
    edges_.clear();
    edges_.shrink_to_fit();
    nPts_ = nFacets_ = nEdges_ = 0;
    zOffset_ = 0;
}

void SimTool::setFacing(int flag) {
    for (int i = 0; i < nFacets_; ++i) facets_[i].facing = static_cast<std::uint8_t>(flag);
}

int SimTool::setKmrEndMill(float r, float R, float chord, float offset) {
    zOffset_ = 0;
    if (std::fabs(offset) <= kNoOffset) {
        if (r == 0.0f) return makeFlatEndMill(R, chord);
        if (R == 0.0f) return makeBallEndMill(r, chord);
        return makeBullNose(r, R, chord);
    }
    if (r == 0.0f) {
        float R2 = R + offset;
        if (offset > 0) return makeBullNose(offset, R2, chord);
        zOffset_ = -offset;
        return makeFlatEndMill(R2, chord);
    }
    float r2 = r + offset;
    if (R == 0.0f) return makeBallEndMill(r2, chord);
    float R2 = R + offset;
    if (offset > 0 || r2 > 0) return makeBullNose(r2, R2, chord);
    zOffset_ = -r2;
    return makeFlatEndMill(R2, chord);
}

int SimTool::makeFlatEndMill(float R, float chord) {
    if (nPts_ != 0 || nFacets_ != 0 || nEdges_ != 0) return kToolAlreadyBuilt;
    if (chord < kMinChord) chord = kMinChord;
    if (!(chord < R)) return kToolBadChord;
    long g = segments(2.0 * kPi, segmentAngle(chord, R));
    if (g < 0) return kToolNoMemory;
    r_ = 0;
    R_ = R;
    outer_ = R;
    chord_ = chord;
    nPts_ = static_cast<int>(2 * g + 4);
    nFacets_ = static_cast<int>(4 * (g + 1));
    nEdges_ = static_cast<int>(6 * g + 6);
    check(nEdges_ == (nPts_ + nFacets_ - 2), "_nEdges == (_nPts+_nFacets-2)", kFlatCountLine);
    std::vector<Ring> rings{{R, 0.0f}};
    return buildMesh(R, rings, 0.0f, static_cast<int>(g + 1), kFlatPointLine, kFlatFacetLine);
}

int SimTool::makeBallEndMill(float r, float chord) {
    if (nPts_ != 0 || nFacets_ != 0 || nEdges_ != 0) return kToolAlreadyBuilt;
    if (chord < kMinChord) chord = kMinChord;
    if (!(chord < r)) return kToolBadChord;
    long e = segments(kPi / 2.0, segmentAngle(chord, r));
    if (e < 0 || 4.0 * (e + 1) > kMaxSegments) return kToolNoMemory;
    int n = static_cast<int>(4 * (e + 1));
    r_ = r;
    R_ = 0;
    outer_ = r;
    chord_ = chord;
    nPts_ = static_cast<int>((e + 2) * n + 2);
    nFacets_ = static_cast<int>(2 * (e + 2) * n);
    nEdges_ = static_cast<int>(3 * (e + 2) * n);
    check(nEdges_ == (nPts_ + nFacets_ - 2), "_nEdges == (_nPts+_nFacets-2)", kBallCountLine);
    std::vector<Ring> rings;
    for (long j = 0; j <= e; ++j) {
        double a = double(j) * (kPi / 2.0) / double(e + 1);
        rings.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(-r * std::sin(a))});
    }
    return buildMesh(r, rings, -r, n, kBallPointLine, kBallFacetLine);
}

int SimTool::makeBullNose(float r, float R, float chord) {
    if (nPts_ != 0 || nFacets_ != 0 || nEdges_ != 0) return kToolAlreadyBuilt;
    if (chord < kMinChord) chord = kMinChord;
    if (!(chord < R)) return kToolBadChord;
    if (!(chord < r)) return makeFlatEndMill(R, chord);
    long t = segments(2.0 * kPi, segmentAngle(chord, R));
    long n = segments(kPi / 2.0, segmentAngle(chord, r));
    if (t < 0 || n < 0 || double(t + 1) * double(n + 3) > kMaxSegments) return kToolNoMemory;
    int around = static_cast<int>(t + 1);
    r_ = r;
    R_ = R;
    outer_ = R;
    chord_ = chord;
    nPts_ = static_cast<int>((t + 1) * (n + 3) + 2);
    nFacets_ = static_cast<int>(2 * (t + 1) * (n + 3));
    nEdges_ = static_cast<int>(3 * (t + 1) * (n + 3));
    check(nEdges_ == (nPts_ + nFacets_ - 2), "_nEdges == (_nPts+_nFacets-2)", kBullCountLine);
    std::vector<Ring> rings;
    for (long k = 0; k <= n + 1; ++k) {
        double a = double(k) * (kPi / 2.0) / double(n + 1);
        rings.push_back({static_cast<float>(r * std::cos(a) + (R - r)), static_cast<float>(-r * std::sin(a))});
    }
    return buildMesh(R, rings, -r, around, kBullPointLine, kBullFacetLine);
}

// Points, facets and outward normals of the ring stack, then the edge table
// and the scan data.
int SimTool::buildMesh(float topZ, const std::vector<Ring>& rings, float bottomZ, int n, int pointLine,
                       int facetLine) {
    try {
        pts_.assign(static_cast<std::size_t>(nPts_), Point3());
        facets_.assign(static_cast<std::size_t>(nFacets_), SimFacet());
        edges_.assign(static_cast<std::size_t>(nEdges_), SimEdge());
    } catch (const std::bad_alloc&) {
        return kToolNoMemory;
    }
    std::vector<double> cosines(static_cast<std::size_t>(n)), sines(static_cast<std::size_t>(n));
    const double step = 2.0 * kPi / n;
    for (int i = 0; i < n; ++i) {
        cosines[i] = std::cos(i * step);
        sines[i] = std::sin(i * step);
    }

    // Points: top centre, top ring, the lower rings, bottom centre.
    int k = 0;
    const float topRadius = outer_;  // the top ring is the cutter's full width
    pts_[k++] = Point3(0, 0, topZ);
    auto addRing = [&](float radius, float z) {
        for (int i = 0; i < n && k < nPts_; ++i)
            pts_[k++] = Point3(static_cast<float>(radius * cosines[i]), static_cast<float>(radius * sines[i]), z);
    };
    addRing(topRadius, topZ);
    for (const Ring& ring : rings) addRing(ring.radius, ring.z);
    if (k < nPts_) pts_[k++] = Point3(0, 0, bottomZ);
    check(k == nPts_, "k == _nPts", pointLine);

    // Facets: ring m's point i is 1 + m n + i (ring 0 the top ring).
    auto at = [n](int ring, int i) { return 1 + ring * n + i; };
    const int lastRing = static_cast<int>(rings.size());
    const int bottom = nPts_ - 1;
    int f = 0;
    auto addFacet = [&](int a, int b, int c) {
        if (f >= nFacets_) {
            ++f;
            return;
        }
        SimFacet& facet = facets_[f++];
        facet.v[0] = a;
        facet.v[1] = b;
        facet.v[2] = c;
    };
    for (int i = 0; i < n; ++i) addFacet(at(0, i), at(0, (i + 1) % n), 0);
    const int topFanEnd = f;
    int firstBandEnd = f;
    for (int m = 0; m < lastRing; ++m) {
        for (int i = 0; i < n; ++i) {
            int j = (i + 1) % n;
            addFacet(at(m, i), at(m + 1, i), at(m + 1, j));
            addFacet(at(m, i), at(m + 1, j), at(m, j));
        }
        if (m == 0) firstBandEnd = f;
    }
    const int bandsEnd = f;
    for (int i = 0; i < n; ++i) addFacet(at(lastRing, i), bottom, at(lastRing, (i + 1) % n));
    check(f == nFacets_, "k == _nFacets", facetLine);

    // Outward normals: the band under the top ring is the cylinder, whose
    // normals are horizontal by construction (z forced to 0 against rounding).
    // The bottom fan is flat, normal (0, 0, -1), for the flat end mill and
    // the bull-nose. The ball's fan closes its last sphere ring onto the pole
    // as a low cone, each facet with the normal of its own plane: in a level
    // move the facets ahead of the pole face along the move and those behind
    // it face away, so the edges from the pole are silhouettes and the ball's
    // lowest point sweeps a trail between the ends of a pass.
    const bool flatBottom = rings.empty() || rings.back().z == bottomZ;
    for (int i = 0; i < nFacets_; ++i) {
        SimFacet& facet = facets_[i];
        if (i < topFanEnd) {
            facet.normal = Point3(0, 0, 1);
        } else if (i >= bandsEnd && flatBottom) {
            facet.normal = Point3(0, 0, -1);
        } else {
            const Point3& p0 = pts_[facet.v[0]];
            Point3 nrm = (pts_[facet.v[1]] - p0).cross(pts_[facet.v[2]] - p0);
            if (i < firstBandEnd) nrm.z = 0;
            nrm.normalize();
            facet.normal = nrm;
        }
    }
    buildEdges();
    preparePlanes();
    return kToolOk;
}

void SimTool::buildEdges() {
    std::unordered_map<std::uint64_t, int> found;
    std::vector<SimEdge> list;
    list.reserve(static_cast<std::size_t>(nEdges_));
    for (int f = 0; f < nFacets_; ++f) {
        const std::int32_t* v = facets_[f].v;
        const std::int32_t sides[3][2] = {{v[0], v[1]}, {v[1], v[2]}, {v[2], v[0]}};
        for (const auto& side : sides) {
            std::int32_t a = std::min(side[0], side[1]), b = std::max(side[0], side[1]);
            std::uint64_t key = (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
            auto it = found.find(key);
            if (it == found.end()) {
                found.emplace(key, static_cast<int>(list.size()));
                SimEdge e;
                e.a = a;
                e.b = b;
                e.facet1 = f;
                list.push_back(e);
            } else {
                SimEdge& e = list[it->second];
                if (e.facet1 == -1)
                    e.facet1 = f;
                else
                    e.facet2 = f;
            }
        }
    }
    int ne = static_cast<int>(list.size());
    check(ne == nEdges_, "ne == _nEdges", kEdgeCountLine);
    edges_ = std::move(list);
}

void SimTool::preparePlanes() {
    for (int i = 0; i < nFacets_; ++i) {
        SimFacet& facet = facets_[i];
        if (std::fabs(facet.normal.z) < kVerticalNormalZ) {
            facet.scanCase = 0;
            continue;
        }
        orderByY(pts_.data(), facet.v);
        const Point3& p0 = pts_[facet.v[0]];
        const Point3& p1 = pts_[facet.v[1]];
        const Point3& p2 = pts_[facet.v[2]];
        Point3 nrm = (p1 - p0).cross(p2 - p0);
        nrm.normalize();
        facet.unitNormal = nrm;
        facet.a = -nrm.x / nrm.z;
        facet.b = -nrm.y / nrm.z;
        facet.scanCase = static_cast<std::uint8_t>(classifyTriangle(p0.y, p1.y, p2.y, nrm.z));
    }
}

int SimTool::prepareForCell(float cell) {
    for (int i = 0; i < nFacets_; ++i) {
        SimFacet& facet = facets_[i];
        if (facet.scanCase == 0 || facet.scanCase == 255) continue;
        const Point3& p0 = pts_[facet.v[0]];
        const Point3& p1 = pts_[facet.v[1]];
        const Point3& p2 = pts_[facet.v[2]];
        // Each slope is taken only where its edge spans more than kSameY in
        // y, which is what the case says of it.
        auto slope = [](const Point3& a, const Point3& b) { return (b.x - a.x) / (b.y - a.y); };
        switch (facet.scanCase) {
        case 1:
            facet.left[0] = slope(p0, p2);
            facet.right[0] = slope(p1, p2);
            break;
        case 2:
            facet.left[0] = slope(p0, p1);
            facet.right[0] = slope(p0, p2);
            break;
        case 3:
            facet.left[0] = slope(p0, p2);
            facet.right[0] = slope(p0, p1);
            facet.right[1] = slope(p1, p2);
            break;
        case 4:
            facet.left[0] = slope(p0, p1);
            facet.left[1] = slope(p1, p2);
            facet.right[0] = slope(p0, p2);
            break;
        default:
            break;
        }
        for (int s = 0; s < 2; ++s) {
            facet.leftCell[s] = facet.left[s] * cell;
            facet.rightCell[s] = facet.right[s] * cell;
        }
        facet.aCell = facet.a * cell;
        facet.bCell = facet.b * cell;
    }
    preparedCell_ = cell;
    return kToolOk;
}
