// Hand-built inputs of qmt98b for process tests and benchmarks: level
// outlines cut into contour pieces (kmrcon.tab over kmrcon.res) and the
// section stretch ends of a rectangular stock (usict.tmp). The outlines
// follow the stage's convention: the side to machine on the left (the
// stock's outline counter-clockwise, material clockwise, a hole in the
// material counter-clockwise).
#pragma once

#include "tests/chain/pockets/test_step4_zone.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace steptest {

using Loop = std::vector<std::pair<float, float>>;

constexpr float kPi = 3.14159265f;
constexpr float kSpacing = 0.5f;  // between the points of a loop (R1 = 1)
constexpr int kPieceLength = 25;  // points of a piece

// A rectangle walked counter-clockwise (or clockwise), points kSpacing
// apart, not closed.
inline Loop rectangle(float x0, float y0, float x1, float y1, bool ccw) {
    Loop l;
    const auto c = square(x0, y0, x1, y1, ccw);
    for (int s = 0; s < 4; ++s) {
        const float dx = c[s + 1].first - c[s].first, dy = c[s + 1].second - c[s].second;
        const int n = int(std::lround(std::hypot(dx, dy) / kSpacing));
        for (int i = 0; i < n; ++i) l.push_back({c[s].first + dx * i / n, c[s].second + dy * i / n});
    }
    return l;
}

inline Loop circle(float cx, float cy, float r, bool ccw) {
    Loop l;
    const int n = int(std::lround(2 * kPi * r / kSpacing));
    for (int i = 0; i < n; ++i) {
        const float a = (ccw ? 1.0f : -1.0f) * 2 * kPi * i / n;
        l.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return l;
}

// kmrcon.tab / kmrcon.res: every loop cut into pieces of kPieceLength
// points that follow each other one spacing apart; types 1 and 2 in turn
// (a type-2 piece is stored from its last point to its first).
inline void write_pieces(const StepZone& zone, const std::vector<std::vector<Loop>>& levels, const std::vector<float>& z) {
    std::string res, tab;
    int record = 0, type = 1;
    for (std::size_t g = 0; g < levels.size(); ++g) {
        for (const Loop& loop : levels[g]) {
            for (std::size_t first = 0; first < loop.size(); first += kPieceLength) {
                const std::size_t last = std::min(loop.size(), first + kPieceLength) - 1;
                std::vector<std::pair<float, float>> piece(loop.begin() + first, loop.begin() + last + 1);
                if (last + 1 == loop.size()) piece.push_back(loop.front()); // back to the start
                if (type != 1) piece = Loop(piece.rbegin(), piece.rend());
                const int a = record + 1;
                for (const auto& p : piece) {
                    res += Record().f(p.first).f(p.second).f(z[g]).i(0).bytes;
                    ++record;
                }
                tab += " " + std::to_string(a) + " " + std::to_string(record) + " " + std::to_string(g + 1) + " " +
                       std::to_string(type) + "\r\n";
                type = type == 1 ? 2 : 1;
            }
        }
    }
    zone.write("kmrcon.res", res);
    zone.write("kmrcon.tab", tab);
}

// usict.tmp: the first and last point of each section's stretch over a
// stock 0..x1 x 0..y1, sections every 1 along x and along y.
inline void write_sections(const StepZone& zone, float x1 = 120, float y1 = 80) {
    std::vector<Record> r;
    for (int x = 0; x <= int(x1); ++x) {
        r.push_back(Record().f(float(x)).f(0).f(20));
        r.push_back(Record().f(float(x)).f(y1).f(20));
    }
    for (int y = 0; y <= int(y1); ++y) {
        r.push_back(Record().f(0).f(float(y)).f(20));
        r.push_back(Record().f(x1).f(float(y)).f(20));
    }
    zone.write_records("usict.tmp", r);
}

} // namespace steptest
