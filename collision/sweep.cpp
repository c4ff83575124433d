// SimStock: the cutter's sweep along a tool path.
//
// A move from A to B sweeps the cutter's solid. Its hull is made of the
// facets that face the move (n . d > 0) standing at B, the facets that face
// away standing at A, and, along every silhouette edge (between a facet of
// each kind), the parallelogram the edge sweeps from A to B. The full sweep
// draws exactly that. The incremental sweep draws a facet only when it turns
// to face away: while the path goes on forward, its forward facets stay
// undrawn, since each move's start covers them (it is the previous move's
// end, where the backward facets and the silhouettes of both moves meet);
// whatever still faces forward is drawn where the path ends. A move draws
// its forward facets at its own end as well, so that the move at whose end
// the cutter's front enters the part is the one that reports it.
#include "collision/stock.h"

namespace {

// True when the facet faces the move d: its outward normal has a positive
// scalar product with d (summed z, y, x).
bool facesForward(const SimFacet& f, const Point3& d) { return f.normal.dot(d) > 0; }

} // namespace

void SimStock::drawFacet(const SimFacet& f, const Point3& at) {
    const Point3* pts = tool_->points();
    for (int k = 0; k < 3; ++k) scratch_[k] = pts[f.v[k]] + at;
    if (snapToGrid(scratch_, scratchPtr_, 3)) {
        sortByY(scratchPtr_, 3);
        scanTriangle(*scratchPtr_[0], *scratchPtr_[1], *scratchPtr_[2]);
    } else {
        scanFacet(f, scratch_[0], scratch_[1], scratch_[2]);
    }
}

void SimStock::drawSilhouettes(const Point3& a, const Point3& b) {
    const Point3* pts = tool_->points();
    const SimFacet* facets = tool_->facets();
    const SimEdge* edges = tool_->edges();
    for (int e = 0; e < tool_->edgeCount(); ++e) {
        const SimEdge& edge = edges[e];
        if (edge.facet1 < 0 || edge.facet2 < 0) continue;
        if (facets[edge.facet1].facing == facets[edge.facet2].facing) continue;
        const Point3& ea = pts[edge.a];
        const Point3& eb = pts[edge.b];
        scratch_[0] = ea + a;
        scratch_[1] = eb + a;
        scratch_[2] = eb + b;
        scratch_[3] = ea + b;
        snapToGrid(scratch_, scratchPtr_, 4);
        sortByY(scratchPtr_, 4);
        // The quad is a parallelogram: its lowest and highest corners are
        // opposite, so s1 s2 is a diagonal.
        scanTriangle(*scratchPtr_[0], *scratchPtr_[1], *scratchPtr_[2]);
        scanTriangle(*scratchPtr_[1], *scratchPtr_[2], *scratchPtr_[3]);
    }
}

int SimStock::placeTool(const Point3& position) {
    if (!hasGrid() || !tool_) return changed_;
    SimFacet* facets = tool_->facets();
    for (int i = 0; i < tool_->facetCount(); ++i) drawFacet(facets[i], position);
    return changed_;
}

int SimStock::toolAt(float x, float y, float z) {
    if (!hasGrid() || !tool_) return changed_;
    Point3 p(x, y, z + tool_->zOffset());
    if (toolWindow_.contains(p.x, p.y)) placeTool(p);
    return changed_;
}

int SimStock::beginPath(float x, float y, float z) {
    changed_ = 0;
    if (!hasGrid() || !tool_) return changed_;
    tool_->setFacing(1);
    current_ = Point3(x, y, z + tool_->zOffset());
    if (toolWindow_.contains(current_.x, current_.y)) placeTool(current_);
    return changed_;
}

int SimStock::endPath() {
    if (!hasGrid() || !tool_) return changed_;
    if (!toolWindow_.contains(current_.x, current_.y)) return changed_;
    SimFacet* facets = tool_->facets();
    for (int i = 0; i < tool_->facetCount(); ++i)
        if (facets[i].facing == 1) drawFacet(facets[i], current_);
    return changed_;
}

int SimStock::sweepTool(const Point3& a, const Point3& b) {
    if (!hasGrid() || !tool_) return changed_;
    Point3 d = b - a;
    SimFacet* facets = tool_->facets();
    for (int i = 0; i < tool_->facetCount(); ++i) {
        SimFacet& f = facets[i];
        if (facesForward(f, d)) {
            f.facing = 1;
            drawFacet(f, b);
        } else {
            f.facing = 0;
            drawFacet(f, a);
        }
    }
    drawSilhouettes(a, b);
    return changed_;
}

int SimStock::sweepToolIncremental(const Point3& a, const Point3& b) {
    if (!hasGrid() || !tool_) return changed_;
    Point3 d = b - a;
    SimFacet* facets = tool_->facets();
    for (int i = 0; i < tool_->facetCount(); ++i) {
        SimFacet& f = facets[i];
        if (facesForward(f, d)) {
            f.facing = 1;
        } else if (f.facing == 1) {
            f.facing = 0;
            drawFacet(f, a);
        }
    }
    drawSilhouettes(a, b);
    return changed_;
}

int SimStock::sweepSegment(float x1, float y1, float z1, float x2, float y2, float z2) {
    if (!hasGrid() || !tool_) return changed_;
    z1 += tool_->zOffset();
    z2 += tool_->zOffset();
    bool out1 = false, out2 = false;
    if (toolWindow_.clipSegment3D(x1, y1, z1, out1, x2, y2, z2, out2))
        sweepTool(Point3(x1, y1, z1), Point3(x2, y2, z2));
    return changed_;
}

int SimStock::moveTo(float x, float y, float z) {
    if (!hasGrid() || !tool_) return changed_;
    Point3 a = current_;
    Point3 b(x, y, z + tool_->zOffset());
    current_ = b;
    Point3 ca = a, cb = b;
    bool outA = false, outB = false;
    if (!toolWindow_.clipSegment3D(ca.x, ca.y, ca.z, outA, cb.x, cb.y, cb.z, outB)) return changed_;
    if (outA || outB) {
        sweepTool(ca, cb);
        return changed_;
    }
    sweepToolIncremental(a, b);
    // The front of the cutter at the move's end: a cut it makes there shows
    // at this move, not at whichever later move turns those facets away.
    SimFacet* facets = tool_->facets();
    for (int i = 0; i < tool_->facetCount(); ++i)
        if (facets[i].facing == 1) drawFacet(facets[i], b);
    return changed_;
}
