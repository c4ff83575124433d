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

class SegmentBuckets {
public:
    // Largest side of the grid (cells).
    static constexpr int kMaxSide = 128;

    // Bucket side about sqrt(count) x per_side over the union of the boxes,
    // at most max_side.
    void reset(const SegmentBox& all, std::size_t count, std::size_t ids, double per_side = 0.5,
               int max_side = kMaxSide) {
        side_ = std::min(std::max(int(std::sqrt(double(count)) * per_side), 1), max_side);
        all_ = all;
        cw_ = all.x1 > all.x0 ? (all.x1 - all.x0) / float(side_) : 1.0f;
        ch_ = all.y1 > all.y0 ? (all.y1 - all.y0) / float(side_) : 1.0f;
        entries_.clear();
        entries_.reserve(count);
        start_.clear();
        ids_.clear();
        built_ = false;
        seen_.assign(ids + 1, 0);
        stamp_ = 0;
        spread_ = false;
    }
    void insert(int id, const SegmentBox& b) {
        const int i0 = column(b.x0), i1 = column(b.x1), j0 = row(b.y0), j1 = row(b.y1);
        if (i1 > i0 || j1 > j0) spread_ = true;
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) entries_.push_back({int(index(i, j)), id});
        built_ = false;
    }
    // Every id inserted with a box that shares a bucket with b, once each, in
    // no particular order (ids run from 1 to the count given to reset).
    void query(const SegmentBox& b, std::vector<int>& out) {
        out.clear();
        if (b.x1 < all_.x0 || b.x0 > all_.x1 || b.y1 < all_.y0 || b.y0 > all_.y1) return;
        if (!built_) build();
        const int i0 = column(b.x0), i1 = column(b.x1), j0 = row(b.y0), j1 = row(b.y1);
        if (!spread_) { // each id lies in one bucket: none is met twice
            for (int i = i0; i <= i1; ++i) {
                const std::size_t first = index(i, j0), last = index(i, j1);
                out.insert(out.end(), ids_.begin() + std::ptrdiff_t(start_[first]),
                           ids_.begin() + std::ptrdiff_t(start_[last + 1]));
            }
            return;
        }
        ++stamp_;
        for (int i = i0; i <= i1; ++i) {
            const std::size_t first = index(i, j0), last = index(i, j1);
            for (std::size_t k = start_[first]; k < start_[last + 1]; ++k) {
                const int id = ids_[k];
                if (seen_[std::size_t(id)] != stamp_) {
                    seen_[std::size_t(id)] = stamp_;
                    out.push_back(id);
                }
            }
        }
    }

private:
    struct Entry {
        int bucket, id;
    };
    int side_ = 1;
    SegmentBox all_{0, 0, 0, 0};
    float cw_ = 1, ch_ = 1;
    // The (bucket, id) pairs as inserted; once built, the ids of bucket b
    // are ids_[start_[b] .. start_[b + 1]), in the order of insertion.
    std::vector<Entry> entries_;
    std::vector<std::size_t> start_;
    std::vector<int> ids_;
    bool built_ = false;
    std::vector<unsigned> seen_;
    unsigned stamp_ = 0;
    bool spread_ = false; // some id lies in more than one bucket

    void build() {
        const std::size_t buckets = std::size_t(side_) * std::size_t(side_);
        start_.assign(buckets + 1, 0);
        for (const Entry& e : entries_) ++start_[std::size_t(e.bucket) + 1];
        for (std::size_t b = 1; b <= buckets; ++b) start_[b] += start_[b - 1];
        ids_.assign(entries_.size(), 0);
        std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
        for (const Entry& e : entries_) ids_[fill[std::size_t(e.bucket)]++] = e.id;
        built_ = true;
    }

    // The quotient is limited before it becomes an integer: a box whose side
    // vanishes beside a query (a contour lying along a line) has buckets so
    // thin that the quotient leaves the range of int, or is not finite.
    int column(float v) const { return ch_trunc_within((v - all_.x0) / cw_, 0, side_ - 1); }
    int row(float v) const { return ch_trunc_within((v - all_.y0) / ch_, 0, side_ - 1); }
    std::size_t index(int i, int j) const { return std::size_t(i) * std::size_t(side_) + std::size_t(j); }
};

// The grid of SegmentBuckets filled at once from every box: the buckets lie
// back to back in one array (two passes over the boxes, no allocation per
// bucket). A query gives the ids that SegmentBuckets gives, in the same
// order, once the same boxes were inserted in it by increasing id.
class PackedSegmentBuckets {
public:
    // The boxes of the ids first .. first + count - 1, box(id) giving each,
    // on the grid SegmentBuckets::reset(all, grid_count, ..., per_side,
    // max_side) lays (max_side below 65,536).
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
        const Cells c = cells(b);
        if (!spread_) {
            for (int i = c.i0; i <= c.i1; ++i)
                for (int j = c.j0; j <= c.j1; ++j) {
                    const std::size_t k = index(i, j);
                    out.insert(out.end(), ids_.begin() + start_[k], ids_.begin() + start_[k + 1]);
                }
            return;
        }
        if (seen_.size() != cells_.size()) seen_.assign(cells_.size(), 0);
        ++stamp_;
        for (int i = c.i0; i <= c.i1; ++i)
            for (int j = c.j0; j <= c.j1; ++j) {
                const std::size_t k = index(i, j);
                for (int e = start_[k]; e < start_[k + 1]; ++e) {
                    const int id = ids_[std::size_t(e)];
                    unsigned& seen = seen_[std::size_t(id - first_)];
                    if (seen != stamp_) {
                        seen = stamp_;
                        out.push_back(id);
                    }
                }
            }
    }

    // visit(a, b) for every pair of ids a < b whose boxes share a bucket,
    // once each: in the first bucket they share, that of the larger first
    // column and the larger first row of the two. The pairs of a with the
    // ids up to last_left_out(a) (a or more) are left out.
    template <class Visit, class LastLeftOut>
    void pairs(Visit visit, LastLeftOut last_left_out) const {
        for (std::size_t k = 0; k + 1 < start_.size(); ++k) {
            const int begin = start_[k], end = start_[k + 1];
            if (end - begin < 2) continue;
            const int i = int(k / std::size_t(side_)), j = int(k % std::size_t(side_));
            const int* const ids = ids_.data();
            for (int e = begin; e < end; ++e) {
                const int a = ids[e];
                const Cells& ca = cells_[std::size_t(a - first_)];
                // The ids of a bucket grow: those left out come first.
                for (int f = int(std::upper_bound(ids + e + 1, ids + end, last_left_out(a)) - ids); f < end; ++f) {
                    const int b = ids[f];
                    const Cells& cb = cells_[std::size_t(b - first_)];
                    if (std::max(ca.i0, cb.i0) == i && std::max(ca.j0, cb.j0) == j) visit(a, b);
                }
            }
        }
    }
    template <class Visit>
    void pairs(Visit visit) const {
        pairs(visit, [](int a) { return a; });
    }

private:
    struct Cells {
        int i0, i1, j0, j1;
    };
    int side_ = 1;
    SegmentBox all_{0, 0, 0, 0};
    float cw_ = 1, ch_ = 1;
    int first_ = 0;
    std::vector<Cells> cells_;     // the buckets of each id's box
    std::vector<int> start_;       // where each bucket begins in ids_, and the end
    std::vector<int> ids_;         // the buckets, back to back
    std::vector<unsigned> seen_;
    unsigned stamp_ = 0;
    bool spread_ = false;

    void lay(const SegmentBox& all, std::size_t grid_count, int first, int count, double per_side, int max_side) {
        side_ = std::min(std::max(int(std::sqrt(double(grid_count)) * per_side), 1), max_side);
        all_ = all;
        cw_ = all.x1 > all.x0 ? (all.x1 - all.x0) / float(side_) : 1.0f;
        ch_ = all.y1 > all.y0 ? (all.y1 - all.y0) / float(side_) : 1.0f;
        first_ = first;
        cells_.resize(std::size_t(std::max(count, 0)));
    }
    // start_[c + 1] counts the ids of bucket c, then start_[c] is where
    // bucket c begins; filling moves each start to its bucket's end, which
    // is the next bucket's beginning.
    void fill() {
        spread_ = false;
        stamp_ = 0;
        seen_.clear();
        start_.assign(std::size_t(side_) * std::size_t(side_) + 1, 0);
        for (const Cells& c : cells_) {
            if (c.i1 == c.i0 && c.j1 == c.j0) {
                ++start_[index(c.i0, c.j0) + 1];
                continue;
            }
            spread_ = true;
            for (int i = c.i0; i <= c.i1; ++i)
                for (int j = c.j0; j <= c.j1; ++j) ++start_[index(i, j) + 1];
        }
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        ids_.resize(std::size_t(start_.back()));
        for (std::size_t k = 0; k < cells_.size(); ++k) {
            const Cells& c = cells_[k];
            const int id = first_ + int(k);
            if (c.i1 == c.i0 && c.j1 == c.j0) {
                ids_[std::size_t(start_[index(c.i0, c.j0)]++)] = id;
                continue;
            }
            for (int i = c.i0; i <= c.i1; ++i)
                for (int j = c.j0; j <= c.j1; ++j) ids_[std::size_t(start_[index(i, j)]++)] = id;
        }
        for (std::size_t c = start_.size() - 1; c > 0; --c) start_[c] = start_[c - 1];
        start_[0] = 0;
    }
    Cells cells(const SegmentBox& b) const { return {column(b.x0), column(b.x1), row(b.y0), row(b.y1)}; }
    // As SegmentBuckets's.
    int column(float v) const { return ch_trunc_within((v - all_.x0) / cw_, 0, side_ - 1); }
    int row(float v) const { return ch_trunc_within((v - all_.y0) / ch_, 0, side_ - 1); }
    std::size_t index(int i, int j) const { return std::size_t(i) * std::size_t(side_) + std::size_t(j); }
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
        begin_.assign(std::size_t(cols_) * std::size_t(rows_) + 1, 0);
        for (int k = 0; k < count; ++k) {
            const Range r = range_of(k);
            for (int i = r.i0; i <= r.i1; ++i)
                for (int j = r.j0; j <= r.j1; ++j) ++begin_[index(i, j) + 1];
        }
        for (std::size_t b = 1; b < begin_.size(); ++b) begin_[b] += begin_[b - 1];
        entries_.resize(std::size_t(begin_.back()));
        std::vector<int> at(begin_.begin(), begin_.end() - 1);
        for (int k = 0; k < count; ++k) {
            const Range r = range_of(k);
            const Entry e = entry_of(k);
            for (int i = r.i0; i <= r.i1; ++i)
                for (int j = r.j0; j <= r.j1; ++j) entries_[std::size_t(at[index(i, j)]++)] = e;
        }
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
        if (begin_.empty()) return;
        const Range r = range(q);
        for (int i = r.i0; i <= r.i1; ++i) {
            // The buckets of one column lie one after the other.
            const int to = begin_[index(i, r.j1) + 1];
            for (int k = begin_[index(i, r.j0)]; k < to; ++k) visit(entries_[std::size_t(k)]);
        }
    }

private:
    int cols_ = 1, rows_ = 1;
    double x0_ = 0, y0_ = 0, sx_ = 0, sy_ = 0; // buckets per unit of x and of y
    std::vector<int> begin_; // bucket b holds entries begin_[b] .. begin_[b + 1] - 1
    std::vector<Entry> entries_;

    std::size_t index(int i, int j) const { return std::size_t(i) * std::size_t(rows_) + std::size_t(j); }
};
