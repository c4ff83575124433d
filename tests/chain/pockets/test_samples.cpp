// Steps 1 to 3 on the bundled sample work zones: the maker writes the zone,
// qmt98a its levels and sections, the maker the contour pieces, then
// qmt98b. The level contours are checked against the maker's own outlines
// of each level, the rebuilt ones against those grown by A1, the stock box
// against the stretch ends and the outer contour's orientation.
#ifdef KMR_HAVE_SAMPLEZONE

#include "chain/pockets/bullnose.h"
#include "chain/pockets/frame.h"
#include "chain/pockets/steps.h"
#include "contour/orientation.h"
#include "tests/chain/pockets/support_stage.h"
#include "tools/samplezone/samplezone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace stagetest;
namespace fs = std::filesystem;

namespace {

using Loop = std::vector<Point2>;

const std::string kBuild = KMR_BUILD_DIR;
const std::string kMaker = kBuild + "/tools/samplezone/samplezone";
const std::string kLevels = kBuild + "/chain/levels/qmt98a";
const std::string kPockets = kBuild + "/chain/pockets/qmt98b";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a command line in the zone with its zone.env; the exit status.
int in_zone(const std::string& zone, const std::string& command, const std::string& input, std::string& out) {
    kmrtest::write_file(zone + "/run.in", input);
    const std::string cmd = "cd " + quoted(zone) + " && . ./zone.env && " + command + " < run.in > run.out 2>&1; echo $? > run.rc";
    int ignored = std::system(cmd.c_str());
    (void)ignored;
    out = kmrtest::read_file(zone + "/run.out");
    return std::atoi(kmrtest::read_file(zone + "/run.rc").c_str());
}

// The zone's variables in this process, for the in-process steps.
void take_zone_env(const std::string& zone) {
    std::ifstream in(zone + "/zone.env");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("export ", 0) != 0) continue;
        const std::size_t eq = line.find('=');
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
        setenv(line.substr(7, eq - 7).c_str(), value.c_str(), 1);
    }
}

std::vector<Loop> loops_of(const std::string& path) { return runs_of_file(path); }

PieceBox box_of(const Loop& l) {
    PieceBox b;
    for (Point2 p : l) {
        b.xmin = std::min(b.xmin, p.x);
        b.xmax = std::max(b.xmax, p.x);
        b.ymin = std::min(b.ymin, p.y);
        b.ymax = std::max(b.ymax, p.y);
    }
    return b;
}

PieceBox box_of(const std::vector<samplezone::Vec2>& l) {
    PieceBox b;
    for (auto p : l) {
        b.xmin = std::min(b.xmin, static_cast<float>(p.x));
        b.xmax = std::max(b.xmax, static_cast<float>(p.x));
        b.ymin = std::min(b.ymin, static_cast<float>(p.y));
        b.ymax = std::max(b.ymax, static_cast<float>(p.y));
    }
    return b;
}

bool near_box(const PieceBox& a, const PieceBox& b, float grow, float tol) {
    return std::fabs(a.xmin - (b.xmin - grow)) <= tol && std::fabs(a.xmax - (b.xmax + grow)) <= tol &&
           std::fabs(a.ymin - (b.ymin - grow)) <= tol && std::fabs(a.ymax - (b.ymax + grow)) <= tol;
}

int orientation(const Loop& l) {
    std::vector<float> x, y;
    for (Point2 p : l) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    float d = 0.1f;
    int o = 0;
    ch_orientation(static_cast<int>(x.size()), x.data(), y.data(), d, o);
    return o;
}

double signed_area(const std::vector<std::vector<float>>& recs) {
    double a = 0;
    for (std::size_t i = 1; i + 1 < recs.size(); ++i)
        a += static_cast<double>(recs[i][0]) * recs[i + 1][1] - static_cast<double>(recs[i + 1][0]) * recs[i][1];
    return a / 2;
}

std::vector<float> list_values(const std::string& text) {
    std::istringstream in(text);
    std::vector<float> v;
    float f;
    while (in >> f) v.push_back(f);
    return v;
}

class Samples : public ::testing::TestWithParam<const char*> {};

TEST_P(Samples, StepsOneToThree) {
    if (!exists(kMaker) || !exists(kLevels)) GTEST_SKIP() << "the maker or qmt98a is not built";
    const std::string name = GetParam();
    kmrtest::TempDir dir("kmr-pockets-sample-");
    const std::string zone = dir.file("zone");
    std::string out;
    {
        const std::string cmd = quoted(kMaker) + " sample " + name + " --zone " + quoted(zone) + " > " +
                                quoted(dir.file("make.out")) + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << kmrtest::read_file(dir.file("make.out"));
    }
    ASSERT_EQ(in_zone(zone, quoted(kLevels), "", out), 0) << out;
    ASSERT_EQ(in_zone(zone, quoted(kMaker) + " pieces --zone .", "", out), 0) << out;

    samplezone::ZoneSpec zone_spec;
    std::string error;
    ASSERT_TRUE(samplezone::read_zone_spec(zone, zone_spec, error)) << error;
    const std::string tmp = zone + "/tmp";
    fs::copy(tmp, dir.file("inputs"), fs::copy_options::recursive);

    // qmt98b as a process, its files taken at the pause before step 4.
    kmrtest::write_file(zone + "/plov.qz", "");
    const int status = in_zone(zone, quoted(kPockets), "\n\ncp -r tmp after3\n\n\n\n", out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_FALSE(exists(tmp + "/erreur.tmp")) << out;
    const std::string after3 = zone + "/after3";
    ASSERT_TRUE(exists(after3)) << out;
    for (const char* gone : {"kmrcon.tab", "kmrcon.res", "residu.tmp", "residu.tnp", "usict.tmp", "plan1.tmp"})
        EXPECT_FALSE(exists(after3 + "/" + gone)) << gone;

    // The stock box is the box of the stretch ends.
    PieceBox ends;
    for (const auto& r : read_real_records(dir.file("inputs/usict.tmp"))) {
        ends.xmin = std::min(ends.xmin, r[0]);
        ends.xmax = std::max(ends.xmax, r[0]);
        ends.ymin = std::min(ends.ymin, r[1]);
        ends.ymax = std::max(ends.ymax, r[1]);
    }
    const std::vector<float> dim = list_values(kmrtest::read_file(after3 + "/qmt.dim"));
    ASSERT_EQ(dim.size(), 4u);
    EXPECT_FLOAT_EQ(dim[0], ends.xmin);
    EXPECT_FLOAT_EQ(dim[1], ends.xmax);
    EXPECT_FLOAT_EQ(dim[2], ends.ymin);
    EXPECT_FLOAT_EQ(dim[3], ends.ymax);

    // The outer contour runs counter-clockwise round most of the stock.
    const double stock = (static_cast<double>(ends.xmax) - ends.xmin) * (static_cast<double>(ends.ymax) - ends.ymin);
    EXPECT_GT(signed_area(read_real_records(after3 + "/qmt.ccv")), 0.5 * stock);
    EXPECT_GT(signed_area(read_real_records(after3 + "/qmt.crv")), 0.5 * stock);

    // Steps 1 and 2 again in this process without the rebuild, on the same
    // inputs: one closed contour per outline of each level.
    fs::remove_all(tmp);
    fs::copy(dir.file("inputs"), tmp, fs::copy_options::recursive);
    take_zone_env(zone);
    Opt00Values opt;
    ASSERT_TRUE(read_opt00(opt));
    kmrtest::write_file(tmp + "/opt00", " 0.0 0.0 0.0 0.0\r\n");
    prep_chain_pieces();
    prep_plane_passes();
    const LevelList levels = read_level_list();
    auto part = samplezone::make_analytic_part(zone_spec.part);
    ASSERT_TRUE(part);
    const samplezone::Cutter cutter = samplezone::Cutter::of_kind(zone_spec.tool, zone_spec.radius, zone_spec.corner);
    const samplezone::GridSpec grid = samplezone::grid_over(part->box(), zone_spec.pitch);
    const float tol = static_cast<float>(1.5 * zone_spec.pitch);
    std::vector<std::vector<Loop>> plain(static_cast<std::size_t>(levels.last_k) + 1);
    for (int k = 1; k <= levels.last_k; ++k) {
        plain[k] = loops_of(tmp + "/niv" + std::to_string(k) + ".tmp");
        // The maker's loops, the stock's edge moved out by R - r as it writes them.
        auto outline = samplezone::free_space_outline(*part, cutter.parameter3(), levels.height(k), grid);
        for (auto& loop : outline) samplezone::move_out_of_grid_edge(loop, grid, cutter.flat_radius());
        EXPECT_EQ(plain[k].size(), outline.size()) << "level " << k;
        for (const Loop& c : plain[k]) {
            ASSERT_GE(c.size(), 3u);
            EXPECT_EQ(c.front().x, c.back().x) << "level " << k;
            EXPECT_EQ(c.front().y, c.back().y) << "level " << k;
            bool matched = false;
            for (const auto& o : outline) matched = matched || near_box(box_of(c), box_of(o), 0.0f, tol);
            EXPECT_TRUE(matched) << "level " << k << ": a contour matches no outline";
        }
    }

    // The rebuild's contours: the plain ones grown by A1 (islands wider, the
    // outer boundary narrower), levels from the first empty one removed.
    const float a1 = opt.a1;
    if (a1 <= 0.001f) return;
    int existing = 0;
    for (int k = 1; k <= levels.last_k; ++k) {
        const std::string niv = after3 + "/niv" + std::to_string(k) + ".tmp";
        if (!exists(niv)) break;
        existing = k;
        for (const Loop& c : loops_of(niv)) {
            const int o = orientation(c);
            bool matched = false;
            for (const Loop& p : plain[k])
                if (orientation(p) == o) matched = matched || near_box(box_of(c), box_of(p), o == 1 ? -a1 : a1, tol);
            EXPECT_TRUE(matched) << "level " << k << ": a rebuilt contour matches no grown one";
        }
    }
    for (int k = existing + 1; k <= levels.last_k; ++k)
        EXPECT_FALSE(exists(after3 + "/niv" + std::to_string(k) + ".tmp")) << k;
    const std::vector<float> bn = list_values(kmrtest::read_file(after3 + "/bullnose.tmp"));
    ASSERT_EQ(bn.size(), 2u);
    EXPECT_EQ(static_cast<int>(bn[0]), levels.last_k);
}

INSTANTIATE_TEST_SUITE_P(Bundled, Samples, ::testing::Values("boss", "hemisphere", "wall"));

// The wall sample: left of the wall lies a bay 13 wide (wider than the
// tool), joined to the rest of the plate only through 3 mm passages at the
// wall's ends. On every level, also those where the corner island makes
// the outer contour cross the part's outline, the bay is room of a pocket.
TEST(WallSample, TheBayLeftOfTheWallIsInAPocketOnEveryLevel) {
    if (!exists(kMaker) || !exists(kLevels) || !exists(kPockets)) GTEST_SKIP() << "the chain is not built";
    kmrtest::TempDir dir("kmr-pockets-wall-");
    const std::string zone = dir.file("zone");
    std::string out;
    {
        const std::string cmd = quoted(kMaker) + " sample wall --zone " + quoted(zone) + " > " +
                                quoted(dir.file("make.out")) + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << kmrtest::read_file(dir.file("make.out"));
    }
    ASSERT_EQ(in_zone(zone, quoted(kLevels), "", out), 0) << out;
    ASSERT_EQ(in_zone(zone, quoted(kMaker) + " pieces --zone .", "", out), 0) << out;
    // The pocket files, taken at the pause before step 6.
    kmrtest::write_file(zone + "/plov.qz", "");
    ASSERT_EQ(in_zone(zone, quoted(kPockets), "\n\n\n\ncp -r tmp after5\n\n\n\n", out), 0) << out;
    const std::string after5 = zone + "/after5";
    ASSERT_TRUE(exists(after5)) << out;

    const LevelList levels = [&] {
        take_zone_env(zone);
        setenv("TMP", after5.c_str(), 1);
        return read_level_list();
    }();
    ASSERT_GT(levels.last_k, 1);
    const Point2 bay{9.5f, 30.0f};
    for (int k = 1; k <= levels.last_k; ++k) {
        bool in_pocket = false;
        for (int j = 1; j <= 99; ++j) {
            const std::string pm = after5 + "/pm" + std::to_string(k) + "." + std::to_string(j);
            if (!exists(pm)) break;
            int holding = 0;
            for (const Loop& c : loops_of(pm)) {
                std::vector<float> x, y;
                for (Point2 p : c) {
                    x.push_back(p.x);
                    y.push_back(p.y);
                }
                int res = 0;
                ch_inside(0, bay, res, static_cast<int>(x.size()), x.data(), y.data());
                holding += res == 1;
            }
            in_pocket = in_pocket || holding % 2 == 1;
        }
        EXPECT_TRUE(in_pocket) << "level " << k;
    }
}

} // namespace

#endif
