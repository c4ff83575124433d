/*
 * Builds small work zones on disk, reads framed real records back and answers plane geometry
 * questions about closed loops. A Zone makes its folders on construction; options() and stock()
 * write their files at once, while level(), region(), start() and order() only gather bytes in
 * memory. Nothing they gather reaches the disk until write(), so that call comes after them and
 * before a program is run with env(). Region numbering depends on a running record count, so the
 * order of region() calls fixes the numbers stored.
 */
#include "tests/chain/passes/zone_fixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace passfix {

namespace {
// A segment's length is 0 to 128, which leaves 129 and 130 free to mean "continued" and "end of
// file".
constexpr unsigned char kFileStart = 75;
constexpr unsigned char kFileEnd = 130;
constexpr unsigned char kMoreSegments = 129;
constexpr std::size_t kSegmentBytes = 128;
// Fills both coordinates of the record that closes a contour, so real coordinates must stay well
// below it.
constexpr float kSep = 99999.0f;

std::string line_of(float a, float b) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.6f %.6f\r\n", a, b);
    return buf;
}
} // namespace

Loop rectangle(float x0, float y0, float x1, float y1, bool ccw) {
    Loop l{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    // Reversing keeps the loop closed, because the first and last points are the same.
    if (!ccw) std::reverse(l.begin(), l.end());
    return l;
}

Loop circle(float cx, float cy, float r, int n, bool ccw) {
    Loop l;
    for (int i = 0; i <= n; ++i) {
        // The remainder makes the last point use angle 0 again, so it equals the first bit for bit
        // instead of differing by rounding. n must be above 0. With n = 4 the indices are 0, 1, 2,
        // 3, 0.
        const double a = 2 * M_PI * (i % n) / n * (ccw ? 1 : -1);
        l.push_back({static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))});
    }
    return l;
}

std::string ints(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) {
        // The copy fixes the width at four bytes; they are appended in the machine's own byte
        // order.
        std::int32_t i = x;
        s.append(reinterpret_cast<const char*>(&i), 4);
    }
    return s;
}

std::string reals(std::initializer_list<float> v) {
    std::string s;
    for (float x : v) s.append(reinterpret_cast<const char*>(&x), 4);
    return s;
}

std::string segmented(const std::vector<std::string>& records) {
    std::string out(1, static_cast<char>(kFileStart));
    for (const std::string& r : records) {
        std::size_t pos = 0;
        // The body runs at least once, so an empty record still gets its two zero marks. A record
        // of 300 bytes becomes segments of 128, 128 and 44 with marks 129, 129 and 44; one of
        // exactly 128 bytes is a single segment marked 128.
        do {
            const std::size_t left = r.size() - pos;
            const bool more = left > kSegmentBytes;
            const std::size_t n = more ? kSegmentBytes : left;
            const char mark = static_cast<char>(more ? kMoreSegments : n);
            out += mark;
            out.append(r, pos, n);
            out += mark;
            pos += n;
        } while (pos < r.size());
    }
    out += static_cast<char>(kFileEnd);
    return out;
}

std::vector<std::vector<float>> read_segmented_reals(const std::string& path) {
    const std::string bytes = kmrtest::read_file(path);
    std::vector<std::vector<float>> out;
    if (bytes.empty() || static_cast<unsigned char>(bytes[0]) != kFileStart) return out;
    std::size_t pos = 1;
    std::string record;
    while (pos < bytes.size()) {
        const unsigned char mark = static_cast<unsigned char>(bytes[pos]);
        if (mark == kFileEnd) break;
        const std::size_t n = mark == kMoreSegments ? kSegmentBytes : mark;
        // A segment needs its data and two marks. When the file ends too early, reading stops and
        // the records completed so far are returned.
        if (pos + 2 + n > bytes.size()) break;
        record.append(bytes, pos + 1, n);
        pos += n + 2;
        // Any mark but 129 closes the record, so continued segments pile up in record until then.
        // Bytes beyond a multiple of four are dropped.
        if (mark != kMoreSegments) {
            std::vector<float> v(record.size() / 4);
            std::memcpy(v.data(), record.data(), v.size() * 4);
            out.push_back(v);
            record.clear();
        }
    }
    return out;
}

Zone::Zone() : dir_("kmr-passes-") {
    std::filesystem::create_directories(dir_.file("tmp"));
    std::filesystem::create_directories(dir_.file("zone"));
    std::filesystem::create_directories(dir_.file("config"));
    kmrtest::write_file(dir_.file("config/environ.cfg"), "");
}

std::vector<std::string> Zone::env() const {
    return {"KMRTMPDIR=" + dir_.file("tmp"), "KMRZONE=" + dir_.file("zone"), "KMRHOME=" + dir_.path(),
            "PATH=/usr/bin:/bin"};
}

void Zone::options(float a1, float a2, float a3, float a4, float r, float b) {
    char buf[200];
    std::snprintf(buf, sizeof buf, " %g %g %g %g\r\n", a1, a2, a3, a4);
    // Must be written before buf is filled again for the second file.
    kmrtest::write_file(tmp("opt00"), buf);
    std::snprintf(buf, sizeof buf, " %g 1 0 %g 0.5\r\n", r, b);
    kmrtest::write_file(tmp("opt02"), buf);
}

void Zone::stock(float xmin, float xmax, float ymin, float ymax) {
    kmrtest::write_file(tmp("qmt.dim"), line_of(xmin, xmax) + line_of(ymin, ymax));
}

void Zone::level(int k, float z) {
    char buf[80];
    std::snprintf(buf, sizeof buf, " %d %.4f\r\n", k, z);
    lev_ += buf;
}

void Zone::region(int level, int pocket, const std::vector<Loop>& contours) {
    // Record numbers start at 1 and run on across regions, separators included. Two rectangles of
    // 5 points take records 1 to 12, so the next region starts at 13.
    const int first = records_ + 1;
    for (const Loop& c : contours) {
        for (const XY& p : c) {
            rec_ += reals({p.x, p.y});
            ++records_;
        }
        rec_ += reals({kSep, kSep});
        ++records_;
    }
    dat_.push_back(ints({level, pocket, first, records_}));
}

void Zone::start(int chain, int level, int pocket, float x, float y) {
    // The record holds three integers and three reals, 24 bytes, with the last real fixed at 0.
    pnt_.push_back(ints({chain, level, pocket}) + reals({x, y, 0.0f}));
}

void Zone::order(int level, int pocket, int chain, int mode) { opt_.push_back(ints({level, pocket, chain, mode})); }

void Zone::write() const {
    kmrtest::write_file(tmp("qmt.lev"), lev_);
    // The points go out as bare 8-byte records without framing; the three files after it are
    // framed. The buffers are not cleared, so a later call writes the earlier entries again along
    // with new ones.
    kmrtest::write_file(tmp("qmt.rec"), rec_);
    kmrtest::write_file(tmp("qmt.dat"), segmented(dat_));
    kmrtest::write_file(tmp("qmt.pnt"), segmented(pnt_));
    kmrtest::write_file(tmp("qmt.opt"), segmented(opt_));
}

std::string build_path(const std::string& relative) { return std::string(KMR_BUILD_DIR) + "/" + relative; }

RunResult run_program(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env, int timeout_s) {
    // The qualified name is needed: unqualified, the call would find this function and recurse.
    return kmrtest::run_program(exe, args, cwd, env, timeout_s);
}

bool inside(const Loop& loop, XY p) {
    bool in = false;
    for (std::size_t i = 1; i < loop.size(); ++i) {
        const XY a = loop[i - 1], b = loop[i];
        // Counts edges crossed by a ray going towards larger x. Treating a point level with p as
        // "not above" counts a shared vertex once, and skips horizontal edges, so the division
        // below never has a zero divisor.
        if ((a.y > p.y) != (b.y > p.y)) {
            const float x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < x) in = !in;
        }
    }
    return in;
}

float distance_to(const Loop& loop, XY p) {
    // This start value is returned for a loop of fewer than two points, which has no edge.
    float best = 1e30f;
    for (std::size_t i = 1; i < loop.size(); ++i) {
        const XY a = loop[i - 1], b = loop[i];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float len2 = dx * dx + dy * dy;
        // Position of the nearest point along the edge, clamped below to its ends. A zero-length
        // edge uses 0 and so measures to its single point.
        float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
        t = std::max(0.0f, std::min(1.0f, t));
        const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
        best = std::min(best, std::sqrt(ex * ex + ey * ey));
    }
    return best;
}

} // namespace passfix
