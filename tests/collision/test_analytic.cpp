// The collision verdict against the exact drop-cutter height over the
// sample work zone maker's analytic parts.
#ifdef KMR_HAVE_SAMPLEZONE
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "collision/sampling.h"
#include "collision/stock.h"
#include "collision/tool.h"
#include "collision/toolpath.h"
#include "partbase/partbase.h"
#include "stores/frames.h"
#include "tests/collision/support_zone.h"
#include "tests/support/temp_dir.h"
#include "tools/samplezone/samplezone.h"

namespace {

using samplezone::Cutter;
using samplezone::CutterKind;

constexpr float kStep = 1.0f;        // grid cell and sampling step
constexpr float kChord = 0.2f;       // the cutter mesh's chord
constexpr float kPatchChord = 0.05f; // chord of the maker's face patches

struct Case {
    const char* part;
    CutterKind kind;
    double radius, corner;
};

class AnalyticZone {
public:
    explicit AnalyticZone(const Case& c) : temp_("kmr-collision-analytic-") {
        samplezone::ZoneSpec zone_spec;
        zone_spec.part = c.part;
        zone_spec.tool = c.kind;
        zone_spec.radius = c.radius;
        zone_spec.corner = c.corner;
        zone_spec.pitch = 5;
        zone_spec.zone = temp_.path() + "/zone";
        std::string log, error;
        ok_ = samplezone::make_zone(zone_spec, log, error);
        EXPECT_TRUE(ok_) << error;
        part_ = samplezone::make_analytic_part(c.part);
        cutter_.reset(new Cutter(Cutter::of_kind(c.kind, c.radius, c.corner)));
    }
    ~AnalyticZone() {
        bscloseall();
        frames_reset();
    }
    bool ok() const { return ok_; }
    const samplezone::Part& part() const { return *part_; }
    const Cutter& cutter() const { return *cutter_; }
    const std::string& zone() const { return temp_.path(); }

private:
    kmrtest::TempDir temp_;
    bool ok_ = false;
    std::unique_ptr<samplezone::Part> part_;
    std::unique_ptr<Cutter> cutter_;
};

// The grid and the cutter as collcheck makes them for tool 1 with offset 0.
struct Check {
    SimStock stock;
    SimTool tool;
    float p3 = 0;
    explicit Check(const Cutter& c) {
        EXPECT_EQ(loadToolFrame(1), 1);
        float box[6];
        loadPartBox(box, 2);
        EXPECT_EQ(stock.setBlock(box[0], box[2], box[1], box[3], kStep, kNoMaterial, 0), kStockOk);
        testing::internal::CaptureStdout();
        const std::string unread = crepiece(stock, kStep);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(unread, "");
        p3 = static_cast<float>(c.parameter3());
        EXPECT_EQ(tool.setKmrEndMill(p3, static_cast<float>(c.parameter4()), kChord, 0), kToolOk);
        EXPECT_EQ(stock.selectTool(&tool), kStockOk);
    }
    // The lowest tip height at which the cutter placed at (x, y) stays out
    // of the grid.
    float placementTip(float x, float y) { return stock.depthAt(x, y) - stock.cell() - p3; }
};

// The grid's resolution: the cell, the cutter's chord and the faces' chord.
constexpr double kResolution = kStep + kChord + kPatchChord;

// The lowest and highest exact drop heights within `reach` of (x, y): a
// position known only to the grid's resolution may stand anywhere there.
struct Range {
    double lo, hi;
};
Range dropAround(const samplezone::Part& part, const Cutter& cutter, double x, double y, double reach) {
    Range r{1e9, -1e9};
    auto take = [&](double px, double py) {
        auto h = part.drop(cutter, px, py);
        double v = h ? *h : -1e9;
        r.lo = std::min(r.lo, v);
        r.hi = std::max(r.hi, v);
    };
    take(x, y);
    for (double f : {0.25, 0.5, 0.75, 1.0})
        for (int k = 0; k < 24; ++k) {
            double a = k * 3.14159265358979 / 12;
            take(x + f * reach * std::cos(a), y + f * reach * std::sin(a));
        }
    return r;
}

const Case kCases[] = {
    {"plate", CutterKind::Flat, 5, 0},
    {"plate", CutterKind::Ball, 3, 3},
    {"plate", CutterKind::Bull, 5, 1},
    {"hemisphere", CutterKind::Flat, 5, 0},
    {"hemisphere", CutterKind::Ball, 5, 5},
    {"hemisphere", CutterKind::Bull, 6, 2},
    {"boss", CutterKind::Flat, 4, 0},
    {"boss", CutterKind::Ball, 4, 4},
    {"boss", CutterKind::Bull, 5, 1.5},
    {"wall", CutterKind::Flat, 3, 0},
    {"wall", CutterKind::Ball, 3, 3},
    {"wall", CutterKind::Bull, 4, 1},
};

TEST(Analytic, PlacementThresholdFollowsTheExactDropHeight) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.part << " " << Cutter::of_kind(c.kind, c.radius, c.corner).kind_name());
        AnalyticZone zone(c);
        ASSERT_TRUE(zone.ok());
        Check check(zone.cutter());
        double worstAbove = 0, worstBelow = 0;
        samplezone::Box box = zone.part().box();
        for (double x = box.xmin + 8; x <= box.xmax - 8; x += 1.7)
            for (double y = box.ymin + 8; y <= box.ymax - 8; y += 2.3) {
                auto h = zone.part().drop(zone.cutter(), x, y);
                if (!h) continue;
                double tip = check.placementTip(static_cast<float>(x), static_cast<float>(y));
                Range r = dropAround(zone.part(), zone.cutter(), x, y, kResolution);
                worstAbove = std::max(worstAbove, tip - r.hi);
                worstBelow = std::max(worstBelow, r.lo - tip);
            }
        EXPECT_LE(worstAbove, kResolution);
        EXPECT_LE(worstBelow, kResolution);
    }
}

// A pass across the part with its points at `spacing` on the line from
// (x0, y0) to (x1, y1), each high enough that the whole pass stays above
// every exact drop height within the resolution by `clear`.
std::vector<colltest::PathRecord> passAbove(const AnalyticZone& zone, double x0, double y0, double x1, double y1,
                                            double spacing, double clear, float p3,
                                            std::vector<double>* lows = nullptr) {
    double length = std::hypot(x1 - x0, y1 - y0);
    int n = static_cast<int>(length / spacing);
    std::vector<colltest::PathRecord> path;
    for (int k = 0; k <= n; ++k) {
        double top = -1e9, low = 1e9;
        for (double t = (k - 1) * spacing; t <= (k + 1) * spacing + 1e-9; t += spacing / 10) {
            double f = std::clamp(t / length, 0.0, 1.0);
            Range r = dropAround(zone.part(), zone.cutter(), x0 + f * (x1 - x0), y0 + f * (y1 - y0), kResolution);
            top = std::max(top, r.hi);
        }
        double f = k * spacing / length;
        double x = x0 + f * (x1 - x0), y = y0 + f * (y1 - y0);
        low = dropAround(zone.part(), zone.cutter(), x, y, kResolution).lo;
        if (lows) lows->push_back(low);
        path.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(top + clear + kResolution + p3),
                        kPointCode});
    }
    return path;
}

// collcheck as a process on the maker's zones, with offset 0: a pass that
// stays above the exact drop height by the resolution finds no collision;
// the same pass with one point below it by more than the resolution
// collides at that point's position (its record count plus 1).
TEST(Analytic, PassesCollideWhereTheyDipBelowTheExactDropHeight) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.part << " " << Cutter::of_kind(c.kind, c.radius, c.corner).kind_name());
        AnalyticZone zone(c);
        ASSERT_TRUE(zone.ok());
        const float p3 = static_cast<float>(zone.cutter().parameter3());
        const std::string dir = zone.zone() + "/zone";
        const std::vector<std::string> env = colltest::environmentOf(dir + "/zone.env");
        samplezone::Box box = zone.part().box();
        const double ym = (box.ymin + box.ymax) / 2 + 0.3;
        std::vector<double> lows;
        std::vector<colltest::PathRecord> pass =
            passAbove(zone, box.xmin + 6, ym, box.xmax - 6, ym - 3, 1.5, 0.05, p3, &lows);
        const std::vector<std::string> args{"1", "0", "1", "0.2"};
        colltest::writeToolpathFile(dir + "/outil1.res", pass);
        colltest::RunResult clear = colltest::runCollcheckIn(dir, env, args);
        ASSERT_EQ(clear.status, 0) << clear.err;
        EXPECT_NE(clear.out.find(" *** NO COLLISION DETECTED ***\n"), std::string::npos) << clear.out;
        for (std::size_t k : {pass.size() / 4, pass.size() / 2, pass.size() - 3}) {
            SCOPED_TRACE(testing::Message() << "dip at point " << k);
            std::vector<colltest::PathRecord> dip = pass;
            dip[k].z = static_cast<float>(lows[k] - kResolution - 0.05 + p3);
            colltest::writeToolpathFile(dir + "/outil1.res", dip);
            colltest::RunResult hit = colltest::runCollcheckIn(dir, env, args);
            ASSERT_EQ(hit.status, 0) << hit.err;
            std::string position = std::to_string(k + 2);
            EXPECT_NE(hit.out.find(" ***   tool position : " + position + " \n"), std::string::npos) << hit.out;
            EXPECT_EQ(kmrtest::read_file(dir + "/outil1.col"), position + " : COLLIDING TOOL POSITION\r\n");
        }
    }
}

// The same through the maker's own program: `samplezone make` writes the
// zone, collcheck runs in it after `. ./zone.env`.
TEST(Analytic, CollcheckRunsInAZoneTheMakerProgramWrote) {
    kmrtest::TempDir temp("kmr-collision-maker-");
    const std::string dir = temp.path() + "/zone";
    colltest::RunResult made = colltest::runProgramIn(
        std::string(KMR_BUILD_DIR) + "/tools/samplezone/samplezone", temp.path(), {"PATH=/usr/bin:/bin"},
        {"make", "--part", "hemisphere", "--tool", "bull", "--radius", "6", "--corner", "2", "--pitch", "5", "--zone",
         dir});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    auto part = samplezone::make_analytic_part("hemisphere");
    Cutter cutter = Cutter::bull(6, 2);
    // Over the dome's top along x: 1 above the exact height, then into it.
    std::vector<colltest::PathRecord> path;
    for (int k = 0; k <= 10; ++k) {
        double x = 40 + 2 * k, top = -1e9;
        for (double t = x - 2; t <= x + 2; t += 0.1) top = std::max(top, dropAround(*part, cutter, t, 50, kResolution).hi);
        path.push_back({static_cast<float>(x), 50, static_cast<float>(top + kResolution + 1 + 2), kPointCode});
    }
    const std::vector<std::string> env = colltest::environmentOf(dir + "/zone.env");
    colltest::writeToolpathFile(dir + "/outil1.res", path);
    colltest::RunResult clear = colltest::runCollcheckIn(dir, env, {"1", "0", "1", "0.2"});
    EXPECT_NE(clear.out.find(" *** NO COLLISION DETECTED ***\n"), std::string::npos) << clear.out;
    path[6].z = static_cast<float>(dropAround(*part, cutter, path[6].x, 50, kResolution).lo - kResolution - 1 + 2);
    colltest::writeToolpathFile(dir + "/outil1.res", path);
    colltest::RunResult hit = colltest::runCollcheckIn(dir, env, {"1", "0", "1", "0.2"});
    EXPECT_NE(hit.out.find(" ***   tool position : 8 \n"), std::string::npos) << hit.out;
    EXPECT_EQ(kmrtest::read_file(dir + "/outil1.col"), "8 : COLLIDING TOOL POSITION\r\n");
}

} // namespace
#endif
