// A uniform grid of buckets over segment boxes: finds the segments whose boxes
// may overlap a given box without looking at all of them. Callers sort what
// it returns when their results depend on the order of a full scan.
#pragma once

#include "contour/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

struct SegmentBox {
    float x0, x1, y0, y1;
    bool overlaps(const SegmentBox& o) const { return !(o.x1 < x0 || o.x0 > x1 || o.y1 < y0 || o.y0 > y1); }
};

// A uniform grid of buckets held in one array, for sets that are built once
// and queried many times: each entry is stored in every bucket its box
// touches, the buckets column after column, each column's rows in
// increasing order.
//
// An entry whose box overlaps a query box shares a bucket with it: the
// column of a coordinate, (v - x0) / width truncated and limited to the
// grid, never decreases as v grows, so the two column ranges overlap, and
// so do the row ranges. Coordinates beyond the grid's box fall into its
// edge buckets; one that is not a number falls into the first.
// The buckets an item of PackedBuckets occupies: columns i0 .. i1, rows
// j0 .. j1.
struct BucketRange {
    int i0, i1, j0, j1;
};

template <class Entry>
class PackedBuckets {
public:
    // Largest side of the grid (buckets).
    static constexpr int kMaxSide = 4096;

    using Range = BucketRange;

    // Lays a grid of cols x rows buckets over the box all, without entries.
    void lay(const SegmentBox& all, int cols, int rows) {
        cols_ = std::min(std::max(cols, 1), kMaxSide);
        rows_ = std::min(std::max(rows, 1), kMaxSide);
        x0_ = all.x0;
        y0_ = all.y0;
        const double w = double(all.x1) - all.x0, h = double(all.y1) - all.y0;
        // A box without width (or not finite) puts everything in one column.
        sx_ = w > 0 && std::isfinite(w) ? cols_ / w : 0;
        sy_ = h > 0 && std::isfinite(h) ? rows_ / h : 0;
        begin_.clear();
        entries_.clear();
    }
    // The column and the row of a coordinate on the grid laid.
    int column(float v) const { return ch_trunc_within((double(v) - x0_) * sx_, 0, cols_ - 1); }
    int row(float v) const { return ch_trunc_within((double(v) - y0_) * sy_, 0, rows_ - 1); }
    Range range(const SegmentBox& b) const { return {column(b.x0), column(b.x1), row(b.y0), row(b.y1)}; }

    // Fills the grid laid with count items; range_of(k) and entry_of(k) for
    // k = 0 .. count - 1 give each item's buckets (those of its box, see
    // range) and entry, range_of being asked twice. Within a bucket the
    // entries keep the items' order.
    template <class RangeOf, class EntryOf>
    void fill(int count, RangeOf range_of, EntryOf entry_of) {
        // begin_[b + 1] counts the entries of bucket b, then begin_[b] is
        // where bucket b begins; placing the entries moves each beginning to
        // its bucket's end, the next bucket's beginning, and the beginnings
        // are then moved back by one bucket.
        begin_.assign(std::size_t(cols_) * std::size_t(rows_) + 1, 0);
        for (int k = 0; k < count; ++k) {
            const Range r = range_of(k);
            if (r.i0 == r.i1 && r.j0 == r.j1) {
                ++begin_[index(r.i0, r.j0) + 1];
                continue;
            }
            for (int i = r.i0; i <= r.i1; ++i)
                for (int j = r.j0; j <= r.j1; ++j) ++begin_[index(i, j) + 1];
        }
        // The running sums, four buckets a turn (most grids have many empty
        // buckets).
        int* const at = begin_.data();
        const std::size_t size = begin_.size();
        int total = 0;
        std::size_t b = 0;
        for (; b + 4 <= size; b += 4) {
            const int c0 = at[b], c1 = at[b + 1], c2 = at[b + 2], c3 = at[b + 3];
            at[b] = total += c0;
            at[b + 1] = total += c1;
            at[b + 2] = total += c2;
            at[b + 3] = total += c3;
        }
        for (; b < size; ++b) at[b] = total += at[b];
        entries_.resize(std::size_t(total));
        for (int k = 0; k < count; ++k) {
            const Range r = range_of(k);
            const Entry e = entry_of(k);
            if (r.i0 == r.i1 && r.j0 == r.j1) {
                entries_[std::size_t(at[index(r.i0, r.j0)]++)] = e;
                continue;
            }
            for (int i = r.i0; i <= r.i1; ++i)
                for (int j = r.j0; j <= r.j1; ++j) entries_[std::size_t(at[index(i, j)]++)] = e;
        }
        std::copy_backward(begin_.begin(), begin_.end() - 1, begin_.end());
        begin_[0] = 0;
    }

    // lay and fill with the items' boxes, box_of(k).
    template <class BoxOf, class EntryOf>
    void build(const SegmentBox& all, int cols, int rows, int count, BoxOf box_of, EntryOf entry_of) {
        lay(all, cols, rows);
        fill(count, [&](int k) { return range(box_of(k)); }, entry_of);
    }

    // visit(entry) for every entry of every bucket the box q touches, column
    // by column: an entry that lies in several of them is met in each.
    template <class Visit>
    void visit(const SegmentBox& q, Visit&& visit) const {
        spans(range(q), [&](const Entry* from, const Entry* to) {
            for (const Entry* e = from; e != to; ++e) visit(*e);
        });
    }
    // span(from, to) for the entries [from, to) of the buckets of the range
    // r (within the grid), column after column: the buckets of one column
    // lie one after the other.
    template <class Span>
    void spans(const Range& r, Span&& span) const {
        if (begin_.empty()) return;
        for (int i = r.i0; i <= r.i1; ++i)
            span(entries_.data() + begin_[index(i, r.j0)], entries_.data() + begin_[index(i, r.j1) + 1]);
    }
    // bucket(i, j, from, to) for every bucket, in the order of the array.
    template <class Bucket>
    void each_bucket(Bucket&& bucket) const {
        if (begin_.empty()) return;
        for (int i = 0; i < cols_; ++i)
            for (int j = 0; j < rows_; ++j) {
                const std::size_t k = index(i, j);
                bucket(i, j, entries_.data() + begin_[k], entries_.data() + begin_[k + 1]);
            }
    }

private:
    int cols_ = 1, rows_ = 1;
    double x0_ = 0, y0_ = 0, sx_ = 0, sy_ = 0; // buckets per unit of x and of y
    std::vector<int> begin_; // bucket b holds entries begin_[b] .. begin_[b + 1] - 1
    std::vector<Entry> entries_;

    std::size_t index(int i, int j) const { return std::size_t(i) * std::size_t(rows_) + std::size_t(j); }
};

// A uniform grid of buckets over segment boxes, filled one box at a time;
// side about sqrt(count) x per_side buckets over the union of the boxes.
class SegmentBuckets {
public:
    // Largest side of the grid (cells).
    static constexpr int kMaxSide = 128;

    // Bucket side about sqrt(count) x per_side over the union of the boxes,
    // at most max_side (and at most PackedBuckets' kMaxSide).
    void reset(const SegmentBox& all, std::size_t count, std::size_t ids, double per_side = 0.5,
               int max_side = kMaxSide) {
        side_ = grid_side(count, per_side, max_side);
        all_ = all;
        cw_ = all.x1 > all.x0 ? (all.x1 - all.x0) / float(side_) : 1.0f;
        ch_ = all.y1 > all.y0 ? (all.y1 - all.y0) / float(side_) : 1.0f;
        entries_.clear();
        entries_.reserve(count);
        built_ = false;
        seen_.assign(ids + 1, 0);
        stamp_ = 0;
        spread_ = false;
    }
    void insert(int id, const SegmentBox& b) {
        const int i0 = column(b.x0), i1 = column(b.x1), j0 = row(b.y0), j1 = row(b.y1);
        if (i1 > i0 || j1 > j0) spread_ = true;
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) entries_.push_back({i, j, id});
        built_ = false;
    }
    // Every id inserted with a box that shares a bucket with b, once each, in
    // no particular order (ids run from 1 to the count given to reset).
    void query(const SegmentBox& b, std::vector<int>& out) {
        out.clear();
        if (b.x1 < all_.x0 || b.x0 > all_.x1 || b.y1 < all_.y0 || b.y0 > all_.y1) return;
        if (!built_) build();
        const BucketRange r{column(b.x0), column(b.x1), row(b.y0), row(b.y1)};
        if (!spread_) { // each id lies in one bucket: none is met twice
            buckets_.spans(r, [&](const int* from, const int* to) { out.insert(out.end(), from, to); });
            return;
        }
        ++stamp_;
        buckets_.spans(r, [&](const int* from, const int* to) {
            for (const int* e = from; e != to; ++e)
                if (seen_[std::size_t(*e)] != stamp_) {
                    seen_[std::size_t(*e)] = stamp_;
                    out.push_back(*e);
                }
        });
    }

    // The side of the grid of count boxes (see reset).
    static int grid_side(std::size_t count, double per_side, int max_side) {
        return std::min(std::max(int(std::sqrt(double(count)) * per_side), 1), std::min(max_side, kMaxGridSide));
    }

private:
    static constexpr int kMaxGridSide = PackedBuckets<int>::kMaxSide;
    struct Entry {
        int i, j, id;
    };
    int side_ = 1;
    SegmentBox all_{0, 0, 0, 0};
    float cw_ = 1, ch_ = 1;
    // The (bucket, id) pairs as inserted; once built, the buckets hold them
    // in the order of insertion.
    std::vector<Entry> entries_;
    PackedBuckets<int> buckets_;
    bool built_ = false;
    std::vector<unsigned> seen_;
    unsigned stamp_ = 0;
    bool spread_ = false; // some id lies in more than one bucket

    void build() {
        buckets_.lay(all_, side_, side_);
        buckets_.fill(
            int(entries_.size()),
            [&](int k) {
                const Entry& e = entries_[std::size_t(k)];
                return BucketRange{e.i, e.i, e.j, e.j};
            },
            [&](int k) { return entries_[std::size_t(k)].id; });
        built_ = true;
    }

    // The quotient is limited before it becomes an integer: a box whose side
    // vanishes beside a query (a contour lying along a line) has buckets so
    // thin that the quotient leaves the range of int, or is not finite.
    int column(float v) const { return ch_trunc_within((v - all_.x0) / cw_, 0, side_ - 1); }
    int row(float v) const { return ch_trunc_within((v - all_.y0) / ch_, 0, side_ - 1); }
};

// The grid of SegmentBuckets filled at once from every box (two passes over
// the boxes, no allocation per bucket). A query gives the ids that
// SegmentBuckets gives, in the same order, once the same boxes were inserted
// in it by increasing id.
class PackedSegmentBuckets {
public:
    // The boxes of the ids first .. first + count - 1, box(id) giving each,
    // on the grid SegmentBuckets::reset(all, grid_count, ..., per_side,
    // max_side) lays.
    template <class BoxOf>
    void build(const SegmentBox& all, std::size_t grid_count, int first, int count, BoxOf box,
               double per_side = 0.5, int max_side = SegmentBuckets::kMaxSide) {
        lay(all, grid_count, first, count, per_side, max_side);
        for (std::size_t k = 0; k < cells_.size(); ++k) cells_[k] = cells(box(first + int(k)));
        fill();
    }
    // The same for the segments of a polyline: segment first + k runs from
    // point(k) to point(k + 1), k = 0 .. count - 1. The buckets of a
    // segment's box are those from its ends' least column and row to their
    // greatest (the column and the row grow with x and y), so that each point
    // is placed once.
    template <class PointOf>
    void build_polyline(const SegmentBox& all, std::size_t grid_count, int first, int count, PointOf point,
                        double per_side = 0.5, int max_side = SegmentBuckets::kMaxSide) {
        lay(all, grid_count, first, count, per_side, max_side);
        if (!cells_.empty()) {
            const Point2 p = point(0);
            int i = column(p.x), j = row(p.y);
            for (std::size_t k = 0; k < cells_.size(); ++k) {
                const Point2 q = point(int(k) + 1);
                const int qi = column(q.x), qj = row(q.y);
                cells_[k] = {std::min(i, qi), std::max(i, qi), std::min(j, qj), std::max(j, qj)};
                i = qi;
                j = qj;
            }
        }
        fill();
    }

    // As SegmentBuckets::query.
    void query(const SegmentBox& b, std::vector<int>& out) {
        out.clear();
        if (b.x1 < all_.x0 || b.x0 > all_.x1 || b.y1 < all_.y0 || b.y0 > all_.y1) return;
        const BucketRange c = cells(b);
        if (!spread_) {
            buckets_.spans(c, [&](const int* from, const int* to) { out.insert(out.end(), from, to); });
            return;
        }
        if (seen_.size() != cells_.size()) seen_.assign(cells_.size(), 0);
        ++stamp_;
        buckets_.spans(c, [&](const int* from, const int* to) {
            for (const int* e = from; e != to; ++e) {
                unsigned& seen = seen_[std::size_t(*e - first_)];
                if (seen != stamp_) {
                    seen = stamp_;
                    out.push_back(*e);
                }
            }
        });
    }

    // visit(a, b) for every pair of ids a < b whose boxes share a bucket,
    // once each: in the first bucket they share, that of the larger first
    // column and the larger first row of the two. The pairs of a with the
    // ids up to last_left_out(a) (a or more) are left out.
    template <class Visit, class LastLeftOut>
    void pairs(Visit visit, LastLeftOut last_left_out) const {
        buckets_.each_bucket([&](int i, int j, const int* begin, const int* end) {
            if (end - begin < 2) return;
            for (const int* e = begin; e != end; ++e) {
                const int a = *e;
                const BucketRange& ca = cells_[std::size_t(a - first_)];
                // The ids of a bucket grow: those left out come first.
                for (const int* f = std::upper_bound(e + 1, end, last_left_out(a)); f != end; ++f) {
                    const int b = *f;
                    const BucketRange& cb = cells_[std::size_t(b - first_)];
                    if (std::max(ca.i0, cb.i0) == i && std::max(ca.j0, cb.j0) == j) visit(a, b);
                }
            }
        });
    }
    template <class Visit>
    void pairs(Visit visit) const {
        pairs(visit, [](int a) { return a; });
    }

private:
    int side_ = 1;
    SegmentBox all_{0, 0, 0, 0};
    float cw_ = 1, ch_ = 1;
    int first_ = 0;
    std::vector<BucketRange> cells_; // the buckets of each id's box
    PackedBuckets<int> buckets_;
    std::vector<unsigned> seen_;
    unsigned stamp_ = 0;
    bool spread_ = false;

    void lay(const SegmentBox& all, std::size_t grid_count, int first, int count, double per_side, int max_side) {
        side_ = SegmentBuckets::grid_side(grid_count, per_side, max_side);
        all_ = all;
        cw_ = all.x1 > all.x0 ? (all.x1 - all.x0) / float(side_) : 1.0f;
        ch_ = all.y1 > all.y0 ? (all.y1 - all.y0) / float(side_) : 1.0f;
        first_ = first;
        cells_.resize(std::size_t(std::max(count, 0)));
    }
    void fill() {
        spread_ = false;
        stamp_ = 0;
        seen_.clear();
        for (const BucketRange& c : cells_)
            if (c.i1 != c.i0 || c.j1 != c.j0) spread_ = true;
        buckets_.lay(all_, side_, side_);
        buckets_.fill(
            int(cells_.size()), [&](int k) { return cells_[std::size_t(k)]; }, [&](int k) { return first_ + k; });
    }
    BucketRange cells(const SegmentBox& b) const { return {column(b.x0), column(b.x1), row(b.y0), row(b.y1)}; }
    // As SegmentBuckets's.
    int column(float v) const { return ch_trunc_within((v - all_.x0) / cw_, 0, side_ - 1); }
    int row(float v) const { return ch_trunc_within((v - all_.y0) / ch_, 0, side_ - 1); }
};
