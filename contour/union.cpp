// Contour union: every contour is cut at its crossings with the others, the
// pieces on the boundary of the united region are kept (by counting the
// contours around a test point of each piece) and chained back into closed
// contours by nearest free end.
#include "contour/union.h"

#include "contour/orientation.h"
#include "contour/primitives.h"
#include "contour/segment_buckets.h"

#include <algorithm>
#include <cmath>

namespace {

// A vertex this close (mm) to the inside of another contour's segment lies
// on it (the tolerance of the segment intersection).
constexpr double kTouch = 1e-5;
// A segment's box widened by this (mm) holds every point within sqrt(2)
// kTouch of the segment, with room for the rounding of the tests.
constexpr double kTouchBox = 3 * kTouch;
// Probe distance (mm) of the orientation of each contour.
constexpr float kOrientationProbe = 0.1f;
// Boxes start empty from these.
constexpr float kBoxStart = 1e7f;
// Box sizes within this (mm) of the largest count as equal (the later wins).
constexpr float kBoxSizeTie = 0.01f;
// Segment lengths within this (mm) of the longest count as equal (the later
// wins) when choosing a piece's test segment.
constexpr float kSegmentTie = 0.01f;
// A chain is closed when its last point comes within this (mm, per
// coordinate) of its start; a piece nearer than this is taken at once.
constexpr float kChainClosed = 0.005f;
// A nearest free piece farther than this (mm, |dx| + |dy|) cannot be joined.
constexpr float kChainGap = 0.1f;
// Initial nearest distance of the piece search.
constexpr float kChainFar = 1e6f;
// The start point is repeated when the last point differs from it by more
// than this (mm).
constexpr float kSamePoint = 1e-5f;
// An open chain at the end is closed when its start lies within this (mm, per
// coordinate) of its last point.
constexpr float kFinalClosing = 0.2f;

struct Box {
    float xmin = kBoxStart, xmax = -kBoxStart, ymin = kBoxStart, ymax = -kBoxStart;
    void add(float x, float y) {
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    bool overlaps(const Box& o) const {
        return !(o.xmax < xmin || o.xmin > xmax || o.ymax < ymin || o.ymin > ymax);
    }
};

struct Contour {
    int first = 1, last = 0; // positions in the input, 1-based
    Box box;
    int orientation = 1;
    // Segment o runs from position o to o + 1; the grid is filled when it is
    // first asked (see segments_of).
    PackedSegmentBuckets segments;
    bool filled = false;
};

// The segment grid of contour c, filled on first use.
PackedSegmentBuckets& segments_of(Contour& c, const float* x, const float* y) {
    if (!c.filled) {
        c.segments.build_polyline({c.box.xmin, c.box.xmax, c.box.ymin, c.box.ymax},
                                  std::size_t(c.last - c.first + 1), c.first, c.last - c.first, [&](int k) {
                                      return Point2{x[c.first - 1 + k], y[c.first - 1 + k]};
                                  });
        c.filled = true;
    }
    return c.segments;
}

struct Piece {
    int last = 0;   // last position in the piece list (1-based)
    int source = 0; // contour index (0-based)
    bool used = false;
};

class PieceList {
public:
    std::vector<float> x, y;
    std::vector<Piece> pieces;
    int piece_first(std::size_t p) const { return p == 0 ? 1 : pieces[p - 1].last + 1; }

    // Appends a point to the open piece (opening one when none is open).
    void add(Point2 pt, int source) {
        if (!open_) {
            pieces.push_back({});
            open_ = true;
        }
        x.push_back(pt.x);
        y.push_back(pt.y);
        pieces.back().last = int(x.size());
        pieces.back().source = source;
    }
    void end_piece() { open_ = false; }

private:
    bool open_ = false;
};

void append(std::vector<float>& ox, std::vector<float>& oy, float px, float py) {
    ox.push_back(px);
    oy.push_back(py);
}

void copy_contours(const std::vector<Contour>& cs, const float* x, const float* y,
                   std::vector<float>& ox, std::vector<float>& oy) {
    for (const Contour& c : cs) {
        for (int i = c.first; i <= c.last; ++i) append(ox, oy, x[i - 1], y[i - 1]);
        append(ox, oy, kSeparator, kSeparator);
    }
}

// Whether a contour runs through the inside of the segment A -> B at its
// vertex V, coming from U and going on to W: V within kTouch of the segment,
// away from its ends, and U and W strictly on opposite sides of its line (a
// contour that only touches the segment, or runs along it, is not cut).
bool passes_through(Point2 u, Point2 v, Point2 w, Point2 a, Point2 b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len <= 2 * kTouch) return false;
    auto side = [&](Point2 p) { return ((double(p.x) - a.x) * dy - (double(p.y) - a.y) * dx) / len; };
    const double along = ((double(v.x) - a.x) * dx + (double(v.y) - a.y) * dy) / len;
    if (std::fabs(side(v)) > kTouch || along <= kTouch || along >= len - kTouch) return false;
    const double su = side(u), sw = side(w);
    return (su > kTouch && sw < -kTouch) || (su < -kTouch && sw > kTouch);
}

// Distance of P from the line through A and B, and where along A -> B its
// foot lies (0 at A, len at B), with len the segment's length.
struct LineFoot {
    double side = 0, along = 0, len = 0;
};
LineFoot line_foot(Point2 p, Point2 a, Point2 b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    LineFoot f;
    f.len = std::sqrt(dx * dx + dy * dy);
    if (f.len <= 0) return f;
    f.side = ((double(p.x) - a.x) * dy - (double(p.y) - a.y) * dx) / f.len;
    f.along = ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / f.len;
    return f;
}

// Whether V lies on the inside of the segment A -> B, away from its ends.
bool on_segment_inside(Point2 v, Point2 a, Point2 b) {
    const LineFoot f = line_foot(v, a, b);
    return f.len > 2 * kTouch && std::fabs(f.side) <= kTouch && f.along > kTouch && f.along < f.len - kTouch;
}

// Whether P lies on the line through A and B.
bool on_line(Point2 p, Point2 a, Point2 b) {
    const LineFoot f = line_foot(p, a, b);
    return f.len > 2 * kTouch && std::fabs(f.side) <= kTouch;
}

// Whether a contour that comes from U to V and goes on to W begins or ends,
// at V, a stretch that runs along the segment A -> B: V on the inside of the
// segment and U or W on its line. Where two contours run together the
// stretch is a piece of its own, so that it is kept or dropped as a whole.
bool starts_overlap(Point2 u, Point2 v, Point2 w, Point2 a, Point2 b) {
    return on_segment_inside(v, a, b) && (on_line(u, a, b) || on_line(w, a, b));
}

// Cuts contour s at its crossings with every other contour.
bool cut_contour(std::size_t s, std::vector<Contour>& cs, const float* x, const float* y,
                 PieceList& pl) {
    auto at = [&](int i) { return Point2{x[i - 1], y[i - 1]}; };
    // The point after position i of a closed contour (its last repeats its first).
    auto after = [&](const Contour& k, int i) { return at(i < k.last ? i + 1 : std::min(k.first + 1, k.last)); };
    const Contour& c = cs[s];
    bool crossed = false;
    if (c.last < c.first) return false; // no points
    struct Crossing {
        Point2 p;
        float d;
    };
    std::vector<Crossing> found;
    std::vector<int> near;
    // The other contours whose boxes meet this one's: no other can meet a
    // segment of it.
    std::vector<std::size_t> meeting;
    Box around; // the box of those contours
    for (std::size_t r = 0; r < cs.size(); ++r)
        if (r != s && cs[r].box.overlaps(c.box)) {
            meeting.push_back(r);
            around.add(cs[r].box.xmin, cs[r].box.ymin);
            around.add(cs[r].box.xmax, cs[r].box.ymax);
        }
    for (int l = c.first; l < c.last; ++l) {
        const Point2 a = at(l), b = at(l + 1);
        pl.add(a, int(s));
        Box seg;
        seg.add(a.x, a.y);
        seg.add(b.x, b.y);
        found.clear();
        if (!around.overlaps(seg)) continue;
        for (std::size_t r : meeting) {
            if (!cs[r].box.overlaps(seg)) continue;
            // The segments of r near this one, in the order of r.
            segments_of(cs[r], x, y).query({seg.xmin, seg.xmax, seg.ymin, seg.ymax}, near);
            std::sort(near.begin(), near.end());
            for (int o : near) {
                const Point2 p = at(o), q = at(o + 1);
                if ((p.x < seg.xmin && q.x < seg.xmin) || (p.x > seg.xmax && q.x > seg.xmax) ||
                    (p.y < seg.ymin && q.y < seg.ymin) || (p.y > seg.ymax && q.y > seg.ymax))
                    continue;
                int flag = 0;
                Point2 i{};
                ch_intersect_segments(flag, a, b, p, q, i);
                // The segment test leaves out a contour passing through the
                // other's vertex: that vertex still cuts both contours (this
                // one's last point ends its last piece anyway).
                auto add_cut = [&](Point2 at_point) {
                    float d = 0;
                    ch_dist2d(a, at_point, d);
                    // Before every crossing found earlier at the same distance.
                    auto pos = std::find_if(found.begin(), found.end(),
                                            [d](const Crossing& f) { return f.d >= d; });
                    found.insert(pos, {at_point, d});
                };
                if (flag == 1) {
                    add_cut(i);
                    continue;
                }
                const Point2 next_r = after(cs[r], o + 1);
                if (passes_through(p, q, next_r, a, b)) {
                    add_cut(q);
                } else if (l + 1 < c.last && passes_through(a, b, after(c, l + 1), p, q)) {
                    add_cut(b);
                } else {
                    // Where the two run together, both ends of the shared
                    // stretch that fall on this pair of segments cut.
                    if (starts_overlap(p, q, next_r, a, b)) add_cut(q);
                    if (l + 1 < c.last && starts_overlap(a, b, after(c, l + 1), p, q)) add_cut(b);
                }
            }
        }
        for (const Crossing& f : found) {
            crossed = true;
            pl.add(f.p, int(s));
            pl.end_piece();
            pl.add(f.p, int(s));
        }
    }
    pl.add(at(c.last), int(s));
    pl.end_piece();
    return crossed;
}

// Test point of a piece: the midpoint of its only segment, or of its longest
// segment (by |dx| + |dy|, the last one among near equals).
Point2 test_point(const PieceList& pl, std::size_t p) {
    const int first = pl.piece_first(p), last = pl.pieces[p].last;
    auto mid = [&](int i) {
        return Point2{(pl.x[i - 1] + pl.x[i]) / 2, (pl.y[i - 1] + pl.y[i]) / 2};
    };
    if (last == first) return {pl.x[first - 1], pl.y[first - 1]}; // a contour of one point
    if (last - first + 1 == 2) return mid(first);
    float longest = -1;
    int at = first;
    for (int i = first; i < last; ++i) {
        const float len = std::fabs(pl.x[i] - pl.x[i - 1]) + std::fabs(pl.y[i] - pl.y[i - 1]);
        if (len > longest - kSegmentTie) {
            at = i;
            longest = std::max(longest, len);
        }
    }
    return mid(at);
}

// The direction of the segment of a piece that holds its test point.
Point2 test_direction(const PieceList& pl, std::size_t p, Point2 t) {
    const int first = pl.piece_first(p), last = pl.pieces[p].last;
    // A point the test below puts on a segment lies within sqrt(2) kTouch
    // of it, and so within its box widened by kTouchBox: a point outside
    // that box is surely not on it.
    const double tx = t.x, ty = t.y;
    for (int i = first; i < last; ++i) {
        const Point2 a{pl.x[i - 1], pl.y[i - 1]}, b{pl.x[i], pl.y[i]};
        if (tx < double(std::min(a.x, b.x)) - kTouchBox || tx > double(std::max(a.x, b.x)) + kTouchBox ||
            ty < double(std::min(a.y, b.y)) - kTouchBox || ty > double(std::max(a.y, b.y)) + kTouchBox)
            continue;
        const LineFoot f = line_foot(t, a, b);
        if (f.len > 2 * kTouch && std::fabs(f.side) <= kTouch && f.along >= -kTouch && f.along <= f.len + kTouch)
            return {b.x - a.x, b.y - a.y};
    }
    return {0, 0};
}

// How a piece's test point T, on a segment of direction D, lies on contour
// c: 0 not on it, +1 on one of its segments running the same way, -1 on one
// running the other way.
int runs_along(Point2 t, Point2 dir, Contour& c, const float* x, const float* y, std::vector<int>& near) {
    const SegmentBox around{t.x - float(kTouch), t.x + float(kTouch), t.y - float(kTouch), t.y + float(kTouch)};
    // The grid finds nothing for a box outside its own, the contour's.
    if (around.x1 < c.box.xmin || around.x0 > c.box.xmax || around.y1 < c.box.ymin || around.y0 > c.box.ymax)
        return 0;
    segments_of(c, x, y).query(around, near);
    for (int o : near) {
        const Point2 a{x[o - 1], y[o - 1]}, b{x[o], y[o]};
        const LineFoot f = line_foot(t, a, b);
        if (f.len <= 2 * kTouch || std::fabs(f.side) > kTouch || f.along < -kTouch || f.along > f.len + kTouch)
            continue;
        const double dot = double(dir.x) * (b.x - a.x) + double(dir.y) * (b.y - a.y);
        if (dot != 0) return dot > 0 ? 1 : -1;
    }
    return 0;
}

// Each piece is kept where it bounds the united region: its test point lies
// inside as many counter-clockwise contours as clockwise ones (a piece of a
// counter-clockwise contour), or inside more counter-clockwise ones (a piece
// of a clockwise one), counting the other contours one after the other. The
// contours are taken in turn for all pieces at once, so that the inside
// tests of one contour are made together.
void classify(PieceList& pl, std::vector<Contour>& cs, const float* x, const float* y) {
    const std::size_t np = pl.pieces.size();
    std::vector<Point2> t(np), dir(np);
    for (std::size_t p = 0; p < np; ++p) {
        t[p] = test_point(pl, p);
        dir[p] = test_direction(pl, p, t[p]);
    }
    std::vector<int> a(np, 0), b(np, 0);
    std::vector<char> dropped(np, 0);
    std::vector<int> near, res;
    std::vector<std::size_t> asked;
    std::vector<Point2> points;
    for (std::size_t l = 0; l < cs.size(); ++l) {
        asked.clear();
        points.clear();
        for (std::size_t p = 0; p < np; ++p) {
            const int source = pl.pieces[p].source;
            if (dropped[p] || int(l) == source) continue;
            // A piece that runs along another contour: where the two run
            // opposite ways the room between them has no width, and both
            // pieces go; where they run the same way, one boundary stands
            // for both, that of the first contour.
            const int along = runs_along(t[p], dir[p], cs[l], x, y, near);
            if (along == -1 || (along == 1 && int(l) < source)) {
                dropped[p] = 1;
                continue;
            }
            if (along == 1) continue;
            asked.push_back(p);
            points.push_back(t[p]);
        }
        const Contour& c = cs[l];
        ch_inside_points(0, points, res, c.last - c.first + 1, x + c.first - 1, y + c.first - 1);
        for (std::size_t k = 0; k < asked.size(); ++k) {
            if (res[k] != 1) continue;
            if (c.orientation == 1)
                ++a[asked[k]];
            else
                ++b[asked[k]];
        }
    }
    for (std::size_t p = 0; p < np; ++p) {
        Piece& piece = pl.pieces[p];
        const bool keep = !dropped[p] && (cs[piece.source].orientation == 1 ? a[p] == b[p] : a[p] - b[p] >= 1);
        if (!keep) piece.used = true;
    }
}

// Chains the pieces not used into closed contours; false on a gap.
bool chain_pieces(PieceList& pl, std::vector<float>& ox, std::vector<float>& oy) {
    auto append_piece = [&](std::size_t p) {
        pl.pieces[p].used = true;
        for (int i = pl.piece_first(p); i <= pl.pieces[p].last; ++i)
            append(ox, oy, pl.x[i - 1], pl.y[i - 1]);
    };
    bool started = false;
    Point2 start{kBoxStart, kBoxStart};
    for (std::size_t s = 0; s < pl.pieces.size(); ++s) {
        if (pl.pieces[s].used) continue;
        append_piece(s);
        if (!started) {
            started = true;
            start = {pl.x[pl.piece_first(s) - 1], pl.y[pl.piece_first(s) - 1]};
        }
        bool open_at_end = false;
        while (std::fabs(ox.back() - start.x) >= kChainClosed || std::fabs(oy.back() - start.y) >= kChainClosed) {
            const Point2 last{ox.back(), oy.back()};
            float nearest = kChainFar;
            std::size_t best = pl.pieces.size();
            bool stopped_early = false;
            for (std::size_t p = 0; p < pl.pieces.size(); ++p) {
                if (pl.pieces[p].used) continue;
                const int f = pl.piece_first(p);
                const float d = std::fabs(pl.x[f - 1] - last.x) + std::fabs(pl.y[f - 1] - last.y);
                if (d < nearest) {
                    nearest = d;
                    best = p;
                }
                if (d < kChainClosed) {
                    stopped_early = true;
                    break;
                }
            }
            if (!stopped_early && nearest > kChainGap && nearest < kChainFar) return false;
            if (best == pl.pieces.size()) {
                open_at_end = true;
                break;
            }
            append_piece(best);
        }
        if (open_at_end) break;
        if (std::fabs(ox.back() - start.x) > kSamePoint || std::fabs(oy.back() - start.y) > kSamePoint)
            append(ox, oy, start.x, start.y);
        append(ox, oy, kSeparator, kSeparator);
        started = false;
    }
    if (started && !ox.empty() && std::fabs(start.x - ox.back()) < kFinalClosing &&
        std::fabs(start.y - oy.back()) < kFinalClosing) {
        append(ox, oy, start.x, start.y);
        append(ox, oy, kSeparator, kSeparator);
    }
    return true;
}

} // namespace

void ch_merge_contours(int m, int np, const float* x, const float* y, const int* ends,
                       int& k, std::vector<float>& xo, std::vector<float>& yo, int mode,
                       int& status) {
    status = 0;
    std::vector<float> ox, oy;
    auto finish = [&]() {
        k = int(ox.size());
        xo = std::move(ox);
        yo = std::move(oy);
    };
    if (np == 1) {
        for (int i = 0; i < m; ++i) append(ox, oy, x[i], y[i]);
        finish();
        return;
    }
    // Contour ranges, kept within the m points whatever the end table says.
    std::vector<Contour> cs(std::max(np, 0));
    for (int s = 0, prev = 0; s < np; ++s) {
        cs[s].first = prev + 1;
        cs[s].last = std::max(std::min(ends[s], m), prev);
        prev = cs[s].last;
    }
    if (mode == kMergeCopy) {
        copy_contours(cs, x, y, ox, oy);
        finish();
        return;
    }
    for (Contour& c : cs) {
        for (int i = c.first; i <= c.last; ++i) c.box.add(x[i - 1], y[i - 1]);
        float probe = kOrientationProbe;
        ch_orientation(c.last - c.first + 1, x + c.first - 1, y + c.first - 1, probe, c.orientation);
    }

    PieceList pl;
    pl.x.reserve(std::size_t(std::max(m, 0)) + cs.size());
    pl.y.reserve(std::size_t(std::max(m, 0)) + cs.size());
    bool crossed = false;
    for (std::size_t s = 0; s < cs.size(); ++s) crossed |= cut_contour(s, cs, x, y, pl);

    if (!crossed && mode != kMergeAlwaysClassify && !cs.empty()) {
        std::size_t largest = 0;
        float size = -1;
        for (std::size_t s = 0; s < cs.size(); ++s) {
            const Box& b = cs[s].box;
            const float v = std::fabs(b.ymax - b.ymin) + std::fabs(b.xmax - b.xmin);
            if (v > size - kBoxSizeTie) {
                largest = s;
                size = std::max(size, v);
            }
        }
        if (cs[largest].orientation != 1) {
            const Box& big = cs[largest].box;
            const Box& one = cs[0].box;
            const bool enclosed = one.xmin > big.xmin && one.xmax < big.xmax &&
                                  one.ymin > big.ymin && one.ymax < big.ymax;
            if (!(cs[0].orientation == 1 && enclosed && mode != kMergeUnion)) copy_contours(cs, x, y, ox, oy);
            finish();
            return;
        }
    }

    classify(pl, cs, x, y);
    // Every point of the pieces, the start repeated and a separator for each.
    ox.reserve(pl.x.size() + 2 * pl.pieces.size());
    oy.reserve(pl.y.size() + 2 * pl.pieces.size());
    if (!chain_pieces(pl, ox, oy)) status = 1;
    finish();
}
