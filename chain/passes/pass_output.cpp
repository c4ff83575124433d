// Pass output: every pass goes to the point file, to $TMP/ch_tmp.tmp (the
// last pass, read back by the rest-material passes) and, fitted with Bézier
// segments, to the curve file.
#include "chain/passes/passes.h"

#include <algorithm>
#include <cmath>

#include "contour/contour.h"
#include "platform/recio.h"
#include "services/fileunits.h"
#include "stores/curvefile.h"

namespace {

// Rounding radii up to this leave a pass as it is.
constexpr float kNoRounding = 0.3f;
// Simplification of each contour before it is rounded.
constexpr float kRoundSimplify = 0.03f;
// Above this radius a rounding that splits a contour is retried.
constexpr float kRetryRounding = 0.5f;
// Retried rounding: radius 0 (a copy) up to this radius, else kRetryRadius.
constexpr float kRetrySmallLimit = 5.0f;
constexpr float kRetryRadius = 1.0f;
// contour_smooth: radii below this copy the contour; its orientation probe;
// a rounding offset whose box moves more than this many radii is refused.
constexpr float kSmoothMinRadius = 0.2f;
constexpr float kSmoothProbe = 0.2f;
constexpr float kSmoothBoxMove = 5.0f;
// The retried rounding distance: max(kSmoothRetryFactor r, kSmoothRetryMin).
constexpr float kSmoothRetryFactor = 0.2f;
constexpr float kSmoothRetryMin = 0.75f;
// Fitting window and the distance under which a point repeats the last one.
constexpr int kFitWindow = 200;
constexpr float kSamePoint = 1e-5f;

const char* const kLastPassFile = "$TMP/ch_tmp.tmp";

void write_point(const PassSink& sink, float x, float y, float z) {
    (void)rt::write_raw(sink.point_unit, x, y, z);
    (void)rt::write_raw(kUnitLastPass, x, y);
}

void write_piece_mark(const PassSink& sink, float z) { write_point(sink, kSeparator, kSeparator, z); }

} // namespace

void point_separator(const PassSink& sink) {
    (void)rt::write_raw(sink.point_unit, kSeparator, kSeparator, kSeparator);
}

void curve_open(const PassSink& sink, bool rest, int sub, int dvalue, float tol) {
    if (rest)
        nurbsbin_write(sink.curve, 'r', 0, 0);
    else
        nurbsbin_write(sink.curve, 'c', 0, static_cast<float>(sub));
    nurbsbin_write(sink.curve, 'd', static_cast<float>(dvalue), 0);
    nb_set_fit_tol(tol);
    nb_set_mid_tol(tol);
}

void curve_close(const PassSink& sink, float tol) { nurbsbin_write(sink.curve, 'f', tol, 0); }

void pieces_output(int direction, const PointList& pieces, float z, const PassSink& sink, float tol, int dvalue,
                   bool point_separators) {
    std::vector<ListRun> runs = list_runs(pieces);
    if (direction != 1) std::reverse(runs.begin(), runs.end());
    for (const ListRun& run : runs) {
        if (run.last - run.first < 1) continue;
        PointList piece;
        piece.append_range(pieces, run.first, run.last);
        piece.add_separator();
        curve_open(sink, false, 0, dvalue, tol);
        pass_output(direction, piece, z, sink, 0, tol, dvalue, 0);
        curve_close(sink, tol);
        if (point_separators) point_separator(sink);
    }
}

int contour_count(const PointList& list) {
    int count = 0;
    for (const ListRun& r : list_runs(list))
        if (r.last - r.first + 1 > 3) ++count;
    return count;
}

// Rounding the convex corners with radius r: shrinking the counter-clockwise
// contour by r removes every convex corner sharper than the circle of radius
// r, and growing the result back by r (offsetting its reverse, whose left is
// outside) puts those corners back as arcs of radius r. Concave corners come
// back as they were.
PointList contour_smooth(float r, const PointList& in) {
    if (r < kSmoothMinRadius) return in;
    PointList w = in;
    float probe = kSmoothProbe;
    int o = 1;
    ch_orientation(w.n(), w.px(), w.py(), probe, o);
    if (o == -1) w = w.reversed();
    float d = r;
    int status = 0;
    PointList res = offset_list(w, d, status);
    if (res.n() > 4) {
        const Box2 bw = list_box(w), br = list_box(res);
        const float lim = kSmoothBoxMove * r;
        if (std::fabs(br.xmin - bw.xmin) > lim || std::fabs(br.xmax - bw.xmax) > lim ||
            std::fabs(br.ymin - bw.ymin) > lim || std::fabs(br.ymax - bw.ymax) > lim)
            res.clear();
    }
    if (status != 0 || res.n() < 4) {
        d = std::max(kSmoothRetryFactor * r, kSmoothRetryMin);
        res = offset_list(w, d, status);
    }
    if (status == 0 && res.n() > 2) {
        w = res.reversed();
        w.add_separator();
        w = simplify_list(w, kRoundSimplify);
        PointList out = offset_list(w, d, status);
        if (status != 0 || out.n() < 3) return in;
        return out;
    }
    return in;
}

void pass_nurbs_write(int curve, const PointList& list) {
    std::vector<float> run_x, run_y;
    std::vector<float> wx, wy;
    const std::vector<float> zeros(kFitWindow, 0.0f);
    std::vector<float> z;
    auto fit_run = [&]() {
        wx.clear();
        wy.clear();
        const std::size_t n = run_x.size();
        for (std::size_t k = 0; k < n; ++k) {
            const float x = run_x[k], y = run_y[k];
            if (wx.empty() || std::fabs(x - wx.back()) >= kSamePoint || std::fabs(y - wy.back()) >= kSamePoint) {
                wx.push_back(x);
                wy.push_back(y);
            }
            if (static_cast<int>(wx.size()) >= kFitWindow || k + 1 == n) {
                const int count = static_cast<int>(wx.size());
                z.assign(count, 0.0f);
                nb_fit_points(count, wx.data(), wy.data(), z.data());
                int segments = 0;
                nb_segment_count(segments);
                for (int s = 1; s <= segments; ++s) {
                    int order = 0;
                    nb_segment_order(s, order);
                    nurbsbin_write(curve, 'm', static_cast<float>(order), 0);
                    float cx[4], cy[4], cz[4];
                    int cp = 0;
                    nb_segment_points(s, cp, cx, cy, cz);
                    for (int q = 0; q < cp && q < 4; ++q) nurbsbin_write(curve, 'p', cx[q], cy[q]);
                }
                // Consecutive windows share their joining point.
                wx.assign(1, x);
                wy.assign(1, y);
            }
        }
        run_x.clear();
        run_y.clear();
    };
    for (int i = 0; i < list.n(); ++i) {
        if (is_separator(list.x[i])) {
            if (!run_x.empty()) fit_run();
        } else {
            run_x.push_back(list.x[i]);
            run_y.push_back(list.y[i]);
        }
    }
}

void pass_output(int direction, const PointList& pass, float z, const PassSink& sink, float v, float tol,
                 int dvalue, int rest) {
    int status = 0;
    open_unformatted(kUnitLastPass, kLastPassFile, kOpenWrite, status);
    bool written = false;
    PointList buffer;
    // Every piece after the first is a curve of its own.
    auto next_curve = [&]() {
        if (!written) return;
        curve_close(sink, tol);
        curve_open(sink, rest == 1, 0, dvalue, tol);
    };
    auto flush_piece = [&]() {
        next_curve();
        pass_nurbs_write(sink.curve, buffer);
        written = true;
        buffer.clear();
    };
    const int n = pass.n();
    if (v <= kNoRounding) {
        write_piece_mark(sink, z);
        for (int k = 1; k <= n; ++k) {
            const int i = direction == 1 ? k : n + 1 - k;
            const float x = pass.x[i - 1], y = pass.y[i - 1];
            write_point(sink, x, y, z);
            buffer.add(x, y);
            if (is_separator(x) && i > 4 && i < n - 4 && buffer.n() > 4) flush_piece();
        }
        buffer.add_separator();
        next_curve();
        pass_nurbs_write(sink.curve, buffer);
        write_piece_mark(sink, z);
    } else {
        PointList ordered = direction == 1 ? pass : pass.reversed();
        for (const ListRun& run : list_runs(ordered)) {
            PointList c;
            c.add_separator();
            c.append_range(ordered, run.first, run.last);
            c.add_separator();
            const PointList q = simplify_list(c, kRoundSimplify);
            PointList p = contour_smooth(v, q);
            if (v > kRetryRounding && contour_count(p) > contour_count(q))
                p = contour_smooth(v <= kRetrySmallLimit ? 0.0f : kRetryRadius, q);
            write_piece_mark(sink, z);
            const int np = p.n();
            for (int i = 1; i <= np; ++i) {
                const float x = p.x[i - 1], y = p.y[i - 1];
                write_point(sink, x, y, z);
                buffer.add(x, y);
                if (is_separator(x) && i < np - 4 && buffer.n() > 4) flush_piece();
            }
            buffer.add_separator();
            write_piece_mark(sink, z);
            if (buffer.n() > 4) flush_piece();
        }
    }
    (void)rt::close(kUnitLastPass);
}
