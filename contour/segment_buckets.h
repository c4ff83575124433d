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
