// Chaining section end points into contours.
//
// Contents: the point table (four series); phase 1, chains (isolated points,
// starts, following, completing a step); phase 2, contours (splitting the
// chain list, optional simplification, joining by nearest ends); the entry.
//
// Series 0 and 1 are the first and second end points of list A (sections at
// constant x), series 2 and 3 those of list B (sections at constant y). The
// section coordinate of a point is its x in series 0 and 1 and its y in
// series 2 and 3; "along" is the other coordinate. Series are in increasing
// section coordinate, so every window is found by bisection.
#include "contour/chaining.h"

#include "contour/identification.h"
#include "contour/primitives.h"
#include "platform/recio.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr char kIdentification[] = "@(#)chainage\t1.2 7/7/99 KELMOR  \"";

// Entries per input list (two series of 30000 points).
constexpr int kMaxListEntries = 60000;
// An input entry with x at or above this is skipped.
constexpr float kSkipEntry = 99998.0f;
// Points whose section coordinates differ by less than this (mm) lie on the
// same section line.
constexpr float kSameSection = 0.01f;
// Isolation: the scan window reaches h plus this (mm) across the sections; a
// neighbour lies within 3 h across and within sqrt(10) h.
constexpr float kIsolationEdge = 0.02f;
constexpr float kIsolationAcross = 3.0f;
constexpr float kIsolationDist2 = 10.0f;
// The isolation scan's initial distance: once 10 h^2 reaches it (h >= 10)
// the scan runs past the window's edge, as far as 3 h.
constexpr float kIsolationScanStart = 999.0f;
// A start's partner lies within 1.01 h along and across.
constexpr float kPartnerReach = 1.01f;
// Margin (mm) of the cell of a clean start.
constexpr float kCellMargin = 0.001f;
// Following: the window reaches 1.9 h1 along and 1.3 h1 across; points
// closer than sqrt(0.03) h are absorbed; the turn keeps a cosine of 0.5.
constexpr float kFollowAlong = 1.9f;
constexpr float kFollowAcross = 1.3f;
constexpr float kAbsorbDist2 = 0.03f;
constexpr double kMinTurnCosine = 0.5;
constexpr int kMaxFollowCandidates = 10;
// At most this many points of the other family are examined for insertion
// between two linked points; more than two inserts none.
constexpr int kMaxInsertCandidates = 5;
// hs = 0.1 h: a step whose ends differ less along the section is flat.
constexpr float kFlatFraction = 0.1f;
// h1 = 1.01 h.
constexpr float kWideStep = 1.01f;
// Contours join when their ends lie within sqrt(5) h.
constexpr float kJoinDist2 = 5.0f;
// Simplification: the first pass spans at most 20 points, the second keeps
// points within 0.005 (mm) of the chord.
constexpr int kFirstPassWindow = 20;
constexpr float kSecondPassTol = 0.005f;
// Capacities past which the routine writes a note (the storage grows).
constexpr std::size_t kStoreContours = 500;
constexpr std::size_t kStorePoints = 50000;
constexpr std::size_t kPieceEntries = 500;
// The end record of a half chain, and the result's separator.
constexpr float kEndRecord = 99999.0f;

struct SectionPoint {
    float x;
    float y;
    bool available;
};

struct Ref {
    int series = -1;
    int index = -1;
};

struct Contour {
    std::size_t first; // positions in the contour store
    std::size_t last;
    float sign;
};

// One oriented piece of the result: contour k read forwards or backwards.
struct Piece {
    std::size_t contour;
    bool reversed;
};

void note(const char* text) { rt::write_list(rt::kStar, text); }

float dist2(Point2 a, Point2 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

class SectionChainer {
public:
    SectionChainer(float h) : h_(h), hs_(kFlatFraction * h), h1_(kWideStep * h) {}

    void fill(int series, float x, float y) { s_[series].push_back({x, y, true}); }

    void drop_isolated();
    void chain_all();
    // Phase 2: the result list.
    void build_contours(float tol, int window, std::vector<float>& cx, std::vector<float>& cy);

private:
    static float sec(int s, const SectionPoint& p) { return s < 2 ? p.x : p.y; }
    static float along(int s, const SectionPoint& p) { return s < 2 ? p.y : p.x; }
    static float sec(int s, Point2 p) { return s < 2 ? p.x : p.y; }
    static float along(int s, Point2 p) { return s < 2 ? p.y : p.x; }
    static Point2 at(const SectionPoint& p) { return {p.x, p.y}; }
    SectionPoint& pt(Ref r) { return s_[r.series][r.index]; }

    // First index of series s whose section coordinate is not below lo
    // (bisection; the series' own order is trusted, the bounds never).
    int lower(int s, float lo) const;
    bool is_neighbour(int s, int i, int j) const;
    int partner(int s, int i) const;
    bool clean_start(int s, int i) const;
    int series_between(int s, Point2 p1, Point2 p2) const;
    void complete_step(int s, Point2 q, Point2 n, std::vector<Point2>& inserted);
    int search(int s, Point2 q, Point2 r, bool absorb);
    bool follow(Ref& cur, Point2& prev);
    void run_chain(int s, int is, int it);

    void simplify(std::vector<Point2>& c, float tol, int window) const;
    void read_piece(const Piece& p, std::vector<Point2>& out) const;
    bool attach(Point2& e, std::vector<bool>& free, std::vector<Piece>& pieces) const;

    float h_, hs_, h1_;
    std::array<std::vector<SectionPoint>, 4> s_;
    std::vector<Point2> chain_; // the chain list, half chains ending with (99999, sign)
    std::vector<Point2> store_; // the contour store
    std::vector<Contour> contours_;
};

int SectionChainer::lower(int s, float lo) const {
    const std::vector<SectionPoint>& v = s_[s];
    int a = 0, b = int(v.size());
    while (a < b) {
        const int m = a + (b - a) / 2;
        if (sec(s, v[m]) < lo) a = m + 1;
        else b = m;
    }
    return a;
}

// ------------------------------------------------------------ isolated points

bool SectionChainer::is_neighbour(int s, int i, int j) const {
    const SectionPoint& p = s_[s][i];
    const SectionPoint& q = s_[s][j];
    const float across = std::fabs(sec(s, q) - sec(s, p));
    return across >= kSameSection && across <= kIsolationAcross * h_ &&
           dist2(at(p), at(q)) < kIsolationDist2 * h_ * h_;
}

void SectionChainer::drop_isolated() {
    const bool stop_at_edge = kIsolationDist2 * h_ * h_ < kIsolationScanStart;
    const float reach = stop_at_edge ? h_ + kIsolationEdge : kIsolationAcross * h_;
    for (int s = 0; s < 4; ++s) {
        std::vector<SectionPoint>& v = s_[s];
        for (int i = 0; i < int(v.size()); ++i) {
            bool found = false;
            for (int j = i + 1; j < int(v.size()) && !found; ++j) {
                if (sec(s, v[j]) - sec(s, v[i]) > reach) break;
                found = is_neighbour(s, i, j);
            }
            for (int j = i - 1; j >= 0 && !found; --j) {
                if (sec(s, v[i]) - sec(s, v[j]) > reach) break;
                found = is_neighbour(s, i, j);
            }
            if (!found) v[i].available = false;
        }
    }
}

// ----------------------------------------------------------------- starts

// Nearest available point of a later section within 1.01 h along and across.
int SectionChainer::partner(int s, int i) const {
    const std::vector<SectionPoint>& v = s_[s];
    const float reach = kPartnerReach * h_;
    int best = -1;
    float best_d2 = 0;
    for (int j = i + 1; j < int(v.size()); ++j) {
        const float across = sec(s, v[j]) - sec(s, v[i]);
        if (across > reach) break;
        if (!v[j].available || across < kSameSection) continue;
        if (std::fabs(along(s, v[j]) - along(s, v[i])) > reach) continue;
        const float d2 = dist2(at(v[i]), at(v[j]));
        if (best < 0 || d2 < best_d2) {
            best = j;
            best_d2 = d2;
        }
    }
    return best;
}

// At most one available point of the other family in the cell between the
// start and the next section. The cell's row (column) counts from the other
// family's first section line, one further down when it falls below 1.
bool SectionChainer::clean_start(int s, int i) const {
    const SectionPoint& p = s_[s][i];
    const int o1 = s < 2 ? 2 : 0;
    const int o2 = o1 + 1;
    if (s_[o1].empty() && s_[o2].empty()) return true;
    const float origin = !s_[o1].empty() ? sec(o1, s_[o1].front()) : sec(o2, s_[o2].front());
    double k = std::trunc((double(along(s, p)) - origin) / h_);
    if (k < 1) k -= 1;
    // Range of the other family's section coordinate (the row) and of their
    // along coordinate (this section's span up to the next one).
    const float row_lo = float(origin + k * h_) - kCellMargin;
    const float row_hi = float(origin + (k + 1) * h_) + kCellMargin;
    const float span_lo = sec(s, p) - kCellMargin;
    const float span_hi = sec(s, p) + h_ + kCellMargin;
    int count = 0;
    for (int o : {o1, o2}) {
        const std::vector<SectionPoint>& v = s_[o];
        for (int j = lower(o, row_lo); j < int(v.size()) && sec(o, v[j]) <= row_hi; ++j) {
            const float a = along(o, v[j]);
            if (v[j].available && a >= span_lo && a <= span_hi) ++count;
        }
    }
    return count <= 1;
}

// ---------------------------------------------------------------- following

// The series of the other family that lies between P1 and P2 when they are
// linked in series s, or -1 when the step is flat (their along coordinates
// differ by at most hs).
int SectionChainer::series_between(int s, Point2 p1, Point2 p2) const {
    // hi is the point further along the section axis of the step.
    const bool p2_hi = sec(s, p2) >= sec(s, p1);
    const Point2 lo = p2_hi ? p1 : p2;
    const Point2 hi = p2_hi ? p2 : p1;
    const float d = along(s, hi) - along(s, lo);
    if (std::fabs(d) <= hs_) return -1;
    const bool hi_below = d < 0; // lower (series 0, 1) or to the left (2, 3)
    switch (s) {
    case 0: return hi_below ? 2 : 3;
    case 1: return hi_below ? 3 : 2;
    case 2: return hi_below ? 0 : 1;
    default: return hi_below ? 1 : 0;
    }
}

// Points of the other family between Q and N, linked in series s.
void SectionChainer::complete_step(int s, Point2 q, Point2 n, std::vector<Point2>& inserted) {
    inserted.clear();
    const float xlo = std::fmin(q.x, n.x) - hs_, xhi = std::fmax(q.x, n.x) + hs_;
    const float ylo = std::fmin(q.y, n.y) - hs_, yhi = std::fmax(q.y, n.y) + hs_;
    auto scan = [&](int o, auto&& visit) {
        const float lo = o < 2 ? xlo : ylo, hi = o < 2 ? xhi : yhi;
        const float alo = o < 2 ? ylo : xlo, ahi = o < 2 ? yhi : xhi;
        std::vector<SectionPoint>& v = s_[o];
        for (int j = lower(o, lo); j < int(v.size()) && sec(o, v[j]) <= hi; ++j) {
            const float a = along(o, v[j]);
            if (a >= alo && a <= ahi && !visit(v[j])) return;
        }
    };
    const int t = series_between(s, q, n);
    if (t < 0) {
        // Flat: the other family's points in the box belong to neither end.
        for (int o : {s < 2 ? 2 : 0, s < 2 ? 3 : 1})
            scan(o, [](SectionPoint& p) {
                p.available = false;
                return true;
            });
        return;
    }
    const float absorb2 = kAbsorbDist2 * h_ * h_;
    std::vector<SectionPoint*> found;
    scan(t, [&](SectionPoint& p) {
        if (!p.available) return true;
        if (dist2(at(p), q) < absorb2 || dist2(at(p), n) < absorb2) {
            p.available = false;
            return true;
        }
        found.push_back(&p);
        return int(found.size()) < kMaxInsertCandidates;
    });
    if (found.size() > 2) {
        note("nbsol > 2 ????");
        return;
    }
    if (found.size() == 2 && dist2(at(*found[1]), q) < dist2(at(*found[0]), q)) std::swap(found[0], found[1]);
    for (SectionPoint* p : found) {
        p->available = false;
        inserted.push_back(at(*p));
    }
}

// Next point of series s after Q (previous point R): the nearest available
// point of another section inside the window whose turn keeps a cosine of at
// least 0.5; points very close to Q are absorbed when `absorb` is set.
int SectionChainer::search(int s, Point2 q, Point2 r, bool absorb) {
    std::vector<SectionPoint>& v = s_[s];
    const float across = kFollowAcross * h1_;
    const float reach = kFollowAlong * h1_;
    const float absorb2 = kAbsorbDist2 * h_ * h_;
    const double vx = double(q.x) - r.x, vy = double(q.y) - r.y;
    const double vlen = std::sqrt(vx * vx + vy * vy);
    int best = -1, candidates = 0;
    float best_d2 = 0;
    for (int j = lower(s, sec(s, q) - across); j < int(v.size()); ++j) {
        const float dsec = sec(s, v[j]) - sec(s, q);
        if (dsec > across) break;
        if (!v[j].available || std::fabs(dsec) < kSameSection) continue;
        if (std::fabs(along(s, v[j]) - along(s, q)) > reach) continue;
        const float d2 = dist2(at(v[j]), q);
        if (absorb && d2 < absorb2) {
            v[j].available = false;
            continue;
        }
        // cos of the turn from R -> Q to Q -> P; d2 > 0 here unless nothing
        // is absorbed, and a previous point on Q has no direction to keep.
        const double wx = double(v[j].x) - q.x, wy = double(v[j].y) - q.y;
        const double wlen = std::sqrt(wx * wx + wy * wy);
        if (vlen > 0 && wlen > 0 && (vx * wx + vy * wy) < kMinTurnCosine * vlen * wlen) continue;
        if (best < 0 || d2 < best_d2) {
            best = j;
            best_d2 = d2;
        }
        if (++candidates == kMaxFollowCandidates) break;
    }
    return best;
}

bool SectionChainer::follow(Ref& cur, Point2& prev) {
    const Point2 q = at(pt(cur));
    const int next = search(cur.series, q, prev, true);
    if (next >= 0) {
        const Point2 n = at(s_[cur.series][next]);
        std::vector<Point2> inserted;
        complete_step(cur.series, q, n, inserted);
        chain_.insert(chain_.end(), inserted.begin(), inserted.end());
        chain_.push_back(n);
        prev = q;
        cur.index = next;
        pt(cur).available = false;
        return true;
    }
    const int t = series_between(cur.series, prev, q);
    if (t < 0) return false;
    const int other = search(t, q, prev, false);
    if (other < 0) return false;
    prev = q;
    cur = {t, other};
    pt(cur).available = false;
    chain_.push_back(at(pt(cur)));
    return true;
}

// Travel sign of the start S -> T in series s.
float travel_sign(int s, Point2 a, Point2 b) {
    switch (s) {
    case 0: return a.x >= b.x ? 1.0f : -1.0f;
    case 1: return a.x >= b.x ? -1.0f : 1.0f;
    case 2: return a.y >= b.y ? -1.0f : 1.0f;
    default: return a.y >= b.y ? 1.0f : -1.0f;
    }
}

void SectionChainer::run_chain(int s, int is, int it) {
    const Point2 start = at(s_[s][is]);
    const Point2 partner_pt = at(s_[s][it]);
    float sign = travel_sign(s, start, partner_pt);
    std::vector<Point2> inserted;
    complete_step(s, start, partner_pt, inserted);
    chain_.push_back(start);
    chain_.insert(chain_.end(), inserted.begin(), inserted.end());
    chain_.push_back(partner_pt);
    s_[s][it].available = false;
    Ref cur{s, it};
    Point2 prev = start;
    for (int half = 1; half <= 2;) {
        if (follow(cur, prev)) continue;
        pt(cur).available = true; // another chain may end on it
        chain_.push_back({kEndRecord, sign});
        if (++half > 2) break;
        chain_.push_back(start);
        cur = {s, is};
        prev = partner_pt;
        s_[s][is].available = false;
        sign = -sign;
    }
}

void SectionChainer::chain_all() {
    for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < int(s_[s].size()); ++i) {
            SectionPoint& p = s_[s][i];
            if (!p.available) continue;
            p.available = false;
            const int t = partner(s, i);
            if (t >= 0 && clean_start(s, i)) run_chain(s, i, t);
            else p.available = true;
        }
    }
}

// ------------------------------------------------------------------ phase 2

// Greedy chord test: from the anchor, the newest point extends the span
// until a point between them lies farther than tol from the line through
// them or the span exceeds `window` points; the point before the newest one
// then becomes the next anchor.
void SectionChainer::simplify(std::vector<Point2>& c, float tol, int window) const {
    const int n = int(c.size());
    if (n <= 2) return;
    std::vector<Point2> out{c[0]};
    int a = 0;
    for (int j = a + 2; j < n;) {
        bool cut = j - a > window;
        for (int l = a + 1; l < j && !cut; ++l) {
            float d = 0;
            ch_line_dist(c[l], c[a], c[j], d);
            cut = d > tol;
        }
        if (cut) {
            a = j - 1;
            out.push_back(c[a]);
            j = a + 2;
        } else {
            ++j;
        }
    }
    if (a != n - 1) out.push_back(c[n - 1]);
    c.swap(out);
}

void SectionChainer::read_piece(const Piece& p, std::vector<Point2>& out) const {
    const Contour& c = contours_[p.contour];
    if (!p.reversed)
        for (std::size_t k = c.first; k <= c.last; ++k) out.push_back(store_[k]);
    else
        for (std::size_t k = c.last + 1; k-- > c.first;) out.push_back(store_[k]);
}

// The free contour with an end nearest to E (within sqrt(5) h) is attached
// at E, read from that end; E moves to its far end.
bool SectionChainer::attach(Point2& e, std::vector<bool>& free, std::vector<Piece>& pieces) const {
    const float limit = kJoinDist2 * h_ * h_;
    int best = -1;
    bool best_rev = false;
    float best_d2 = 0;
    for (std::size_t k = 0; k < contours_.size(); ++k) {
        if (!free[k]) continue;
        const float df = dist2(e, store_[contours_[k].first]);
        const float dl = dist2(e, store_[contours_[k].last]);
        const float d = std::fmin(df, dl);
        if (d < limit && (best < 0 || d < best_d2)) {
            best = int(k);
            best_rev = dl < df;
            best_d2 = d;
        }
    }
    if (best < 0) return false;
    free[best] = false;
    pieces.push_back({std::size_t(best), best_rev});
    const Contour& c = contours_[best];
    e = store_[best_rev ? c.first : c.last];
    return true;
}

void SectionChainer::build_contours(float tol, int window, std::vector<float>& cx,
                                    std::vector<float>& cy) {
    // Split the chain list: first half, end record, second half, end record.
    bool store_noted = false, count_noted = false;
    std::vector<Point2> half1, half2;
    float sign1 = 1;
    int half = 1;
    for (const Point2& r : chain_) {
        if (r.x != kEndRecord) {
            (half == 1 ? half1 : half2).push_back(r);
            continue;
        }
        if (half == 1) {
            sign1 = r.y;
            half = 2;
            continue;
        }
        // The second half backwards without its repeated start, then the first.
        std::vector<Point2> c(half2.rbegin(), half2.rend() - (half2.empty() ? 0 : 1));
        c.insert(c.end(), half1.begin(), half1.end());
        if (window != 0 && c.size() > 1) {
            simplify(c, tol, kFirstPassWindow);
            simplify(c, kSecondPassTol, window);
        }
        contours_.push_back({store_.size(), store_.size() + c.size() - 1, sign1});
        store_.insert(store_.end(), c.begin(), c.end());
        if (contours_.size() > kStoreContours && !count_noted) {
            note("procedure lecture variable debut");
            count_noted = true;
        }
        if (store_.size() > kStorePoints && !store_noted) {
            note("procedure lecture variable cont");
            store_noted = true;
        }
        half1.clear();
        half2.clear();
        half = 1;
    }

    // Joining by nearest ends.
    const float close2 = kJoinDist2 * h_ * h_;
    std::vector<bool> free(contours_.size(), true);
    std::vector<Point2> out;
    for (std::size_t c = 0; c < contours_.size(); ++c) {
        if (!free[c]) continue;
        free[c] = false;
        const Piece first{c, contours_[c].sign != 1};
        std::vector<Point2> main;
        read_piece(first, main);
        const Point2 a = main.front();
        Point2 e = main.back();
        std::vector<Piece> ahead, behind;
        bool noted = false;
        auto check_table = [&] {
            if (!noted && 2 * (1 + ahead.size() + behind.size()) > kPieceEntries) {
                note("procedure tri variable pointeur");
                noted = true;
            }
        };
        while (attach(e, free, ahead)) check_table();
        if (dist2(e, a) > close2) {
            Point2 from_a = a;
            while (attach(from_a, free, behind)) check_table();
        }
        const std::size_t begin = out.size();
        for (std::size_t k = behind.size(); k-- > 0;) {
            std::vector<Point2> piece;
            read_piece(behind[k], piece);
            out.insert(out.end(), piece.rbegin(), piece.rend());
        }
        out.insert(out.end(), main.begin(), main.end());
        for (const Piece& p : ahead) read_piece(p, out);
        if (out.size() > begin && dist2(out[begin], out.back()) < close2) out.push_back(out[begin]);
        out.push_back({kEndRecord, kEndRecord});
    }
    cx.resize(out.size());
    cy.resize(out.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        cx[k] = out[k].x;
        cy[k] = out[k].y;
    }
}

} // namespace

void ch_chain_sections(const float* ax, const float* ay, const float* bx, const float* by,
                       int na, int nb, float tol, int window, float h,
                       std::vector<float>& cx, std::vector<float>& cy, int& nc) {
    ch_name_module(kIdentification);
    if (na > kMaxListEntries || nb > kMaxListEntries) {
        const std::int32_t count = na > kMaxListEntries ? na : nb;
        rt::write_list(rt::kStar, "depassement tableau procedure lecture: ", count);
        rt::stop();
    }
    cx.clear();
    cy.clear();
    nc = 0;
    if (!(h > 0)) return; // no step, no windows
    SectionChainer chainer(h);
    for (int i = 0; i < na; ++i)
        if (ax[i] < kSkipEntry) chainer.fill(i % 2, ax[i], ay[i]);
    for (int i = 0; i < nb; ++i)
        if (bx[i] < kSkipEntry) chainer.fill(2 + i % 2, bx[i], by[i]);
    chainer.drop_isolated();
    chainer.chain_all();
    chainer.build_contours(tol, window, cx, cy);
    nc = int(cx.size());
}
