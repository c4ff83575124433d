// Clean-up of offset loops: splitting at self-crossings, clearance queries.
#include "contour/offset_cleanup.h"

#include "contour/offset.h"
#include "contour/orientation.h"

#include <algorithm>
#include <cmath>

namespace {

// Side of the crossing search's bucket grid: this times sqrt(edges), at most
// the second.
constexpr double kCrossingBucketsPerSide = 0.7;
constexpr int kCrossingBucketsMaxSide = 512;
// Loops of up to this many runs of edges have their runs tried pair by pair.
constexpr std::size_t kMaxPairedRuns = 128;
// Segments to a block of the clearance queries, and the side of their bucket
// grid: this times sqrt(blocks), at most the second.
constexpr int kClearanceBlock = 16;
constexpr double kClearanceBucketsPerSide = 2.0;
constexpr int kClearanceBucketsMaxSide = 512;
// Relative margin of the squared distances against the clearance, and the
// range of squares (mm^2) they are compared in (see closer_than).
constexpr double kSquareMargin = 1e-12;
constexpr double kLeastSquare = 1e-280;
constexpr double kGreatestSquare = 1e280;
// Loops whose signed area is below this (mm^2) turn no way at all.
constexpr double kNoArea = 1e-9;

double orient(Point2 a, Point2 b, Point2 c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

bool opposite(double u, double v) { return (u > 0 && v < 0) || (u < 0 && v > 0); }

double signed_area(const std::vector<Point2>& q) {
    double a = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const Point2 p = q[i], n = q[(i + 1) % q.size()];
        a += double(p.x) * n.y - double(n.x) * p.y;
    }
    return a / 2;
}

// A proper crossing of the edges i < j of a closed loop (edge i runs from
// point i to point i + 1, the last one back to point 0), with the parameters
// of the crossing along each edge.
struct Crossing {
    std::size_t i, j;
    double ti, tj;
};

// Runs of edges of a closed loop that go strictly one way in x, or in y: two
// edges of a run that do not follow each other have boxes apart in that
// coordinate, so that no pair of them can cross.
struct Run {
    std::size_t first, last; // edges
    int axis;                // 0: x, 1: y, -1: neither (a run of one edge without length)
    int way;                 // +1 or -1 along the axis
    SegmentBox box;
};

// The box of edge i of the closed loop q.
SegmentBox edge_box(const std::vector<Point2>& q, std::size_t i) {
    const Point2 a = q[i], b = q[(i + 1) % q.size()];
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

std::vector<Run> edge_runs(const std::vector<Point2>& q) {
    const std::size_t n = q.size();
    auto sign = [](float d) { return d > 0 ? 1 : d < 0 ? -1 : 0; };
    std::vector<Run> runs;
    for (std::size_t first = 0; first < n;) {
        const Point2 a = q[first], b = q[(first + 1) % n];
        int sx = sign(b.x - a.x), sy = sign(b.y - a.y);
        std::size_t last = first;
        SegmentBox box = edge_box(q, first);
        while (last + 1 < n) {
            const Point2 c = q[last + 1], d = q[last + 2 < n ? last + 2 : 0];
            const int nx = sx != 0 && sign(d.x - c.x) == sx ? sx : 0;
            const int ny = sy != 0 && sign(d.y - c.y) == sy ? sy : 0;
            if (nx == 0 && ny == 0) break;
            sx = nx;
            sy = ny;
            ++last;
            box = {std::min(box.x0, std::min(c.x, d.x)), std::max(box.x1, std::max(c.x, d.x)),
                   std::min(box.y0, std::min(c.y, d.y)), std::max(box.y1, std::max(c.y, d.y))};
        }
        runs.push_back({first, last, sx != 0 ? 0 : sy != 0 ? 1 : -1, sx != 0 ? sx : sy, box});
        first = last + 1;
    }
    return runs;
}

// Every proper crossing of two edges of the closed loop q, ordered by i, then
// j. Only edges whose boxes meet can cross. A loop of few runs has its pairs
// of runs with meeting boxes tried one against the other: each edge of the
// shorter run that meets the longer run's box against the edges of the
// longer run whose range along its axis meets the edge's (a range of them,
// the points of the run going one way along the axis). Any other loop has
// the pairs of its edges that share a bucket of one grid over the edges
// tried, but for those of one run.
std::vector<Crossing> all_crossings(const std::vector<Point2>& q) {
    const std::size_t n = q.size();
    std::vector<Crossing> found;
    if (n < 4) return found;
    bool finite = true;
    for (const Point2& a : q) finite = finite && std::isfinite(a.x) && std::isfinite(a.y);
    auto try_pair = [&](std::size_t i, std::size_t j) { // i < j
        if (j <= i + 1 || (i == 0 && j == n - 1) || !edge_box(q, j).overlaps(edge_box(q, i))) return;
        const Point2 a = q[i], b = q[(i + 1) % n];
        const Point2 c = q[j], d = q[(j + 1) % n];
        const double o1 = orient(a, b, c), o2 = orient(a, b, d);
        const double o3 = orient(c, d, a), o4 = orient(c, d, b);
        if (!opposite(o1, o2) || !opposite(o3, o4)) return;
        found.push_back({i, j, o3 / (o3 - o4), o1 / (o1 - o2)});
    };
    const std::vector<Run> runs = edge_runs(q);
    if (finite && runs.size() <= kMaxPairedRuns) {
        auto along = [&](const Run& r, std::size_t vertex) {
            const Point2 v = q[vertex % n];
            return r.way * (r.axis == 0 ? v.x : v.y);
        };
        for (std::size_t u = 0; u < runs.size(); ++u)
            for (std::size_t w = u + 1; w < runs.size(); ++w) {
                if (!runs[u].box.overlaps(runs[w].box)) continue;
                const bool u_longer = runs[u].last - runs[u].first >= runs[w].last - runs[w].first;
                const Run& longer = u_longer ? runs[u] : runs[w];
                const Run& shorter = u_longer ? runs[w] : runs[u];
                for (std::size_t e = shorter.first; e <= shorter.last; ++e) {
                    const SegmentBox b = edge_box(q, e);
                    if (!b.overlaps(longer.box)) continue;
                    std::size_t from = longer.first, to = longer.last;
                    if (longer.axis >= 0) {
                        // The edge's range along the axis, the axis turned
                        // so that the run's points go up it.
                        const float c0 = longer.axis == 0 ? b.x0 : b.y0, c1 = longer.axis == 0 ? b.x1 : b.y1;
                        const float lo = longer.way > 0 ? c0 : -c1, hi = longer.way > 0 ? c1 : -c0;
                        // Edge k spans along(k) .. along(k + 1): the first
                        // that reaches lo, up to the last that starts by hi.
                        std::size_t a = longer.first, z = longer.last + 1;
                        while (a < z) {
                            const std::size_t m = a + (z - a) / 2;
                            if (along(longer, m + 1) < lo)
                                a = m + 1;
                            else
                                z = m;
                        }
                        from = a;
                        a = from;
                        z = longer.last + 1;
                        while (a < z) {
                            const std::size_t m = a + (z - a) / 2;
                            if (along(longer, m) <= hi)
                                a = m + 1;
                            else
                                z = m;
                        }
                        if (a == from) continue;
                        to = a - 1;
                    }
                    for (std::size_t k = from; k <= to; ++k) try_pair(std::min(k, e), std::max(k, e));
                }
            }
    } else {
        SegmentBox all{1e30f, -1e30f, 1e30f, -1e30f};
        for (std::size_t i = 0; i < n; ++i) {
            const SegmentBox b = edge_box(q, i);
            all = {std::min(all.x0, b.x0), std::max(all.x1, b.x1), std::min(all.y0, b.y0), std::max(all.y1, b.y1)};
        }
        PackedSegmentBuckets buckets;
        // A loop is a curve through its box: on a grid of about 0.7 sqrt(n)
        // a side a bucket holds a few runs of a few edges each.
        buckets.build_polyline(all, n, 0, int(n), [&](int k) { return q[std::size_t(k) % n]; },
                               kCrossingBucketsPerSide, kCrossingBucketsMaxSide);
        std::vector<int> run_end(n);
        for (const Run& r : runs)
            for (std::size_t e = r.first; e <= r.last; ++e) run_end[e] = int(r.last);
        buckets.pairs([&](int i, int j) { try_pair(std::size_t(i), std::size_t(j)); },
                      [&](int a) { return std::max(a, run_end[std::size_t(a)]); });
    }
    std::sort(found.begin(), found.end(),
              [](const Crossing& u, const Crossing& v) { return u.i != v.i ? u.i < v.i : u.j < v.j; });
    return found;
}

// The cuts of ch_cut_at_crossings. The points of q and, along each edge, its
// crossings in order make one chain of nodes; a cut at X swaps the
// successors of X's two nodes. Each node carries the label of its loop: a cut
// relabels the smaller of the two loops it makes, found by walking both at
// once, so that no node is relabelled more than log2 of the node count times.
class CrossingCuts {
public:
    explicit CrossingCuts(const std::vector<Point2>& q) : q_(q) {}

    // The loops without crossings, in the order of their first points along
    // q: each loop's inner loops in the order they were cut off (each with
    // its own inner loops before it), then the loop itself.
    std::vector<std::vector<Point2>> loops(const std::vector<Crossing>& crossings) {
        if (crossings.empty()) return {q_};
        build_chain(crossings);
        for (std::size_t c = 0; c < crossings.size(); ++c) cut(c);
        std::vector<std::vector<Point2>> out;
        emit(0, out);
        return out;
    }

private:
    struct Node {
        Point2 p;
        std::size_t next;
        int label;
        bool real; // a point of q or a crossing where a loop was cut
    };
    const std::vector<Point2>& q_;
    std::vector<Node> nodes_;
    std::vector<std::size_t> first_on_edge_; // chain position of each point of q
    std::vector<std::size_t> node_i_, node_j_; // the two nodes of each crossing
    std::vector<int> loop_of_label_;
    std::vector<std::size_t> start_;             // first node of each loop
    std::vector<std::vector<int>> inner_;         // inner loops of each loop, in cut order

    void build_chain(const std::vector<Crossing>& crossings) {
        const std::size_t n = q_.size();
        std::vector<std::vector<std::pair<double, std::size_t>>> on_edge(n);
        node_i_.assign(crossings.size(), 0);
        node_j_.assign(crossings.size(), 0);
        for (std::size_t c = 0; c < crossings.size(); ++c) {
            on_edge[crossings[c].i].push_back({crossings[c].ti, 2 * c});
            on_edge[crossings[c].j].push_back({crossings[c].tj, 2 * c + 1});
        }
        first_on_edge_.assign(n, 0);
        for (std::size_t e = 0; e < n; ++e) {
            first_on_edge_[e] = nodes_.size();
            nodes_.push_back({q_[e], 0, 0, true});
            std::sort(on_edge[e].begin(), on_edge[e].end());
            for (const auto& [t, id] : on_edge[e]) {
                (id % 2 == 0 ? node_i_ : node_j_)[id / 2] = nodes_.size();
                nodes_.push_back({{0, 0}, 0, 0, false});
            }
        }
        for (std::size_t k = 0; k < nodes_.size(); ++k) nodes_[k].next = (k + 1) % nodes_.size();
        loop_of_label_ = {0};
        start_ = {0};
        inner_ = {{}};
    }

    // The ends of the edge of its loop that holds the crossing node k: the
    // real nodes before and after it along its edge of q.
    std::pair<Point2, Point2> piece_of(std::size_t k) const {
        std::size_t a = k, b = k;
        do a = a == 0 ? nodes_.size() - 1 : a - 1;
        while (!nodes_[a].real);
        do b = (b + 1) % nodes_.size();
        while (!nodes_[b].real);
        return {nodes_[a].p, nodes_[b].p};
    }

    void cut(std::size_t id) {
        const std::size_t u = node_i_[id], v = node_j_[id];
        if (nodes_[u].label != nodes_[v].label) return;
        // The crossing as the edges of the loop show it.
        const auto [a, b] = piece_of(u);
        const auto [cc, d] = piece_of(v);
        const double o1 = orient(a, b, cc), o2 = orient(a, b, d);
        if (!opposite(o1, o2) || !opposite(orient(cc, d, a), orient(cc, d, b))) return;
        const double t = o1 / (o1 - o2);
        const Point2 x{float(cc.x + t * (double(d.x) - cc.x)), float(cc.y + t * (double(d.y) - cc.y))};
        nodes_[u].p = nodes_[v].p = x;
        nodes_[u].real = nodes_[v].real = true;
        std::swap(nodes_[u].next, nodes_[v].next);
        // u stays in the loop that was cut; v starts the inner loop.
        const int outer_label = nodes_[u].label;
        const int loop = loop_of_label_[std::size_t(outer_label)];
        const int inner = int(start_.size());
        start_.push_back(v);
        inner_.emplace_back();
        inner_[std::size_t(loop)].push_back(inner);
        // Walk both loops at once; the one that ends first gets a new label.
        std::size_t s = nodes_[u].next, w = nodes_[v].next;
        while (s != u && w != v) {
            s = nodes_[s].next;
            w = nodes_[w].next;
        }
        const int fresh = int(loop_of_label_.size());
        if (w == v) {
            loop_of_label_.push_back(inner);
            relabel(v, fresh);
        } else {
            loop_of_label_.push_back(loop);
            loop_of_label_[std::size_t(outer_label)] = inner;
            relabel(u, fresh);
        }
    }

    void relabel(std::size_t from, int label) {
        std::size_t k = from;
        do {
            nodes_[k].label = label;
            k = nodes_[k].next;
        } while (k != from);
    }

    void emit(int loop, std::vector<std::vector<Point2>>& out) const {
        for (int inner : inner_[std::size_t(loop)]) emit(inner, out);
        std::vector<Point2> l;
        const std::size_t from = start_[std::size_t(loop)];
        std::size_t k = from;
        do {
            if (nodes_[k].real) l.push_back(nodes_[k].p);
            k = nodes_[k].next;
        } while (k != from);
        out.push_back(std::move(l));
    }
};

// The loop l closed (its first point repeated at its end), as x and y.
void closed_coordinates(const std::vector<Point2>& l, std::vector<float>& x, std::vector<float>& y) {
    x.resize(l.size() + 1);
    y.resize(l.size() + 1);
    for (std::size_t i = 0; i < l.size(); ++i) {
        x[i] = l[i].x;
        y[i] = l[i].y;
    }
    x.back() = l.front().x;
    y.back() = l.front().y;
}

// Whether the loop l encloses nothing: fewer than three points, or a sliver
// (see ch_degenerate), as a small fold of a few short edges gives.
bool encloses_nothing(const std::vector<Point2>& l) {
    if (l.size() < 3) return true;
    std::vector<float> x, y;
    closed_coordinates(l, x, y);
    int sliver = 0;
    ch_degenerate(int(x.size()), x.data(), y.data(), 1, int(x.size()), sliver);
    return sliver == 1;
}

// A point just inside the loop l's edges: the midpoint of its longest edge.
Point2 test_point(const std::vector<Point2>& l) {
    std::size_t best = 0;
    double longest = -1;
    for (std::size_t i = 0; i < l.size(); ++i) {
        const Point2 a = l[i], b = l[(i + 1) % l.size()];
        const double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        if (len > longest) {
            longest = len;
            best = i;
        }
    }
    const Point2 a = l[best], b = l[(best + 1) % l.size()];
    return {float((double(a.x) + b.x) / 2), float((double(a.y) + b.y) / 2)};
}

// The loops that do not lie inside another one of the list. Loops that turn
// the same way and lie one inside the other both enclose the inner one's
// region: only the outer one adds to the region.
std::vector<std::vector<Point2>> outermost(std::vector<std::vector<Point2>> loops) {
    if (loops.size() < 2) return loops;
    std::vector<std::vector<float>> xs(loops.size()), ys(loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) closed_coordinates(loops[i], xs[i], ys[i]);
    std::vector<char> inner(loops.size(), 0);
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const Point2 p = test_point(loops[i]);
        for (std::size_t j = 0; j < loops.size() && !inner[i]; ++j) {
            if (j == i || inner[j]) continue;
            int inside = 0;
            ch_inside(0, p, inside, int(xs[j].size()), xs[j].data(), ys[j].data());
            inner[i] = inside == 1;
        }
    }
    std::vector<std::vector<Point2>> kept;
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (!inner[i]) kept.push_back(std::move(loops[i]));
    return kept;
}

} // namespace

std::vector<std::vector<Point2>> ch_cut_at_crossings(const std::vector<Point2>& q) {
    return CrossingCuts(q).loops(all_crossings(q));
}

std::vector<std::vector<Point2>> ch_split_crossing_loop(const std::vector<Point2>& q) {
    const double turn = signed_area(q);
    // Whether a loop of signed area a turns q's way and encloses something.
    auto adds = [turn](const std::vector<Point2>& l, double a) {
        return std::fabs(a) > kNoArea && (a > 0) == (turn > 0) && !encloses_nothing(l);
    };
    std::vector<std::vector<Point2>> kept;
    const std::vector<Crossing> crossings = all_crossings(q);
    if (crossings.empty()) { // q is its only loop
        if (adds(q, turn)) kept.push_back(q);
        return kept;
    }
    for (std::vector<Point2>& l : CrossingCuts(q).loops(crossings))
        if (adds(l, signed_area(l))) kept.push_back(std::move(l));
    return outermost(std::move(kept));
}

void ContourClearance::add_contour(const float* x, const float* y, int n) {
    // Room for the contour at once, the lists still growing by doubling.
    const std::size_t needed = segments_.size() + std::size_t(std::max(n, 1)) - 1;
    if (needed > segments_.capacity()) segments_.reserve(std::max(needed, 2 * segments_.capacity()));
    for (int i = 0; i + 1 < n; ++i) {
        const Point2 a{x[i], y[i]}, b{x[i + 1], y[i + 1]};
        const SegmentBox box{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
        const int id = int(segments_.size());
        segments_.push_back({a, b});
        if (i % kClearanceBlock == 0) {
            blocks_.push_back({id, id + 1, box});
            continue;
        }
        Block& k = blocks_.back();
        k.end = id + 1;
        k.box = {std::min(k.box.x0, box.x0), std::max(k.box.x1, box.x1), std::min(k.box.y0, box.y0),
                 std::max(k.box.y1, box.y1)};
    }
    built_ = false;
}

void ContourClearance::build() {
    SegmentBox all{1e30f, -1e30f, 1e30f, -1e30f};
    for (const Block& k : blocks_)
        all = {std::min(all.x0, k.box.x0), std::max(all.x1, k.box.x1), std::min(all.y0, k.box.y0),
               std::max(all.y1, k.box.y1)};
    buckets_.build(all, blocks_.size(), 0, int(blocks_.size()), [&](int k) { return blocks_[std::size_t(k)].box; },
                   kClearanceBucketsPerSide, kClearanceBucketsMaxSide);
    built_ = true;
}

// A block or a segment whose box lies outside the query box Q = P +- r (its
// sides rounded to float) lies farther than r from P: a float side of Q
// beyond a float side of the box means the exact side beyond it too, by at
// least half a unit of the last place of a float, far above the rounding of
// the distance computed in double.
//
// The distance e of P to a segment is compared with r through the squares
// where they decide surely: e^2 and r^2 computed in double lie within a few
// units of 1e-16 of the true squares, and std::hypot within one unit of the
// last place of e, far inside kSquareMargin. Near r, and where a square
// could leave the normal range of a double, std::hypot decides.
bool ContourClearance::closer_than(Point2 p, float r) {
    if (segments_.empty()) return false;
    if (!built_) build();
    const SegmentBox q{p.x - r, p.x + r, p.y - r, p.y + r};
    buckets_.query(q, found_);
    const double limit = r, limit2 = limit * limit;
    const bool squares = limit > 0 && limit2 > kLeastSquare && limit2 < kGreatestSquare;
    const double surely_closer = limit2 * (1 - kSquareMargin), surely_not = limit2 * (1 + kSquareMargin);
    for (int k : found_) {
        const Block& block = blocks_[std::size_t(k)];
        if (!block.box.overlaps(q)) continue;
        for (int id = block.first; id < block.end; ++id) {
            const Segment& s = segments_[std::size_t(id)];
            if (!SegmentBox{std::min(s.a.x, s.b.x), std::max(s.a.x, s.b.x), std::min(s.a.y, s.b.y),
                            std::max(s.a.y, s.b.y)}
                     .overlaps(q))
                continue;
            const double ax = s.a.x, ay = s.a.y, dx = double(s.b.x) - ax, dy = double(s.b.y) - ay;
            const double l2 = dx * dx + dy * dy;
            double t = l2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / l2 : 0;
            t = std::min(std::max(t, 0.0), 1.0);
            const double ex = p.x - ax - t * dx, ey = p.y - ay - t * dy;
            if (squares) {
                const double e2 = ex * ex + ey * ey;
                if (e2 < surely_closer) return true;
                if (e2 > surely_not) continue;
            }
            if (std::hypot(ex, ey) < limit) return true;
        }
    }
    return false;
}
